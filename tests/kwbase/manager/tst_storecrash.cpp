/*
 * Checks that a message store survives its writer being killed in the middle of its work. The
 * program starts itself a second time with "--writer"; that child stores messages without end and
 * prints the number of each one once it is stored. The parent reads these numbers, kills the child
 * when enough have come, then checks the database file and loads it itself. The user name is all
 * the two processes agree on, and it differs for each data row.
 */
#include <csignal>

#include <QProcess>
#include <QTest>

#include "lvtestenv.h"
#include "storetesthelpers.h"
#include "zkmessagemanager.h"

using namespace storetest;

namespace {

// The child: stores received messages until it is killed, telling its parent
// how many it has stored so far.
int runWriter(const QString &user)
{
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    mm->loadMessageSqlite(user);
    QTextStream out(stdout);
    for (int i = 1;; ++i) {
        // The senders are peer0 to peer6 in turn; the parent adds up the same seven, so both loops
        // must change together.
        ZKMessage m = received(QStringLiteral("peer%1").arg(i % 7), user, QStringLiteral("crash text %1").arg(i));
        m.filenames = {{"p.png", ""}};
        mm->setMessageStazan(m, -1);
        out << i << '\n';
        // Without the flush the numbers would wait in the stream's buffer and the parent would see
        // them late.
        out.flush();
    }
}

} // namespace

class TestStoreCrash : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;

private slots:
    void killedWriterLeavesAWholeStore_data()
    {
        QTest::addColumn<int>("killAfter");
        QTest::newRow("early") << 5;
        QTest::newRow("later") << 400;
    }
    void killedWriterLeavesAWholeStore()
    {
        QFETCH(int, killAfter);
        const QString user = QStringLiteral("crash%1").arg(killAfter);
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), user});
        QVERIFY(writer.waitForStarted());
        int stored = 0;
        while (stored < killAfter) {
            if (!writer.canReadLine() && !writer.waitForReadyRead(60000))
                QFAIL("the writer stopped reporting");
            // Takes all lines that are ready and keeps the last number, so `stored` may end above
            // killAfter.
            while (writer.canReadLine())
                stored = writer.readLine().trimmed().toInt();
        }
        ::kill(pid_t(writer.processId()), SIGKILL);
        // The child must be gone before its database is opened here.
        QVERIFY(writer.waitForFinished());

        const QString file = storeFile(user);
        QCOMPARE(sqlite(file, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        mm->clear(true);
        mm->loadMessageSqlite(user);
        int loaded = 0;
        QList<ZKMessage> list;
        for (int p = 0; p < 7; ++p) {
            mm->getMessageOfUser(QStringLiteral("peer%1").arg(p), list);
            loaded += int(list.size());
        }
        // Every message the writer reported as stored survived the kill.
        QVERIFY2(loaded >= stored, qPrintable(QStringLiteral("%1 loaded, %2 stored").arg(loaded).arg(stored)));
        // And the next id lies above all of them.
        QVERIFY(mm->produceMessageId() > loaded);
    }
};

int main(int argc, char **argv)
{
    // Tested before QTest sees the arguments, as it does not know this option.
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestStoreCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storecrash.moc"
