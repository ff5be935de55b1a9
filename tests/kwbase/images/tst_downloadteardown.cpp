#include <QTest>

#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "heldport.h"
#include "kwglobal.h"
#include "kwmetatypes.h"
#include "kwpicturedownload.h"
#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "pngbytes.h"
#include "quietplatform.h"
#include "zkgameiconpool.h"
#include "zkhpmanager.h"
#include "zkloadimgfromurl.h"
#include "zkmessage.h"
#include "zkpushmsgwidget.h"

using lvtest::HttpServer;

// Picture downloads of every kind (head photos, message-centre pictures, game
// icons, plain lists) started, cut off and torn down many times over against
// the loopback HTTP server: owners deleted while their requests run, batches
// replaced, replies aborted by size and time, and the program ending while
// requests are still being started. Meant to run under the sanitizers too,
// where a reply or manager used after it went is caught.
namespace {

const char *const QuitArgument = "--quit-during-downloads";
// Short, so that silent and trickling answers are aborted within a round.
const int ShortTimeoutMs = 600;

// The addresses of one round: good pictures and each way a server can fail,
// hold back or flood, under names of their own.
QStringList roundAddresses(HttpServer &http, const QString &tag, int count)
{
    static const QStringList prefixes = {
        QString(), QStringLiteral("fault/404/"), QStringLiteral("fault/notpicture/"), QStringLiteral("fault/never/"),
        QStringLiteral("fault/huge/"), QStringLiteral("fault/trickle/40/"), QStringLiteral("fault/slow/150/"),
        QStringLiteral("fault/nolength/"), QStringLiteral("fault/biglength/"), QStringLiteral("fault/slow/20/")};
    QStringList out;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/p%2.png").arg(tag).arg(i);
        http.putFile(path, lvtest::pngBytes(16 + i, 16, "#20a040"));
        out << http.url(QLatin1Char('/') + prefixes.at(i % prefixes.size()) + path);
    }
    return out;
}

ZKMessage noticeWithPicture(const QString &url)
{
    ZKMessage m;
    m.type = ZKMessage::Received;
    m.msgfrom = kw::BroadcastUser.toStdString();
    m.msgbody = QStringLiteral("{\"type\":\"n\",\"DisplayStyle\":2,\"imageUrl\":\"%1\"}").arg(url).toStdString();
    m.msgtime = "2030/06/07 08:09:10";
    return m;
}

// Threads of this process whose name starts with `prefix`.
int threadsNamed(const QByteArray &prefix)
{
    int n = 0;
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(prefix))
            ++n;
    }
    return n;
}

// Runs downloads of every kind and quits while they run, their owners never
// deleted, as the client leaves its windows at quit: slow answers, answers
// that close their connection (the next request connects anew), a port that
// refuses, and in the last turn requests to hosts of their own.
int runDownloadsAndQuit(int argc, char **argv, const QString &base, const QString &refused)
{
    QApplication app(argc, argv);
    kw::registerMetaTypes();
    static QWidget *window = new QWidget; // reachable to the end, like a window of the client
    auto *icons = new ZKLoadImgFromUrl(window, true);
    auto *pool = new ZKGameIconPool(window);
    QStringList pictures, photos, games;
    for (int i = 0; i < 60; ++i) {
        pictures << QStringLiteral("%1/fault/slow/%2/q/x.png?a%3").arg(base).arg(i * 10).arg(i);
        photos << QStringLiteral("%1/fault/slow/%2/q/x.png?h%3").arg(base).arg(i * 10).arg(i);
        games << QStringLiteral("%1/fault/slow/%2/q/x.png?g%3").arg(base).arg(i * 10).arg(i);
    }
    for (int i = 0; i < 300; ++i) {
        pictures << QStringLiteral("%1/a%2.png").arg(refused).arg(i)
                 << QStringLiteral("%1/fault/nolength/q/x.png?b%2").arg(base).arg(i);
        photos << QStringLiteral("%1/h%2.png").arg(refused).arg(i)
               << QStringLiteral("%1/fault/nolength/q/x.png?i%2").arg(base).arg(i);
    }
    icons->setImgList(pictures);
    pool->add(games);
    ZKHpManager::headPhotoInstance()->startDownload(photos);
    const quint16 refusedPort = QUrl(refused).port();
    QTimer::singleShot(qEnvironmentVariableIntValue("LV_QUIT_AFTER_MS"), &app, [&app, icons, refusedPort] {
        QStringList last;
        for (int i = 0; i < 400; ++i)
            last << QStringLiteral("http://127.0.%1.%2:%3/l.png").arg(1 + i / 200).arg(2 + i % 200).arg(refusedPort);
        icons->setImgList(last);
        ZKHpManager::headPhotoInstance()->startDownload(last);
        app.quit();
    });
    return app.exec();
}

int quitDuringDownloads(int argc, char **argv, const QString &base, const QString &refused)
{
    const int code = runDownloadsAndQuit(argc, argv, base, refused);
    // Qt's network statics go once this returns. A manager's thread still
    // running then starts its next connection on a destroyed socket-engine
    // list (a crash in connectToHost): none may be left. A thread that was
    // ended and waited for may still be leaving the system's list a moment.
    QElapsedTimer leaving;
    leaving.start();
    while (threadsNamed("QNetworkAccess") > 0 && leaving.elapsed() < 1000)
        QThread::msleep(5);
    if (const int left = threadsNamed("QNetworkAccess")) {
        fprintf(stderr, "%d network threads still running after the application object\n", left);
        return 3;
    }
    return code;
}

} // namespace

class TestDownloadTeardown : public QObject
{
    Q_OBJECT

    HttpServer m_http;

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        kw::registerMetaTypes();
        kw::setPictureTimeoutForTesting(ShortTimeoutMs);
        QVERIFY(m_http.start());
    }

    void cleanupTestCase() { kw::setPictureTimeoutForTesting(0); }

    // Each round starts downloads of every kind, lets them run a random
    // while and deletes their owners in a random order, some from inside
    // their own answer. The head photos, whose manager lives on, must all be
    // answered: the good ones saved and announced.
    void downloadsCutOffAndTornDownManyTimesOver()
    {
        auto *random = QRandomGenerator::global();
        ZKHpManager *photos = ZKHpManager::headPhotoInstance();
        QSignalSpy announced(photos, &ZKHpManager::updateImg);
        QStringList goodPhotos;
        const int rounds = 24;
        for (int round = 0; round < rounds; ++round) {
            const QString tag = QStringLiteral("r%1").arg(round);
            const QStringList addresses = roundAddresses(m_http, tag, 20);

            auto *pool = new ZKGameIconPool;
            pool->add(addresses.mid(0, 12));
            auto *list = new ZKLoadImgFromUrl(nullptr, false);
            list->setImgList(addresses.mid(4, 8));
            // A second batch replaces the first while it runs.
            list->setImgList(addresses.mid(10, 6));
            // A loader that deletes itself from inside its answer, as the
            // friends window and the message centre do.
            auto *selfDeleting = new ZKLoadImgFromUrl(nullptr, false);
            QObject::connect(selfDeleting, &ZKLoadImgFromUrl::signalFinished, selfDeleting,
                             [selfDeleting] { selfDeleting->deleteLater(); });
            selfDeleting->setImgList(addresses.mid(0, 3));
            auto *centre = new ZKPushMsgWidget(nullptr);
            centre->slotRecMsgboxMessage(noticeWithPicture(addresses.at(round % addresses.size())));
            const QStringList photoRound = {addresses.at(0), addresses.at(3), addresses.at(6)};
            photos->startDownload(photoRound);
            goodPhotos << addresses.at(0);

            QTest::qWait(int(random->bounded(250)));
            QList<QObject *> owners = {pool, list, centre};
            std::shuffle(owners.begin(), owners.end(), *random);
            for (QObject *owner : owners) {
                if (random->bounded(2))
                    delete owner;
                else
                    owner->deleteLater();
                QCoreApplication::processEvents();
            }
        }
        // Every request of every round was answered or cut off by now, and
        // the self-deleting loaders have gone once their answers came.
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QNetworkReply *>().isEmpty(), 20000);
        auto missing = [&] {
            QStringList saved;
            for (const QList<QVariant> &args : std::as_const(announced))
                saved << args.at(0).toString();
            QStringList out;
            for (const QString &good : std::as_const(goodPhotos)) {
                if (!saved.contains(good))
                    out << good;
            }
            return out;
        };
        // A photo that failed (cut off on a busy machine) is asked for
        // again, as the friends window does with every photo still missing.
        for (int again = 0; again < 10 && !missing().isEmpty(); ++again) {
            photos->startDownload(missing());
            QTest::qWaitFor([&] { return missing().isEmpty(); }, 3000);
        }
        QVERIFY2(missing().isEmpty(), qPrintable(missing().join(QLatin1Char(' '))));
        QVERIFY(m_http.requestCount(QUrl(goodPhotos.last()).path()) >= 1);
    }

    // The program quits while its managers are still starting requests.
    // Every manager must have stopped its thread by the time the program's
    // statics go; one that starts a connection later finds Qt's socket
    // machinery destroyed and crashes.
    void quittingWhileDownloadsRunEndsCleanly()
    {
        lvtest::HeldPort refusing;
        m_http.putFile(QStringLiteral("q/x.png"), lvtest::pngBytes(8, 8));
        const int runs = 12;
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LV_QUIT_AFTER_MS"), QString::number(200 + 40 * run));
#if defined(__SANITIZE_THREAD__)
            // What races in the child once it quits lies between Qt's network
            // threads and Qt's own teardown, none of it instrumented: nothing
            // ThreadSanitizer can order. The child's check is the threads it
            // leaves; AddressSanitizer watches its memory.
            env.insert(QStringLiteral("TSAN_OPTIONS"),
                       env.value(QStringLiteral("TSAN_OPTIONS")) + QStringLiteral(":report_bugs=0"));
#endif
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(QuitArgument), m_http.url(QString()),
                         QStringLiteral("http://127.0.0.1:%1").arg(refusing.port())});
            QVERIFY(child.waitForStarted(10000));
            QVERIFY2(child.waitForFinished(60000), "the child did not end");
            const QString err = QString::fromUtf8(child.readAllStandardError());
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     qPrintable(QStringLiteral("run %1: status %2, code %3\n%4")
                                    .arg(run)
                                    .arg(int(child.exitStatus()))
                                    .arg(child.exitCode())
                                    .arg(err.right(4000))));
            QVERIFY2(!err.contains(QLatin1String("Sanitizer")), qPrintable(err.right(4000)));
        }
    }
};

int main(int argc, char **argv)
{
    LvTestEnv env;
    if (argc == 4 && qstrcmp(argv[1], QuitArgument) == 0) {
        int childArgc = 1;
        return quitDuringDownloads(childArgc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TestDownloadTeardown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloadteardown.moc"
