/*
 * Checks how the login record, the account folders and the last photo are kept on disk. LvTestEnv
 * supplies the work folder, ZKMessageManager hands out paths and reads or writes the one record
 * file, and ZKLastPhotoFile works on an ini file of its own. A record test either calls
 * saveLoginInfo() or plants raw bytes at recordPath(), then reads back with loadLoginInfo(). These
 * tests share the record and the key file in the work folder, so each sets up the state it needs.
 * The data functions may call mm because Qt Test runs initTestCase() before them.
 */
#include <QSettings>
#include <QTest>

#include "lvtestenv.h"
#include "zklastphotofile.h"
#include "zkmessagemanager.h"

class TestLoginInfo : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // Set in initTestCase(), when m_env is already constructed. It is a shared instance, so the
    // test does not delete it.
    ZKMessageManager *mm = nullptr;

    QString recordPath() { return mm->loginInfoDir() + QStringLiteral("lastlogininfo.info"); }

    // Plants a record without saveLoginInfo(). On disk, account and password are each a big-endian
    // 32-bit length followed by the bytes, then come the two 32-bit integers. By default a failed
    // QVERIFY leaves this helper but not the calling test, which goes on.
    void writeRaw(const QByteArray &account, const QByteArray &password, qint32 rem, qint32 autoL)
    {
        QFile f(recordPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QDataStream out(&f);
        // Pinned so that the planted bytes do not depend on the Qt version the test is built with.
        out.setVersion(QDataStream::Qt_4_0);
        out << account << password << rem << autoL;
    }

    // Base64 first, then the hex digits of that text: "x" becomes "eA==" and then "65413d3d".
    static QByteArray oldForm(const QByteArray &latin1) { return latin1.toBase64().toHex(); }

private slots:
    void initTestCase() { mm = ZKMessageManager::mmInstance(); }

    void foldersEndWithOneSlash_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("avatar") << mm->customHeadDir() << "/avatar/";
        QTest::newRow("update") << mm->updateDir() << "/update/";
        QTest::newRow("tmp") << mm->tempDir() << "/tmp/";
        QTest::newRow("login") << mm->loginInfoDir() << "/login/";
        QTest::newRow("settings") << mm->settingsDir(QStringLiteral("Player1")) << "/settings/player1/";
        // An empty account adds no folder level; joining it like a name would give "/settings//".
        QTest::newRow("settings empty") << mm->settingsDir(QString()) << "/settings/";
        QTest::newRow("message") << mm->msgInfoDir(QStringLiteral("PLAYER1")) << "/message/player1/";
        // The slashes of the name turn into %2F, so the whole name stays one folder directly below
        // message.
        QTest::newRow("message escaped") << mm->msgInfoDir(QStringLiteral("../../x")) << "/message/..%2F..%2Fx/";
    }
    void foldersEndWithOneSlash()
    {
        QFETCH(QString, path);
        QFETCH(QString, suffix);
        QCOMPARE(path, m_env.workFolder() + suffix);
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(!path.contains(QLatin1String("//")));
    }

    // One account may arrive in different spellings. Without folding the case it would get two
    // sets of files on a file system that tells case apart.
    void oneAccountOneFolderWhateverTheCase()
    {
        QCOMPARE(mm->settingsDir(QStringLiteral("Alice")), mm->settingsDir(QStringLiteral("aLICE")));
        QCOMPARE(mm->msgInfoDir(QStringLiteral("Alice")), mm->msgInfoDir(QStringLiteral("alice")));
    }

    // The name ends with the last path part without the query, here "c.png", but must also depend
    // on the rest of the address, or two pictures called c.png would overwrite each other.
    void pictureNameFromAddress()
    {
        const QString a = kw::getNameByUrl(QStringLiteral("http://h/a/b/c.png?x=1"));
        const QString b = kw::getNameByUrl(QStringLiteral("http://other/c.png?x=1"));
        QVERIFY(a.startsWith(mm->tempDir()));
        QVERIFY(a.endsWith(QLatin1String("c.png")));
        QVERIFY(a != b);
        // Repeating the call must give the same name, or a picture saved earlier could not be
        // found again.
        QCOMPARE(a, kw::getNameByUrl(QStringLiteral("http://h/a/b/c.png?x=1")));
        QVERIFY(kw::getNameByUrl(QStringLiteral("plain")).startsWith(mm->tempDir()));
    }

    void openNearGameDefaultsOn()
    {
        QVERIFY(mm->isOpenNearGame(QStringLiteral("never")));
        mm->setOpenNearGame(QStringLiteral("someone"), false);
        QVERIFY(!mm->isOpenNearGame(QStringLiteral("someone")));
        mm->setOpenNearGame(QStringLiteral("someone"), true);
        QVERIFY(mm->isOpenNearGame(QStringLiteral("someone")));
    }

    // Without a file the load returns false and writes none of its four outputs. The starting
    // values 7 and 9 would reveal a reset to 0.
    void missingRecordLeavesOutputsAlone()
    {
        QFile::remove(recordPath());
        QString user = QStringLiteral("u"), pass = QStringLiteral("p");
        int rem = 7, autoL = 9;
        QVERIFY(!mm->loadLoginInfo(user, pass, rem, autoL));
        QCOMPARE(user, QStringLiteral("u"));
        QCOMPARE(pass, QStringLiteral("p"));
        QCOMPARE(rem, 7);
        QCOMPARE(autoL, 9);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("remember");
        QTest::addColumn<int>("autoLogin");
        // Each password is long enough that the sealed bytes, which are
        // random, never hold it by chance.
        QTest::newRow("ascii") << "player1" << "s3cret!" << 2 << 2;
        // The remember flag does not decide whether the password is stored: with 0 it still comes
        // back.
        QTest::newRow("password kept when not remembered") << "player2" << "pw-not-remembered" << 0 << 0;
        QTest::newRow("chinese name") << "玩家一号" << "密码abc" << 2 << 0;
        QTest::newRow("escaped at") << "a@b.com" << "" << 0 << 0;
    }
    void roundTrip()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, remember);
        QFETCH(int, autoLogin);
        mm->saveLoginInfo(user, password, remember, autoLogin);
        QString u, p;
        // No row uses -1, so a flag the load forgot to write cannot pass for an expected 0.
        int r = -1, a = -1;
        QVERIFY(mm->loadLoginInfo(u, p, r, a));
        QCOMPARE(u, user);
        QCOMPARE(p, password);
        QCOMPARE(r, remember);
        QCOMPARE(a, autoLogin);
        // contains() is true for an empty array whatever the file holds, so the row without a
        // password skips these checks.
        if (!password.isEmpty()) {
            QFile f(recordPath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray raw = f.readAll();
            QVERIFY2(!raw.contains(password.toUtf8()), "password stored in the clear");
            QVERIFY(!raw.contains(oldForm(password.toUtf8())));
        }
    }

    // A record in the older form loads like a current one, and saving the loaded values again must
    // leave no trace of the old password text.
    void olderFormStillLoadsAndIsRewrittenProtected()
    {
        writeRaw(oldForm("olduser"), oldForm("oldpass"), 2, 0);
        QString u, p;
        int r = 0, a = 0;
        QVERIFY(mm->loadLoginInfo(u, p, r, a));
        QCOMPARE(u, QStringLiteral("olduser"));
        QCOMPARE(p, QStringLiteral("oldpass"));
        QCOMPARE(r, 2);
        mm->saveLoginInfo(u, p, r, a);
        QFile f(recordPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains(oldForm("oldpass")));
    }

    void olderFormLatin1NameLoads()
    {
        // The byte 0xE9 is é in Latin-1 but an incomplete character in UTF-8, so decoding the old
        // name as UTF-8 would lose its last letter.
        writeRaw(oldForm("caf\xe9"), oldForm("x"), 0, 0);
        QString u, p;
        int r = 0, a = 0;
        QVERIFY(mm->loadLoginInfo(u, p, r, a));
        QCOMPARE(u, QStringLiteral("café"));
    }

    void foreignKeyGivesEmptyPassword()
    {
        mm->saveLoginInfo(QStringLiteral("me"), QStringLiteral("mine"), 2, 2);
        // Another user's key: the record was sealed with a key we do not have.
        const QString keyFile = m_env.workFolder() + QStringLiteral("/.secret.key");
        QFile key(keyFile);
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write(QByteArray(32, 'k'));
        // Closed before the load, so that the 32 bytes have reached the file when the key is read.
        key.close();
        // The load must overwrite "stale" with an empty text, while the account and both flags
        // survive the wrong key.
        QString u, p = QStringLiteral("stale");
        int r = 0, a = 0;
        QVERIFY(mm->loadLoginInfo(u, p, r, a));
        QCOMPARE(u, QStringLiteral("me"));
        QVERIFY(p.isEmpty());
        QCOMPARE(r, 2);
        QCOMPARE(a, 2);
    }

    // With a key file that others may read, the account is still saved but the password is left
    // out of the record.
    void keyThatOthersMayReadKeepsNoPassword()
    {
        // This save comes first because setPermissions() needs a key file that exists.
        mm->saveLoginInfo(QStringLiteral("me"), QStringLiteral("mine"), 2, 2);
        const QString keyFile = m_env.workFolder() + QStringLiteral("/.secret.key");
        QVERIFY(QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        // The warning is expected here: ignoreMessage() keeps it out of the output and fails the
        // test if it does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The key file .* is not used: ")));
        mm->saveLoginInfo(QStringLiteral("me"), QStringLiteral("newer"), 2, 2);
        QFile f(recordPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("newer"));
        QString u, p = QStringLiteral("stale");
        int r = 0, a = 0;
        QVERIFY(mm->loadLoginInfo(u, p, r, a));
        QCOMPARE(u, QStringLiteral("me"));
        QVERIFY(p.isEmpty());
        // Removed so that later tests do not meet the key file with these permissions.
        QVERIFY(QFile::remove(keyFile));
    }

    void damagedRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray good;
        {
            QDataStream out(&good, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_0);
            // A complete record of 73 bytes: 4 + 16 for the account, 4 + 41 for the password and 8
            // for the two integers.
            out << oldForm("user") << (QByteArray("!") + QByteArray(40, '\x01')) << qint32(2) << qint32(2);
        }
        QTest::newRow("empty file") << QByteArray();
        // Keeps 53 of the 73 bytes, which ends the data after 29 of the password's 41 bytes.
        QTest::newRow("truncated in password") << good.left(good.size() - 20);
        QTest::newRow("truncated in length") << good.left(18);
        // The length field claims 2147483632 bytes where 7 follow.
        QTest::newRow("huge length") << QByteArray("\x7f\xff\xff\xf0garbage", 11);
        // The size is given because the text holds zero bytes, at which a plain C string would
        // end. Two short fields of 5 and 3 bytes are there, the integers are not.
        QTest::newRow("garbage") << QByteArray("\x00\x00\x00\x05zz!!~\x00\x00\x00\x03\xff\xfe\xfd", 16);
        QTest::newRow("sealed garbage") << good;
    }
    // Unlike a missing file, a damaged or even empty one makes the load return true; the damage
    // shows as an empty password.
    void damagedRecords()
    {
        QFETCH(QByteArray, bytes);
        QFile f(recordPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QString u, p;
        int r = 0, a = 0;
        QVERIFY(mm->loadLoginInfo(u, p, r, a));
        QVERIFY(p.isEmpty());
    }

    // "lastphoto.ini": the login window writes the name as typed, the
    // settings window the card's lower-case name; both find one entry.
    void lastPhotoKeysIgnoreLetterCase_data()
    {
        QTest::addColumn<QStringList>("stored"); // key=value pairs written first
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("keysAfterWrite");
        QTest::newRow("same case") << QStringList{"alice=a.png"} << "alice" << "a.png" << 1;
        QTest::newRow("typed upper, card lower") << QStringList{"Alice=a.png"} << "alice" << "a.png" << 1;
        // With both spellings stored the exact one is read, and the write then merges them into
        // one key.
        QTest::newRow("own key wins") << QStringList{"ALICE=x.png", "alice=a.png"} << "alice" << "a.png" << 1;
        QTest::newRow("other account") << QStringList{"bob=b.png"} << "alice" << "" << 2;
        QTest::newRow("prefix is no match") << QStringList{"alice2=b.png"} << "alice" << "" << 2;
        QTest::newRow("no file") << QStringList{} << "alice" << "" << 1;
        // An empty account finds nothing and stores nothing, so the entry of alice stays the
        // single key.
        QTest::newRow("empty account") << QStringList{"alice=a.png"} << "" << "" << 1;
    }
    void lastPhotoKeysIgnoreLetterCase()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, account);
        QFETCH(QString, expected);
        QFETCH(int, keysAfterWrite);
        QFile::remove(ZKLastPhotoFile::filePath());
        {
            // The inner scope destroys this object, which writes the pairs to disk before
            // photoOf() looks for them.
            QSettings ini(ZKLastPhotoFile::filePath(), QSettings::IniFormat);
            for (const QString &pair : stored)
                ini.setValue(pair.section('=', 0, 0), pair.section('=', 1));
        }
        QCOMPARE(ZKLastPhotoFile::photoOf(account), expected);

        // Writing replaces the account's entries in any letter case.
        ZKLastPhotoFile::setPhoto(account, QStringLiteral("new.png"));
        QCOMPARE(ZKLastPhotoFile::photoOf(account), account.isEmpty() ? QString() : QStringLiteral("new.png"));
        QCOMPARE(ZKLastPhotoFile::photoOf(account.toUpper()), account.isEmpty() ? QString() : QStringLiteral("new.png"));
        QSettings ini(ZKLastPhotoFile::filePath(), QSettings::IniFormat);
        if (!account.isEmpty())
            QCOMPARE(ini.childKeys().size(), keysAfterWrite);
        else
            QCOMPARE(ini.childKeys().size(), stored.size());
    }
};

QTEST_GUILESS_MAIN(TestLoginInfo)
#include "tst_logininfo.moc"
