#include <memory>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "lvconfig.h"
#include "lvsignature.h"
#include "lvtestenv.h"

// The signature of setup packages, as the updater checks it and `lvsign`
// makes it: fail closed on every key or signature that is not exactly right.
namespace {

struct KeyPair {
    QByteArray priv;
    QByteArray pub;
};

KeyPair newKeyPair()
{
    KeyPair k;
    lv::generatePackageKeyPair(&k.priv, &k.pub);
    return k;
}

// A public key of another kind (P-256), which must never count as ours.
QByteArray ecPublicKey()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                             EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), key.get());
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, n);
}

QByteArray flipByte(QByteArray bytes, int at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

QString binDir()
{
    return qEnvironmentVariable("LORVANET_BIN_DIR");
}

int runSigner(const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(binDir() + QStringLiteral("/lvsign"), args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    QVERIFY(f.commit());
}

} // namespace

class TestPackageSignature : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    KeyPair m_key = newKeyPair();
    KeyPair m_other = newKeyPair();
    QByteArray m_package = QByteArray("#!/bin/sh\necho setup\n").repeated(100);

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_key.priv.startsWith("-----BEGIN PRIVATE KEY-----"));
        QVERIFY(m_key.pub.startsWith("-----BEGIN PUBLIC KEY-----"));
        QVERIFY(m_key.pub != m_other.pub);
    }

    void check_data()
    {
        QTest::addColumn<QByteArray>("publicKey");
        QTest::addColumn<QString>("checkedVersion");
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<int>("expected");

        const QByteArray sig = lv::signPackage(m_key.priv, QStringLiteral("1.0.2"), m_package);
        const QByteArray raw = QByteArray::fromBase64(sig.trimmed());
        const QByteArray olderSig = lv::signPackage(m_key.priv, QStringLiteral("1.0.1"), m_package);
        using C = lv::SignatureCheck;

        QTest::newRow("valid") << m_key.pub << "1.0.2" << m_package << sig << int(C::Valid);
        QTest::newRow("valid, CRLF line end") << m_key.pub << "1.0.2" << m_package << sig.trimmed() + "\r\n"
                                              << int(C::Valid);
        QTest::newRow("package byte changed") << m_key.pub << "1.0.2" << flipByte(m_package, 700) << sig
                                              << int(C::Mismatch);
        QTest::newRow("package cut short") << m_key.pub << "1.0.2" << m_package.left(m_package.size() - 1) << sig
                                           << int(C::Mismatch);
        QTest::newRow("signature byte changed") << m_key.pub << "1.0.2" << m_package
                                                << flipByte(raw, 10).toBase64() << int(C::Mismatch);
        QTest::newRow("other key") << m_other.pub << "1.0.2" << m_package << sig << int(C::Mismatch);
        QTest::newRow("older package replayed as newer") << m_key.pub << "1.0.2" << m_package << olderSig
                                                         << int(C::Mismatch);
        QTest::newRow("version with a blank") << m_key.pub << "1.0.2 " << m_package << sig << int(C::Mismatch);
        QTest::newRow("no signature") << m_key.pub << "1.0.2" << m_package << QByteArray() << int(C::NoSignature);
        QTest::newRow("blank signature") << m_key.pub << "1.0.2" << m_package << QByteArray(" \n")
                                         << int(C::NoSignature);
        QTest::newRow("not Base64") << m_key.pub << "1.0.2" << m_package << QByteArray("not*base64!")
                                    << int(C::BadSignature);
        QTest::newRow("63 bytes") << m_key.pub << "1.0.2" << m_package << raw.left(63).toBase64()
                                  << int(C::BadSignature);
        QTest::newRow("65 bytes") << m_key.pub << "1.0.2" << m_package << (raw + 'x').toBase64()
                                  << int(C::BadSignature);
        QTest::newRow("raw bytes instead of Base64") << m_key.pub << "1.0.2" << m_package << raw
                                                     << int(C::BadSignature);
        QTest::newRow("an HTML error page") << m_key.pub << "1.0.2" << m_package
                                            << QByteArray("<html>not found</html>") << int(C::BadSignature);
        QTest::newRow("no key") << QByteArray() << "1.0.2" << m_package << sig << int(C::NoKey);
        QTest::newRow("key text not PEM") << QByteArray("ssh-ed25519 AAAA") << "1.0.2" << m_package << sig
                                          << int(C::BadKey);
        QTest::newRow("private key instead of public") << m_key.priv << "1.0.2" << m_package << sig
                                                       << int(C::BadKey);
        QTest::newRow("P-256 key") << ecPublicKey() << "1.0.2" << m_package << sig << int(C::BadKey);
    }

    void check()
    {
        QFETCH(QByteArray, publicKey);
        QFETCH(QString, checkedVersion);
        QFETCH(QByteArray, package);
        QFETCH(QByteArray, signature);
        QFETCH(int, expected);
        QCOMPARE(int(lv::verifyPackage(publicKey, checkedVersion, package, signature)), expected);
    }

    void signingNeedsAnEd25519PrivateKey()
    {
        QVERIFY(lv::signPackage(m_key.pub, QStringLiteral("1"), m_package).isEmpty());
        QVERIFY(lv::signPackage(QByteArray("junk"), QStringLiteral("1"), m_package).isEmpty());
        const QByteArray sig = lv::signPackage(m_key.priv, QStringLiteral("1"), QByteArray());
        QVERIFY(sig.endsWith('\n'));
        QCOMPARE(QByteArray::fromBase64(sig.trimmed()).size(), 64);
        QCOMPARE(lv::verifyPackage(m_key.pub, QStringLiteral("1"), QByteArray(), sig), lv::SignatureCheck::Valid);
    }

    void signedBytesAreVersionNewlinePackage()
    {
        QCOMPARE(lv::packageSignedBytes(QStringLiteral("1.2版"), QByteArray("AB")), QByteArray("1.2\xe7\x89\x88\nAB"));
    }

    void signatureAddress_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("signature");
        QTest::newRow("plain") << "http://h:8080/update/setup.run" << "http://h:8080/update/setup.run.sig";
        QTest::newRow("query kept") << "https://h/setup.run?v=2" << "https://h/setup.run.sig?v=2";
        QTest::newRow("encoded blank") << "http://h/a%20b.run" << "http://h/a%20b.run.sig";
    }

    void signatureAddress()
    {
        QFETCH(QString, package);
        QFETCH(QString, signature);
        QCOMPARE(lv::signatureAddress(package), signature);
    }

    void configuredKey_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("found");
        QTest::newRow("unset") << QString() << false;
        QTest::newRow("relative to platform.ini") << "keys/setup.pub" << true;
        QTest::newRow("absolute") << m_env.root + "/keys/setup.pub" << true;
        QTest::newRow("missing file") << "keys/none.pub" << false;
    }

    void configuredKey()
    {
        QFETCH(QString, setting);
        QFETCH(bool, found);
        QDir().mkpath(m_env.root + "/keys");
        writeFile(m_env.root + "/keys/setup.pub", m_key.pub);
        QFile::remove(lv::platformIniPath());
        if (!setting.isNull()) {
            QSettings ini(lv::platformIniPath(), QSettings::IniFormat);
            ini.setValue(lv::keys::SetupPublicKey, setting);
        }
        QCOMPARE(lv::setupPublicKey(), found ? m_key.pub : QByteArray());
    }

    void signerRoundTrip()
    {
        const QString dir = m_env.root + "/signer";
        QDir().mkpath(dir);
        const QString priv = dir + "/setup.key", pub = dir + "/setup.pub", pkg = dir + "/setup.run";
        QCOMPARE(runSigner({"keygen", priv, pub}), 0);
        QCOMPARE(QFile::permissions(priv) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        writeFile(pkg, m_package);
        QCOMPARE(runSigner({"sign", priv, "2.0.0", pkg}), 0);
        QFile sigFile(pkg + ".sig");
        QVERIFY(sigFile.open(QIODevice::ReadOnly));
        QFile pubFile(pub);
        QVERIFY(pubFile.open(QIODevice::ReadOnly));
        QCOMPARE(lv::verifyPackage(pubFile.readAll(), "2.0.0", m_package, sigFile.readAll()),
                 lv::SignatureCheck::Valid);

        QByteArray said;
        QCOMPARE(runSigner({"verify", pub, "2.0.0", pkg}, &said), 0);
        QCOMPARE(said, QByteArray("valid\n"));
        QCOMPARE(runSigner({"verify", pub, "2.0.1", pkg}, &said), 1);
        QCOMPARE(said, QByteArray("signature does not match\n"));
        writeFile(pkg, flipByte(m_package, 3));
        QCOMPARE(runSigner({"verify", pub, "2.0.0", pkg}), 1);
        QCOMPARE(runSigner({"sign", pub, "2.0.0", pkg}), 1);
        QCOMPARE(runSigner({"sign", priv}), 2);
    }
};

QTEST_GUILESS_MAIN(TestPackageSignature)
#include "tst_packagesignature.moc"
