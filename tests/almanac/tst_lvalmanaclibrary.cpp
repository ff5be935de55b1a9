/*
 * Checks the shared library loader end to end: it loads the library at ALMANAC_LIBRARY_PATH and
 * sends calls through it to a PHP service on this machine. initTestCase has to bring that service
 * up before the other tests, which then each build their own loaders. An answer is an optional
 * string, so a call that cannot be made shows as no value. The last two tests put loaders on
 * several threads, first to compare answers and then to mix loading, calling and dropping.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "lvalmanaclibrary.h"
#include "rpcservice.h"

// The loader that the client's games list and the game window's account
// assistant share, against the real library and the local RPC service.
class TestLvAlmanacLibrary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void refusedFolders_data();
    void refusedFolders();
    void callsReachTheService();
    void unusableCallsGiveNothing_data();
    void unusableCallsGiveNothing();
    void concurrentCallersEachGetTheirOwnAnswer();
    void loadersComingAndGoingOnManyThreads();

private:
    // The loader takes a folder, while the macro names the library file itself, so the file name
    // is cut off here.
    QString libraryFolder() const { return QFileInfo(QStringLiteral(ALMANAC_LIBRARY_PATH)).absolutePath(); }

    RpcService m_service;
    // A member, so that the folder outlives initTestCase: refusedFolders also uses it as a folder
    // that exists but lacks the library.
    QTemporaryDir m_config;
};

void TestLvAlmanacLibrary::initTestCase()
{
    // When a check fails here, Qt Test runs none of the test functions, so they may all rely on a
    // started service.
    QVERIFY2(m_service.start(), "the PHP RPC service did not start");
    QVERIFY(m_service.usePlatformIni(m_config.path()));
}

void TestLvAlmanacLibrary::refusedFolders_data()
{
    QTest::addColumn<QString>("folder");
    // The test makes the library's folder the working directory, so "." does lead to the library
    // and the row passes only if relative paths are refused as such.
    QTest::newRow("relative folder, even when it holds the library") << QStringLiteral(".");
    QTest::newRow("folder without the library") << m_config.path();
}

void TestLvAlmanacLibrary::refusedFolders()
{
    QFETCH(QString, folder);
    // A relative folder would be looked up from the working directory.
    QVERIFY(QDir::setCurrent(libraryFolder()));
    LvAlmanacLibrary library(folder);
    QVERIFY(!library.isLoaded());
    QVERIFY(!library.errorString().isEmpty());
    // A loader that failed to load may still be called; it must answer with no value.
    QVERIFY(!library.call("GetAlmanac", {"1", "t"}).has_value());
}

void TestLvAlmanacLibrary::callsReachTheService()
{
    LvAlmanacLibrary library(libraryFolder());
    QVERIFY2(library.isLoaded(), qPrintable(library.errorString()));
    QCOMPARE(library.filePath(), QStringLiteral(ALMANAC_LIBRARY_PATH));
    // Emptied first, so that an entry found at the end can only come from after this point.
    m_service.clearLog();
    const std::optional<QString> answer = library.call("GetAlmanac", {"10086", "tok"});
    QVERIFY(answer.has_value());
    QJsonParseError error;
    // Only the parse result matters here; the content of the answer is not checked.
    QJsonDocument::fromJson(answer->toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(!m_service.log().isEmpty());
}

void TestLvAlmanacLibrary::unusableCallsGiveNothing_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("args");
    // One row fails by name, the others by argument count; the calls that succeed in these tests
    // pass two arguments.
    QTest::newRow("unknown export") << QByteArray("GetEverything") << QStringList{"1", "t"};
    QTest::newRow("one argument") << QByteArray("GetAlmanac") << QStringList{"1"};
    QTest::newRow("five arguments") << QByteArray("BindAccount") << QStringList{"1", "2", "3", "4", "5"};
}

void TestLvAlmanacLibrary::unusableCallsGiveNothing()
{
    QFETCH(QByteArray, name);
    QFETCH(QStringList, args);
    LvAlmanacLibrary library(libraryFolder());
    QVERIFY(library.isLoaded());
    QVERIFY(!library.call(name.constData(), args).has_value());
}

void TestLvAlmanacLibrary::concurrentCallersEachGetTheirOwnAnswer()
{
    // Two loaders on two threads: without the shared lock one caller could
    // copy the other's answer out of the library's one buffer.
    LvAlmanacLibrary first(libraryFolder());
    LvAlmanacLibrary second(libraryFolder());
    QVERIFY(first.isLoaded() && second.isLoaded());
    QString recent, bad;
    QThread *a = QThread::create([&] {
        for (int i = 0; i < 20; ++i) {
            const QString r = first.call("GetRecentGame", {"10086", "tok"}).value_or(QString());
            // The first answer becomes the reference and a later, different one is kept for the
            // failure message: answers X, X, Y leave both recent and bad at Y.
            if (r.isEmpty() || r != recent) {
                if (!recent.isEmpty())
                    bad = r;
                recent = r;
            }
        }
    });
    QString almanac, badAlmanac;
    QThread *b = QThread::create([&] {
        for (int i = 0; i < 20; ++i) {
            const QString r = second.call("GetAlmanac", {"10086", "tok"}).value_or(QString());
            if (r.isEmpty() || r != almanac) {
                if (!almanac.isEmpty())
                    badAlmanac = r;
                almanac = r;
            }
        }
    });
    a->start();
    b->start();
    // Each thread writes its own strings, and this thread reads them only after both waits, so the
    // strings need no lock.
    QVERIFY(a->wait(120000));
    QVERIFY(b->wait(120000));
    delete a;
    delete b;
    QVERIFY(!recent.isEmpty());
    QVERIFY(!almanac.isEmpty());
    // The two exports must answer differently, or a mix-up between the threads could not be
    // noticed.
    QVERIFY(recent != almanac);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    QVERIFY2(badAlmanac.isEmpty(), qPrintable(badAlmanac));
}

void TestLvAlmanacLibrary::loadersComingAndGoingOnManyThreads()
{
    // As the games lists of several windows do: each load makes its own
    // loader on its own thread and drops it afterwards. One thread dropping
    // its loader must not close the library under another's call.
    QList<QThread *> threads;
    QAtomicInt answered;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([&] {
            for (int i = 0; i < 10; ++i) {
                // Built inside the loop, so each of the 40 rounds loads, calls and drops a loader
                // while other threads may be in a call.
                LvAlmanacLibrary library(libraryFolder());
                if (library.call("GetRecentGame", {"10086", "tok"}).has_value())
                    answered.ref();
            }
        });
    }
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(120000));
        delete thread;
    }
    // 4 threads with 10 rounds each: a single call without an answer makes the count fall short.
    QCOMPARE(answered.loadRelaxed(), 40);
}

QTEST_GUILESS_MAIN(TestLvAlmanacLibrary)
#include "tst_lvalmanaclibrary.moc"
