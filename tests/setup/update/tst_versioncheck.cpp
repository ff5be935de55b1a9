/*
 * Calls AutoUpdate directly and checks both how an update is chosen and how a package is judged.
 * offer() runs CheckForUpdate() over combinations of update.ini and check_version answers;
 * download() skips the choice and hands DownloadAndRunSetup() packages, signatures and keys in
 * good and bad states. FakeFrontend supplies the answers and records the boxes, while a message
 * handler collects the updater's log lines, from which starts and refusals are read. That list is
 * shared and never emptied, so each test notes its length or count first and looks at the
 * difference. init() restores the settings and the update folder before each row.
 */
#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QMutex>
#include <QRandomGenerator>
#include <QTest>

#include <sys/stat.h>

#include "autoupdate.h"
#include "fakefrontend.h"
#include "lvtestenv.h"
#include "updatesite.h"

// The version check and the package's download, check and start, against
// the local RPC service and HTTP server, with the windows replaced by a
// recorder. The client beside the test is the build's, at LORVANET_VERSION.
namespace {

const QString Local = QStringLiteral(LORVANET_VERSION);
const QString Newer = Local + QStringLiteral(".1");
const QString Question = QStringLiteral("question: Lorvanet游戏中心发现新版本，是否开始后台更新?");
const QString Notice = QStringLiteral("message: 注意，自动更新需要关闭Lorvanet游戏中心，现在开始更新？");
const QString Failure = QStringLiteral("message: 更新文件下载失败");

// The updater logs each package it starts; a start that is not logged did
// not happen (the start is the last thing the step does).
QMutex g_linesLock;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

// Keeps the updater's lines and passes every message on. Qt may call a handler from any thread,
// hence the lock, which is released before the earlier handler runs. That handler is null until
// qInstallMessageHandler() has returned.
void recordLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QByteArray(context.category) == "lorvanet.update") {
        QMutexLocker lock(&g_linesLock);
        g_lines << text;
    }
    if (g_previous)
        g_previous(type, context, text);
}

QStringList loggedLines()
{
    QMutexLocker lock(&g_linesLock);
    return g_lines;
}

int startsLogged()
{
    QMutexLocker lock(&g_linesLock);
    int n = 0;
    for (const QString &l : g_lines)
        n += l.startsWith(QLatin1String("started:")) ? 1 : 0;
    return n;
}

// Flips one bit, so the byte is sure to differ and the length stays: 'a' (0x61) becomes 'A'
// (0x41). The array comes by value, so the caller's bytes are untouched; the index must lie inside
// it.
QByteArray flipByte(QByteArray bytes, int at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    return bytes;
}

} // namespace

class TestVersionCheck : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    UpdateSite m_site;
    // Counts the packages made by stub(), not the rows: the "foreign" row makes two.
    int m_row = 0;

    QString ini() const { return m_env.root + QStringLiteral("/platform.ini"); }
    QString updateFolder() const { return m_env.workFolder() + QStringLiteral("/update/"); }

    // A fresh stub package for this row and the marker it will write.
    QByteArray stub(QString *marker)
    {
        *marker = m_env.root + QStringLiteral("/ran-%1").arg(++m_row);
        // The marker's path goes into the package, so no two packages have the same bytes.
        return UpdateSite::stubPackage(*marker);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_site.start());
        QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/lorvanet.version"));
        g_previous = qInstallMessageHandler(recordLine);
        QLoggingCategory::setFilterRules(QStringLiteral("lorvanet.update.info=true"));
    }

    void init()
    {
        // Some rows of download() write settings with a bad key or none, so the good ones are put
        // back before each row.
        QVERIFY(m_site.writePlatformIni(ini(), m_site.publicKeyFile()));
        m_site.rpc().clearFaults();
        // Leaves no file of an earlier row for the existence checks to find.
        QDir(updateFolder()).removeRecursively();
    }

    void offer_data()
    {
        QTest::addColumn<QString>("iniText");   // update.ini; "%1" is the package address
        QTest::addColumn<QString>("rpcVersion");
        QTest::addColumn<QJsonValue>("rpcForce");
        QTest::addColumn<bool>("rpcHasUrl");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("rpcAsked");

        // The three arguments are filled in at one pass, so giving "%1" for %1 leaves that
        // placeholder in the text. offer() replaces it with the package address, which is not
        // known until then.
        const QString ini = QStringLiteral("[update]\nversion=%2\nforceUpdate=%3\ndownloadUrl=%1\n");
        const QJsonValue no(false);
        QTest::newRow("update.ini newer, Yes") << ini.arg("%1", Newer, "0") << Local << no << true << true
                                               << QStringList{Question, Notice} << false;
        QTest::newRow("update.ini newer, No") << ini.arg("%1", Newer, "0") << Local << no << true << false
                                              << QStringList{Question} << false;
        // A forced update goes straight to the notice; the answer is set to No to show that it is
        // not asked for.
        QTest::newRow("forced by 1") << ini.arg("%1", Newer, "1") << Local << no << true << false
                                     << QStringList{Notice} << false;
        QTest::newRow("forced by 0x1") << ini.arg("%1", Newer, "0x1") << Local << no << true << false
                                       << QStringList{Notice} << false;
        // In update.ini 1 and 0x1 force the update, but the text "true" does not. check_version
        // differs: further down its text "TRUE" forces, and a number there means that nothing is
        // offered.
        QTest::newRow("true as text asks") << ini.arg("%1", Newer, "true") << Local << no << true << true
                                           << QStringList{Question, Notice} << false;
        QTest::newRow("installed version: check_version still asked") << ini.arg("%1", Local, "1") << Local << no
                                                                       << true << true << QStringList() << true;
        // An update.ini that lacks the address does not decide the matter, so check_version is
        // asked and its offer counts.
        QTest::newRow("newer without downloadUrl: check_version offers")
            << QStringLiteral("[update]\nversion=%1\n").arg(Newer) << Newer << no << true << true
            << QStringList{Question, Notice} << true;
        // A bad version in update.ini stops everything: check_version has a newer one ready and is
        // still not asked.
        QTest::newRow("version part not a number ends the check")
            << ini.arg("%1", Local + ".x", "1") << Newer << no << true << true << QStringList() << false;
        QTest::newRow("check_version's version not a number: nothing offered")
            << QString() << Local + ".1-rc" << no << true << true << QStringList() << true;
        QTest::newRow("no update.ini, nothing newer") << QString() << Local << no << true << true << QStringList()
                                                      << true;
        // The empty address shows only after the player has agreed: the question comes, then the
        // failure, with nothing downloaded.
        QTest::newRow("check_version newer, empty downloadUrl") << QString() << Newer << no << false << true
                                                                << QStringList{Question, Failure} << true;
        QTest::newRow("check_version forced by text") << QString() << Newer << QJsonValue("TRUE") << true << false
                                                      << QStringList{Notice} << true;
        QTest::newRow("check_version forceUpdate a number") << QString() << Newer << QJsonValue(1) << true << true
                                                            << QStringList() << true;
        QTest::newRow("check_version older") << QString() << "0.9" << no << true << true << QStringList() << true;
    }

    void offer()
    {
        QFETCH(QString, iniText);
        QFETCH(QString, rpcVersion);
        QFETCH(QJsonValue, rpcForce);
        QFETCH(bool, rpcHasUrl);
        QFETCH(bool, answer);
        QFETCH(QStringList, boxes);
        QFETCH(bool, rpcAsked);

        QString marker;
        // stub() raises m_row in the next statement, so the number it will use is one ahead;
        // download() calls stub() first and uses m_row as it is.
        const QString name = QStringLiteral("setup-%1.run").arg(m_row + 1);
        const QString package = m_site.publishPackage(name, stub(&marker), Newer);
        // Tests for null, not empty, as the rows without update.ini pass QString(). The file must
        // be removed because an earlier row may have left one.
        if (iniText.isNull())
            QFile::remove(m_site.http().root() + "/update.ini");
        else
            m_site.publishUpdateIniText(iniText.arg(package).toUtf8());
        m_site.setRpcVersion(rpcVersion, rpcForce, rpcHasUrl ? package : QString());
        m_site.rpc().clearLog();
        const int startsBefore = startsLogged();

        FakeFrontend form;
        form.answer = answer;
        AutoUpdate::CheckForUpdate(form);

        QCOMPARE(form.boxes, boxes);
        const bool started = boxes.contains(Notice);
        QCOMPARE(startsLogged() - startsBefore, started ? 1 : 0);
        if (started)
            QCOMPARE(UpdateSite::waitForMarker(marker), QStringList{"/verysilent"});
        QCOMPARE(!RpcService::steps(m_site.rpc().log(), "call").isEmpty(), rpcAsked);
        // Only what was agreed to is downloaded.
        QCOMPARE(m_site.http().requestCount("/pkg/" + name), started ? 1 : 0);
        // The tray icon belongs to the download: a row that ends at the question, or shows no box,
        // must not have it.
        QCOMPARE(form.trayShown, boxes.contains(Notice) || boxes.contains(Failure));
        // The copy of the description, as fetched, stays for the next run to delete.
        QCOMPARE(QFile::exists(updateFolder() + "update.ini"), !iniText.isNull());
    }

    void download_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("refusal"); // the start of the log's reason
        const QStringList failed{Failure};
        QTest::newRow("signed package starts") << "valid" << QStringList{Notice} << QString();
        QTest::newRow("a changed byte") << "tampered" << failed << "signature: signature does not match";
        QTest::newRow("random bytes for the package") << "random" << failed << "signature: signature does not match";
        QTest::newRow("signed by another key") << "stranger" << failed << "signature: signature does not match";
        QTest::newRow("another package's signature") << "foreign" << failed << "signature: signature does not match";
        QTest::newRow("no signature published") << "unsigned" << failed << "signature: not fetched: ";
        QTest::newRow("malformed signature") << "malformed" << failed << "signature: malformed signature";
        QTest::newRow("older package replayed as newer") << "replayed" << failed << "signature: signature does not match";
        QTest::newRow("no key configured") << "nokey" << failed << "signature: no public key: ";
        QTest::newRow("key file missing") << "keymissing" << failed << "signature: no public key: ";
        QTest::newRow("key not Ed25519") << "keyjunk" << failed << "signature: not an Ed25519 public key";
        QTest::newRow("package missing") << "404" << failed << "download: ";
        QTest::newRow("no address") << "noaddress" << failed << "download: not an http or https address";
        QTest::newRow("announced as larger than allowed") << "biglength" << failed << "size: answer larger than";
        QTest::newRow("file swapped while the notice is open") << "swapped" << QStringList{Notice, Failure}
                                                               << "changed: ";
    }

    void download()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, boxes);
        QFETCH(QString, refusal);

        QString marker;
        const QByteArray bytes = stub(&marker);
        const QString name = QStringLiteral("setup-%1.run").arg(m_row);
        // Publishes a good pair first; the branches below then spoil the file, its signature, the
        // address or the key. A "replayed" package is signed for Local but requested as Newer
        // further down, which is why its signature does not match.
        QString address = m_site.publishPackage(name, bytes, kind == "replayed" ? Local : Newer,
                                                kind == "stranger" ? m_site.strangerPrivateKey() : m_site.privateKey());
        const QString served = m_site.http().root() + "/pkg/" + name;
        if (kind == "tampered")
            m_site.http().putFile("pkg/" + name, flipByte(bytes, bytes.size() - 3));
        if (kind == "random") {
            QByteArray noise(bytes.size(), '\0');
            for (char &c : noise)
                c = char(QRandomGenerator::global()->bounded(256));
            m_site.http().putFile("pkg/" + name, noise);
        }
        if (kind == "foreign") {
            // A good signature, by the right key, of another package.
            QString unused;
            // This second stub() raises m_row again, so the name above must already be fixed.
            m_site.publishPackage("other-" + name, stub(&unused), Newer);
            // QFile::copy() does not overwrite, so the package's own signature has to go first.
            QFile::remove(served + ".sig");
            QVERIFY(QFile::copy(m_site.http().root() + "/pkg/other-" + name + ".sig", served + ".sig"));
        }
        if (kind == "noaddress")
            address.clear();
        if (kind == "biglength")
            address = m_site.http().url("/fault/biglength/pkg/" + name);
        if (kind == "unsigned")
            QFile::remove(served + ".sig");
        if (kind == "malformed")
            m_site.http().putFile("pkg/" + name + ".sig", "c2lnbmF0dXJl\n");
        if (kind == "404")
            address = m_site.http().url("/pkg/none.run");
        if (kind == "nokey")
            QVERIFY(m_site.writePlatformIni(ini(), QString()));
        if (kind == "keymissing")
            QVERIFY(m_site.writePlatformIni(ini(), m_env.root + "/none.pub"));
        if (kind == "keyjunk") {
            QFile junk(m_env.root + "/junk.pub");
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
            junk.close();
            QVERIFY(m_site.writePlatformIni(ini(), junk.fileName()));
        }

        FakeFrontend form;
        const QString saved = updateFolder() + "setup.run";
        if (kind == "swapped") {
            // The text comes alone, without the "message: " prefix that Notice carries, hence
            // endsWith(). For the failure box the file must be left as it is.
            form.whileMessageOpen = [&](const QString &text) {
                if (!Notice.endsWith(text))
                    return;
                QFile f(saved);
                // A failing QVERIFY here leaves only the lambda, and the test goes on to its later
                // checks.
                QVERIFY(f.open(QIODevice::ReadWrite));
                // Overwrites the third byte from the end in place, so the size stays the same and
                // gives nothing away.
                f.seek(f.size() - 3);
                f.write("X");
            };
        }
        const int startsBefore = startsLogged();
        const int linesBefore = loggedLines().size();
        AutoUpdate::DownloadAndRunSetup(address, Newer, form);

        QCOMPARE(form.boxes, boxes);
        // The player sees one failure text; the log says which check refused the package.
        QStringList refusals;
        for (const QString &line : loggedLines().mid(linesBefore)) {
            if (line.startsWith(QLatin1String("refused: ")))
                refusals << line.mid(9);
        }
        if (refusal.isEmpty()) {
            QCOMPARE(refusals, QStringList());
        } else {
            QCOMPARE(refusals.size(), 1);
            QVERIFY2(refusals.first().startsWith(refusal), qPrintable(refusals.first()));
        }
        QVERIFY(form.trayShown);
        const bool started = kind == "valid";
        QCOMPARE(startsLogged() - startsBefore, started ? 1 : 0);
        if (started) {
            QCOMPARE(UpdateSite::waitForMarker(marker), QStringList{"/verysilent"});
            QCOMPARE(form.begun, qint64(bytes.size()));
            QCOMPARE(form.lastWork, qint64(bytes.size()));
            // The signature is fetched as well, yet only the package's transfer reports progress,
            // so there is one end.
            QCOMPARE(form.ends, 1);
            QFile f(saved);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), bytes);
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(saved).constData(), &st), 0);
            // The mask drops the file type bits; what is left says that the owner may read, write
            // and run the file and others have no access.
            QCOMPARE(st.st_mode & 0777, mode_t(0700));
        } else {
            // In the "swapped" case the saved file may remain, since it had passed its check
            // before it was changed; what counts there is that it did not run.
            QVERIFY(!QFile::exists(marker));
            // Bytes that failed their check never reach the disk.
            if (kind != "swapped")
                QVERIFY(!QFile::exists(saved));
        }
    }
};

QTEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
