/*
 * Each test tells the RPC service which picture address and times to answer with, runs
 * AutoUpdate::RefreshLoginBackground() and then looks at the update folder. The platform.ini
 * written in initTestCase() is what leads the updater to the two local servers. They run for the
 * whole class, so requests are counted as a difference and the RPC log is cleared before it is
 * read. The folder, in contrast, is emptied before each test.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>
#include <QTest>

#include "autoupdate.h"
#include "kwpicturereader.h"
#include "lvtestenv.h"
#include "pngbytes.h"
#include "updatesite.h"

// The login background step against the local RPC service and HTTP server:
// what "login.ini" and the picture file hold afterwards.
class TestLoginBackground : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    UpdateSite m_site;

    QString updateFolder() const { return m_env.workFolder() + QStringLiteral("/update/"); }
    QString iniPath() const { return updateFolder() + QStringLiteral("login.ini"); }

    // A file that can't be opened reads as empty, so comparing it with the picture's bytes fails
    // when the picture is missing.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Plays an earlier run of the updater. The settings reach the disk when `ini` is destroyed on
    // return, before the updater reads them.
    void writeStoredTimes(const QString &begin, const QString &end)
    {
        QDir().mkpath(updateFolder());
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("loginBK/beginTime"), begin);
        ini.setValue(QStringLiteral("loginBK/endTime"), end);
        ini.setValue(QStringLiteral("loginBK/file"), QStringLiteral("/old/picture.png"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_site.start());
        // No public key is needed, as these tests start no setup package.
        QVERIFY(m_site.writePlatformIni(m_env.root + QStringLiteral("/platform.ini"), QString()));
    }

    // Qt Test calls this before every data row too. Without it, the times 100 and 200 left by one
    // row would look unchanged to the next, which would then fetch nothing.
    void init()
    {
        QDir(updateFolder()).removeRecursively();
    }

    void refresh_data()
    {
        QTest::addColumn<QString>("path");      // picture address on the HTTP server
        QTest::addColumn<QJsonValue>("begin");
        QTest::addColumn<QJsonValue>("end");
        QTest::addColumn<QString>("storedBegin"); // times already in login.ini (null: no file)
        QTest::addColumn<QString>("storedEnd");
        QTest::addColumn<QString>("file");      // picture file expected, empty: nothing written
        QTest::addColumn<QString>("iniBegin");  // expected in login.ini afterwards
        QTest::addColumn<QString>("iniEnd");
        QTest::addColumn<int>("fetches");    // picture downloads asked

        // A null text, as opposed to an empty one, tells refresh() to plant no login.ini.
        const QString none;
        QTest::newRow("png") << "/pics/bg.png" << QJsonValue("100") << QJsonValue("200") << none << none
                             << "login.png" << "100" << "200" << 1;
        QTest::newRow("query after the suffix") << "/pics/bg.jpg?v=3" << QJsonValue("100") << QJsonValue("200")
                                                << none << none << "login.jpg" << "100" << "200" << 1;
        QTest::newRow("no suffix") << "/pics/background" << QJsonValue("100") << QJsonValue("200") << none << none
                                   << "login" << "100" << "200" << 1;
        // The fallback name "login" keeps the picture apart from login.ini in the same folder.
        QTest::newRow("ini suffix never overwrites login.ini")
            << "/pics/x.ini" << QJsonValue("100") << QJsonValue("200") << none << none << "login" << "100" << "200" << 1;
        // JSON numbers are doubles; they have to be stored as plain digits, not as 1.7659e+09.
        QTest::newRow("numeric JSON times") << "/pics/bg.png" << QJsonValue(1765900000) << QJsonValue(1766900000)
                                            << none << none << "login.png" << "1765900000" << "1766900000" << 1;
        // The begin time is the same and the end goes from 200 to 300: one difference is enough to
        // fetch again.
        QTest::newRow("only one time changed") << "/pics/bg.png" << QJsonValue("100") << QJsonValue("300")
                                               << "100" << "200" << "login.png" << "100" << "300" << 1;
        QTest::newRow("unchanged times: not fetched again")
            << "/pics/bg.png" << QJsonValue("100") << QJsonValue("200") << "100" << "200" << QString() << "100"
            << "200" << 0;
        // The times are not stored either. Stored, they would look unchanged on the next run and
        // stop it from trying again.
        QTest::newRow("404 writes nothing") << "/fault/404/pics/bg.png" << QJsonValue("100") << QJsonValue("200")
                                            << none << none << QString() << QString() << QString() << 1;
        // A followed redirect would show as a second request.
        QTest::newRow("redirect is not followed") << "/fault/redirect/pics/bg.png" << QJsonValue("100")
                                                  << QJsonValue("200") << none << none << QString() << QString()
                                                  << QString() << 1;
        // Written raw, the text after the newline would become a "file" line of its own. It has to
        // come back as part of the time.
        QTest::newRow("newline in a time adds no key")
            << "/pics/bg.png" << QJsonValue("100\nfile=/etc/passwd") << QJsonValue("200") << none << none
            << "login.png" << "100\nfile=/etc/passwd" << "200" << 1;
        // Refused before the download, hence 0 fetches.
        QTest::newRow("a time that is no text or number") << "/pics/bg.png" << QJsonValue(true) << QJsonValue("200")
                                                          << none << none << QString() << QString() << QString() << 0;
    }

    void refresh()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, begin);
        QFETCH(QJsonValue, end);
        QFETCH(QString, storedBegin);
        QFETCH(QString, storedEnd);
        QFETCH(QString, file);
        QFETCH(QString, iniBegin);
        QFETCH(QString, iniEnd);
        QFETCH(int, fetches);

        const QByteArray picture = lvtest::pngBytes(40, 30);
        // The picture is stored under the path without its query, and without the leading slash:
        // "/pics/bg.jpg?v=3" is served from "pics/bg.jpg".
        const QString served = path.section(QLatin1Char('?'), 0, 0).remove(QRegularExpression("^/fault/[a-z]+"));
        m_site.http().putFile(served.mid(1), picture);
        m_site.setLoginImage(m_site.http().url(path), begin, end);
        if (!storedBegin.isNull())
            writeStoredTimes(storedBegin, storedEnd);
        // The server's list keeps the requests of earlier rows. RPC calls go to another server, so
        // the difference counts picture downloads alone.
        const int before = m_site.http().requests().size();

        AutoUpdate::RefreshLoginBackground();

        const int fetched = m_site.http().requests().size() - before;
        QCOMPARE(fetched, fetches);
        QSettings ini(iniPath(), QSettings::IniFormat);
        if (file.isEmpty()) {
            // The pattern also catches a partly written picture. A planted login.ini may remain,
            // and a folder that was not made lists as empty.
            QCOMPARE(QDir(updateFolder()).entryList({"login*"}, QDir::Files),
                     storedBegin.isNull() ? QStringList() : QStringList{"login.ini"});
        } else {
            QCOMPARE(readAll(updateFolder() + file), picture);
            // In the newline row this also shows that "/etc/passwd" did not become the file's
            // value.
            QCOMPARE(ini.value("loginBK/file").toString(), updateFolder() + file);
        }
        QCOMPARE(ini.childGroups(), iniBegin.isNull() ? QStringList() : QStringList{"loginBK"});
        ini.beginGroup("loginBK");
        if (!iniBegin.isNull())
            QCOMPARE(ini.childKeys(), QStringList({"beginTime", "endTime", "file"}));
        // A missing key reads as a null text, which equals the null expected when nothing is
        // written.
        QCOMPARE(ini.value("beginTime").toString(), iniBegin);
        QCOMPARE(ini.value("endTime").toString(), iniEnd);
    }

    // The updater and the login window's reader agree on the cap: every
    // background the updater keeps is one the login window shows.
    void backgroundAtTheCapShowsInTheLoginWindow_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("kept");
        // The limit is inclusive: exactly MaxPictureBytes is kept, one byte more is not.
        QTest::newRow("at the cap") << qint64(kw::MaxPictureBytes) << true;
        QTest::newRow("one byte over") << qint64(kw::MaxPictureBytes + 1) << false;
    }

    void backgroundAtTheCapShowsInTheLoginWindow()
    {
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        // A PNG's decoder stops at its end: what follows only makes it long.
        QByteArray picture = lvtest::pngBytes(40, 30);
        // Fills up with zeros to exactly `size` bytes, so both rows serve the same valid picture
        // and differ in length alone.
        picture.append(QByteArray(int(size - picture.size()), '\0'));
        m_site.http().putFile(QStringLiteral("pics/large.png"), picture);
        m_site.setLoginImage(m_site.http().url("/pics/large.png"), "100", "200");

        AutoUpdate::RefreshLoginBackground();

        const QString file = updateFolder() + QStringLiteral("login.png");
        QCOMPARE(QFile::exists(file), kept);
        if (kept) {
            QCOMPARE(QFileInfo(file).size(), size);
            // Reads the kept file with the login window's own reader, which must accept the length
            // and still find 40 by 30 pixels.
            const kw::DecodedPicture shown = kw::readPictureFile(file, QSize());
            QVERIFY(shown.ok());
            QCOMPARE(shown.image.size(), QSize(40, 30));
        }
    }

    void emptyAddressChangesNothing()
    {
        // The stored times differ from those in the answer, so the empty address is the one thing
        // that can stop the update.
        writeStoredTimes("1", "2");
        const QByteArray before = readAll(iniPath());
        m_site.setLoginImage(QString(), "100", "200");
        AutoUpdate::RefreshLoginBackground();
        QCOMPARE(readAll(iniPath()), before);
    }

    void rpcFailureChangesNothing()
    {
        m_site.setLoginImage(m_site.http().url("/pics/bg.png"), "100", "200");
        m_site.rpc().setFaults(QJsonObject{{"status", QJsonObject{{"call", 500}}}});
        AutoUpdate::RefreshLoginBackground();
        // Cleared before the checks, because a failing QVERIFY leaves the function at once and the
        // fault would reach the tests after it.
        m_site.rpc().clearFaults();
        QVERIFY(!QFile::exists(iniPath()));
        QVERIFY(!QFile::exists(updateFolder() + "login.png"));
    }

    void askedEncrypted()
    {
        m_site.rpc().clearLog();
        // An empty address is enough here: the subject is how the question is asked, not what is
        // done with the answer.
        m_site.setLoginImage(QString(), "0", "0");
        AutoUpdate::RefreshLoginBackground();
        const QList<QJsonObject> calls = RpcService::steps(m_site.rpc().log(), "call");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].value("page").toString(), QStringLiteral("/client/rpc.html"));
        QCOMPARE(calls[0].value("func").toString(), QStringLiteral("get_login_image"));
        // Going through QVariant accepts the value as a number or as text in the log.
        QCOMPARE(calls[0].value("encrypt").toVariant().toInt(), 3);
        const QList<QJsonObject> exchange = RpcService::steps(m_site.rpc().log(), "exchange1");
        QCOMPARE(exchange.size(), 1);
        QCOMPARE(exchange[0].value("keylen").toVariant().toInt(), 256);
    }
};

QTEST_MAIN(TestLoginBackground)
#include "tst_loginbackground.moc"
