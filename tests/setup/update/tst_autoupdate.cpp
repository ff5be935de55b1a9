/*
 * Calls the updater's rules directly on texts and small files, most of them through a table of
 * rows that each carry the expected result. Tests that need a program on disk get one from
 * writeProgram(), with or without a ".version" file beside it, as ReadFileInfo() takes the version
 * from there. Refusals are rows too: a comparison that throws is marked with Fails, a refused
 * answer or number with a false "ok".
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "autoupdate.h"
#include "lvtestenv.h"
#include "plainini.h"
#include "wrongkindfile.h"

// The updater's rules that need no server: versions, the picture's file
// name, the update description's text, check_version's answer, the client's
// version record.
class TestAutoUpdate : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;

    // Makes a small script in the test's root folder and returns its path. "client" gives the
    // files client and client.version; a null `versionFile` leaves the second one out, while an
    // empty array would make it an empty file.
    QString writeProgram(const QString &name, const QByteArray *versionFile)
    {
        const QString path = m_env.root + QLatin1Char('/') + name;
        QFile program(path);
        program.open(QIODevice::WriteOnly);
        program.write("#!/bin/sh\n");
        program.close();
        if (versionFile) {
            QFile v(path + QStringLiteral(".version"));
            v.open(QIODevice::WriteOnly);
            v.write(*versionFile);
        }
        return path;
    }

private:
    // The comparison fails (throws) instead of giving a result.
    static constexpr int Fails = 2;

private Q_SLOTS:
    // The result is seen from the remote side: 1 when it is newer, -1 when older, 0 when there is
    // nothing to choose. Fails is 2 so that it can't be mistaken for one of these.
    void compareVersion_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("local");
        QTest::addColumn<int>("expected");
        QTest::newRow("identical") << "1.104.1.0" << "1.104.1.0" << 0;
        // As texts "10" sorts before "9"; as numbers 10 is greater, which gives 1.
        QTest::newRow("parts are numbers, not texts") << "1.104.10" << "1.104.9" << 1;
        QTest::newRow("older") << "1.104.9" << "1.104.10" << -1;
        QTest::newRow("missing part is 0: equal") << "1.104.1" << "1.104.1.0" << 0;
        QTest::newRow("missing part is 0: equal, other way") << "1.104.1.0" << "1.104.1" << 0;
        QTest::newRow("more parts, newer") << "1.104.1.1" << "1.104.1" << 1;
        QTest::newRow("fewer parts, older") << "1.104.1" << "1.104.1.1" << -1;
        QTest::newRow("leading zeros") << "1.04.1" << "1.4.1" << 0;
        // 4294967296 is 2 to the power of 32. Cut to 32 bits it would become 0 and look older than
        // 4294967295.
        QTest::newRow("beyond 32 bits") << "1.4294967296" << "1.4294967295" << 1;
        // Twenty nines exceed the largest unsigned 64-bit number, about 1.8 times 10 to the 19th,
        // so a part must not depend on fitting an integer type.
        QTest::newRow("beyond 64 bits") << "1.99999999999999999999" << "1.2" << 1;
        // The two empty cases are not mirror images: an empty remote version is older, but an
        // empty local one gives 0 and not 1, so an unknown installed version does not count as
        // outdated.
        QTest::newRow("remote empty") << "" << "1.0" << -1;
        QTest::newRow("local empty") << "9.9" << "" << 0;
        QTest::newRow("both empty") << "" << "" << 0;
        // A part that is not a whole number, once reached, fails the comparison.
        QTest::newRow("remote part not a number") << "1.2.x" << "1.2.0" << Fails;
        QTest::newRow("local part not a number") << "1.2.0" << "1.2.x" << Fails;
        // The first two parts are equal, so the third is reached, and "1-rc" is not a number. An
        // exception keeps this from passing as either an update or a downgrade.
        QTest::newRow("installed pre-release is no downgrade") << "1.104.0" << "1.104.1-rc" << Fails;
        QTest::newRow("both not numbers there") << "1.2.x" << "1.2.y" << Fails;
        // Equal texts are settled before any part is read as a number; the row above differs in
        // the last part and therefore fails.
        QTest::newRow("identical texts need no numbers") << "1.2.x" << "1.2.x" << 0;
        // Parts are taken from the left and the first difference decides: 3 against 2 gives 1
        // before "x" is looked at.
        QTest::newRow("decided before the bad part") << "1.3.x" << "1.2.0" << 1;
        QTest::newRow("older before the bad local part") << "0.9" << "1.0.x" << -1;
        // An empty part between or after dots is not the same as a missing one. It fails, where a
        // missing part counts as 0.
        QTest::newRow("double dot") << "1..2" << "1.0.2" << Fails;
        QTest::newRow("trailing dot") << "1.2." << "1.2" << Fails;
        // Qt's own number conversions accept a leading plus and surrounding blanks, so these rows
        // require a stricter check of the digits.
        QTest::newRow("sign is no digit") << "1.+3" << "1.2" << Fails;
        QTest::newRow("blank is no digit") << "1. 3" << "1.2" << Fails;
        // QChar::isDigit() is true for this character as well, so the rule has to be the ASCII
        // digits 0 to 9.
        QTest::newRow("full-width digit") << "1.３" << "1.2" << Fails;
    }

    void compareVersion()
    {
        QFETCH(QString, remote);
        QFETCH(QString, local);
        QFETCH(int, expected);
        if (expected == Fails)
            QVERIFY_THROWS_EXCEPTION(AutoUpdate::VersionError, AutoUpdate::CompareVersion(remote, local));
        else
            QCOMPARE(AutoUpdate::CompareVersion(remote, local), expected);
    }

    void splitVersion()
    {
        // The list starts with an entry to show that SplitVersion() appends to it and does not
        // clear it. Empty parts are kept: "1..2." adds 1, an empty text, 2 and another empty text.
        QStringList parts{QStringLiteral("kept")};
        AutoUpdate::SplitVersion(QStringLiteral("1..2."), parts);
        QCOMPARE(parts, QStringList({"kept", "1", "", "2", ""}));
    }

    void pictureFile_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("file");
        QTest::newRow("png") << "http://h/pic.png" << "login.png";
        QTest::newRow("upper-case suffix") << "http://h/PIC.JPG" << "login.jpg";
        // The suffix comes from the path. Taken from the end of the whole address it would be
        // ".ini" here.
        QTest::newRow("query after the suffix") << "http://h/a/bg.jpg?v=3&x=.ini" << "login.jpg";
        QTest::newRow("fragment") << "http://h/bg.gif#top" << "login.gif";
        // A dot in the host or in a folder is no suffix; the last part of the path alone counts.
        QTest::newRow("dotted host, no suffix") << "http://img.example.com/background" << "login";
        QTest::newRow("dotted folder, no suffix") << "http://h/v1.2/background" << "login";
        // Keeping this suffix would name the picture login.ini, the very file in which the updater
        // stores the background's times.
        QTest::newRow("not a picture format") << "http://h/x.ini" << "login";
        QTest::newRow("executable") << "http://h/x.sh" << "login";
        // Decoded, the path ends in "/../login.ini". The result must still be the plain name,
        // inside the update folder.
        QTest::newRow("encoded slash") << "http://h/a%2F..%2Flogin.ini" << "login";
        QTest::newRow("no path") << "http://h" << "login";
        QTest::newRow("trailing dot") << "http://h/pic." << "login";
    }

    void pictureFile()
    {
        QFETCH(QString, address);
        QFETCH(QString, file);
        QCOMPARE(AutoUpdate::LoginPictureFile(address), AutoUpdate::UpdateFolder() + file);
        // The comparison above builds its expected path from UpdateFolder() itself, so it would
        // pass for any folder. This check pins the folder to the test's own data directory.
        QVERIFY(AutoUpdate::UpdateFolder().startsWith(m_env.root + "/data/lorvanet/"));
    }

    void updateIni_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << QByteArray("[update]\nversion=1.2.3\nforceUpdate=0\ndownloadUrl=http://h/s.run\n")
                               << "1.2.3" << false << "http://h/s.run";
        QTest::newRow("forced by 1") << QByteArray("[update]\nforceUpdate=1\n") << "" << true << "";
        // The value is read as an integer, decimal or hexadecimal, and anything but 0 forces. Text
        // that is not wholly a number, such as "true" or "1x", counts as not forced.
        QTest::newRow("forced by 0x1") << QByteArray("[update]\nforceUpdate=0x1\n") << "" << true << "";
        QTest::newRow("true as text does not force") << QByteArray("[update]\nforceUpdate=true\n") << "" << false << "";
        QTest::newRow("trailing letters do not force") << QByteArray("[update]\nforceUpdate=1x\n") << "" << false << "";
        // The first three bytes are the UTF-8 byte order mark, which must not become part of the
        // first line. Group and key names match in any case, blanks around key and value are
        // dropped, and 2 forces just as 1 does.
        QTest::newRow("CRLF, BOM, blanks, comments")
            << QByteArray("\xEF\xBB\xBF; description\r\n[Update]\r\n  Version = 2.0 \r\n# note\r\nFORCEUPDATE=2\r\n")
            << "2.0" << true << "";
        QTest::newRow("quoted value") << QByteArray("[update]\ndownloadUrl=\"http://h/a b.run\"\n") << "" << false
                                      << "http://h/a b.run";
        QTest::newRow("first entry wins") << QByteArray("[update]\nversion=1\nversion=2\n") << "1" << false << "";
        QTest::newRow("other group") << QByteArray("[other]\nversion=9\n[update]\n") << "" << false << "";
        // QSettings would turn values that start like these into typed data. Text from a server
        // has to come through unchanged, backslashes included.
        QTest::newRow("typed text stays text")
            << QByteArray("[update]\nversion=@Variant(\\0\\0\\0\\x7f)\ndownloadUrl=@ByteArray(x)\n")
            << "@Variant(\\0\\0\\0\\x7f)" << false << "@ByteArray(x)";
        QTest::newRow("an HTML page") << QByteArray("<html><body>502 Bad Gateway</body></html>") << "" << false << "";
    }

    void updateIni()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, version);
        QFETCH(bool, force);
        QFETCH(QString, url);
        const AutoUpdate::UpdateOffer offer = AutoUpdate::ParseUpdateIni(text);
        QCOMPARE(offer.version, version);
        QCOMPARE(offer.forceUpdate, force);
        QCOMPARE(offer.downloadUrl, url);
    }

    void versionAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("force");
        // %1 takes raw JSON: arg("true") makes a boolean, while the rows with escaped quotes make
        // a string.
        const QString obj = QStringLiteral("{\"version\":\"1.2\",\"forceUpdate\":%1,\"downloadUrl\":\"http://h/s.run\"}");
        QTest::newRow("false") << obj.arg("false") << true << false;
        QTest::newRow("true") << obj.arg("true") << true << true;
        QTest::newRow("text TRUE") << obj.arg("\"TRUE\"") << true << true;
        QTest::newRow("text False") << obj.arg("\"False\"") << true << false;
        // Unlike in update.ini, the number 1 is refused here; a boolean or the words true and
        // false in any case are accepted.
        QTest::newRow("number") << obj.arg("1") << false << false;
        QTest::newRow("text yes") << obj.arg("\"yes\"") << false << false;
        QTest::newRow("null") << obj.arg("null") << false << false;
        // A missing member refuses the whole answer, even when the others are usable.
        QTest::newRow("missing forceUpdate") << QString("{\"version\":\"1.2\",\"downloadUrl\":\"\"}") << false << false;
        QTest::newRow("missing downloadUrl") << QString("{\"version\":\"1.2\",\"forceUpdate\":true}") << false << false;
        QTest::newRow("version a number") << QString("{\"version\":1.2,\"forceUpdate\":true,\"downloadUrl\":\"\"}")
                                          << false << false;
        QTest::newRow("an RPC error text") << QString("1:Connection refused") << false << false;
        QTest::newRow("an array") << QString("[1,2]") << false << false;
    }

    void versionAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(bool, ok);
        QFETCH(bool, force);
        AutoUpdate::UpdateOffer offer;
        QCOMPARE(AutoUpdate::ParseVersionAnswer(answer, &offer), ok);
        // After a refusal the content of `offer` is not looked at, so callers can't count on it.
        if (ok) {
            QCOMPARE(offer.version, QStringLiteral("1.2"));
            QCOMPARE(offer.forceUpdate, force);
            QCOMPARE(offer.downloadUrl, QStringLiteral("http://h/s.run"));
        }
    }

    void fileInfoFromTheVersionFile()
    {
        const QByteArray text = "[StringFileInfo]\nCompanyName=Lorvanet\nFileVersion=1.104.2.7\n"
                                "ProductVersion=1.104\nProductName=Lorvanet游戏中心\nBuild=42\n";
        TFileInfo info;
        // The last argument names one extra key, whose value, 42, arrives in UserDefineValue.
        QVERIFY(AutoUpdate::ReadFileInfo(writeProgram("client", &text), info, "Build"));
        QCOMPARE(info.CommpanyName, QStringLiteral("Lorvanet"));
        QCOMPARE(info.FileVersion, QStringLiteral("1.104.2.7"));
        QCOMPARE(info.ProductName, QStringLiteral("Lorvanet游戏中心"));
        // The text has no Comments key, and a missing key gives an empty field, not an error.
        QCOMPARE(info.Comments, QString());
        QCOMPARE(info.UserDefineValue, QStringLiteral("42"));
        QCOMPARE(info.VsFixedFileInfo[0], 0xFEEF04BDu);
        QCOMPARE(info.VsFixedFileInfo[2], (1u << 16) | 104u);
        QCOMPARE(info.VsFixedFileInfo[3], (2u << 16) | 7u);
        QCOMPARE(info.VsFixedFileInfo[4], (1u << 16) | 104u);
        // ProductVersion has just two parts; the missing ones are packed as 0.
        QCOMPARE(info.VsFixedFileInfo[5], 0u);
    }

    // A version file of the wrong kind gives no version at once: a FIFO is
    // not waited on, a device or a huge file is not read.
    void versionFileOfTheWrongKindGivesNoVersion_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : lvtest::wrongKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void versionFileOfTheWrongKindGivesNoVersion()
    {
        QFETCH(QString, kind);
        const QString program = writeProgram("wrongkind", nullptr);
        QVERIFY(lvtest::plantWrongKind(program + QStringLiteral(".version"), kind));
        TFileInfo info;
        // An old value shows that ReadFileInfo() clears the record even when it fails.
        info.FileVersion = QStringLiteral("stale");
        const bool read = AutoUpdate::ReadFileInfo(program, info);
        // Random bytes are still an ordinary file: reading succeeds but finds no FileVersion. The
        // other kinds make the call return false.
        QCOMPARE(read, kind == QLatin1String("random bytes"));
        QCOMPARE(info.FileVersion, QString());
        QVERIFY(lvtest::stillOfKind(program + QStringLiteral(".version"), kind));
    }

    void fileInfoNeedsProgramAndVersionFile()
    {
        TFileInfo info;
        info.FileVersion = QStringLiteral("stale");
        QVERIFY(!AutoUpdate::ReadFileInfo(writeProgram("noversion", nullptr), info));
        QCOMPARE(info.FileVersion, QString());
        const QByteArray text = "[StringFileInfo]\nFileVersion=1.0\n";
        const QString program = writeProgram("gone", &text);
        // The version file stays behind, so the failure can come from the missing program alone.
        QFile::remove(program);
        QVERIFY(!AutoUpdate::ReadFileInfo(program, info));
    }

    void buildWritesTheClientVersion()
    {
        // The test runs beside the client that the build wrote the version for.
        QCOMPARE(AutoUpdate::GetClientVersion(), QStringLiteral(LORVANET_VERSION));
    }

    void integerTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("decimal") << "12" << true << qint64(12);
        QTest::newRow("hex") << "0x1F" << true << qint64(31);
        QTest::newRow("hex upper") << "0X10" << true << qint64(16);
        // A failed conversion also returns 0, so the flag is what tells it from a real 0.
        QTest::newRow("bare 0x") << "0x" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("word") << "true" << false << qint64(0);
    }

    void integerTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        // Starts as the opposite of what is expected, so toInteger() has to set the flag on
        // success and on failure alike.
        bool parsed = !ok;
        QCOMPARE(PlainIni::toInteger(text, &parsed), value);
        QCOMPARE(parsed, ok);
    }
};

QTEST_MAIN(TestAutoUpdate)
#include "tst_autoupdate.moc"
