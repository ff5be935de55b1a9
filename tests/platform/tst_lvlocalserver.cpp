#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "lvlocalflood.h"
#include "lvlocalserver.h"
#include "procstatus.h"

using lv::LocalServer;

namespace {

// Sends one message as our senders do: connect, write, close.
bool sendOne(const QString &path, const QByteArray &message)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(message);
    socket.flush();
    socket.disconnectFromServer();
    return true;
}

// A Unix socket bound at `path`; listening with `backlog` when it is 0 or
// more, else closed at once, leaving the file of a program that ended.
int rawSocketAt(const QString &path, int backlog)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    if (backlog < 0) {
        ::close(fd);
        return 0;
    }
    return ::listen(fd, backlog) == 0 ? fd : -1;
}

int openDescriptors()
{
    return int(lvtest::openFileTargets(0).size());
}

} // namespace

class TestLvLocalServer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

private Q_SLOTS:
    // Silent connections beyond the budget push the oldest out, so that the
    // server holds a bounded number of descriptors and a real message
    // still gets through.
    void oldestWaitingConnectionsAreDropped()
    {
        LocalServer server(LocalServer::OneMessage);
        QSignalSpy messages(&server, &LocalServer::messageReceived);
        QSignalSpy dropped(&server, &LocalServer::connectionDropped);
        QVERIFY(server.listen(path("flood")));
        const int before = openDescriptors();
        const int extra = 5;
        lvtest::LocalFlood flood;
        QCOMPARE(flood.run(server.fullServerName(), LocalServer::MaxConnections + extra, 200),
                 LocalServer::MaxConnections + extra);
        QTRY_COMPARE(dropped.size(), extra);
        QCOMPARE(server.connectionCount(), LocalServer::MaxConnections);
        QList<int> oldest;
        for (int i = 0; i < extra; ++i)
            oldest << i;
        QTRY_COMPARE(flood.closedByServer(), oldest);
        for (const QList<QVariant> &drop : dropped)
            QCOMPARE(drop.at(0).toString(), QStringLiteral("too many waiting"));
        // The flood's own ends and the server's: never more than the budget.
        QVERIFY2(openDescriptors() - before <= flood.held() + LocalServer::MaxConnections,
                 qPrintable(QString::number(openDescriptors() - before)));

        QVERIFY(sendOne(server.fullServerName(), "hideall:false"));
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toByteArray(), QByteArray("hideall:false"));
        // The server itself is still whole.
        QVERIFY(server.isListening());
        QVERIFY(QFileInfo::exists(server.fullServerName()));
    }

    // What one connection may send.
    void messageBudget_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("received");
        QTest::newRow("empty: the server was only checked") << LocalServer::MaxMessageBytes << 0 << true;
        QTest::newRow("at the default limit") << LocalServer::MaxMessageBytes << int(LocalServer::MaxMessageBytes) << true;
        QTest::newRow("one byte over the default") << LocalServer::MaxMessageBytes << int(LocalServer::MaxMessageBytes) + 1
                                                  << false;
        QTest::newRow("at a server's own limit") << qint64(100) << 100 << true;
        QTest::newRow("over a server's own limit") << qint64(100) << 101 << false;
        QTest::newRow("a limit above the budget is the budget")
            << 10 * LocalServer::MaxMessageBytes << int(LocalServer::MaxMessageBytes) + 1 << false;
    }

    void messageBudget()
    {
        QFETCH(qint64, limit);
        QFETCH(int, size);
        QFETCH(bool, received);
        LocalServer server(LocalServer::OneMessage);
        server.setMaxMessageBytes(limit);
        QSignalSpy messages(&server, &LocalServer::messageReceived);
        QSignalSpy dropped(&server, &LocalServer::connectionDropped);
        QVERIFY(server.listen(path("budget")));
        QVERIFY(sendOne(server.fullServerName(), QByteArray(size, 'x')));
        QTRY_COMPARE(messages.size() + dropped.size(), 1);
        QCOMPARE(messages.size(), received ? 1 : 0);
        if (received)
            QCOMPARE(messages.at(0).at(0).toByteArray().size(), size);
        else
            QCOMPARE(dropped.at(0).at(0).toString(), QStringLiteral("too long"));
        QCOMPARE(server.connectionCount(), 0);
    }

    // A connection that stays open without closing: what it sent is its
    // message once the silent wait is over.
    void silentConnectionIsTakenAsWhole()
    {
        LocalServer server(LocalServer::OneMessage);
        QSignalSpy messages(&server, &LocalServer::messageReceived);
        QVERIFY(server.listen(path("silent")));
        QLocalSocket lingering;
        lingering.connectToServer(server.fullServerName());
        QVERIFY(lingering.waitForConnected(5000));
        lingering.write("token:abc");
        lingering.flush();
        QTRY_VERIFY_WITH_TIMEOUT(lingering.state() == QLocalSocket::UnconnectedState,
                                 LocalServer::SilentWaitMs + 5000);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toByteArray(), QByteArray("token:abc"));
    }

    // Silence counts from the last byte, so a slow sender's message is taken
    // whole; a sender that never falls silent is cut at the time limit and
    // what it sent is no message (a half "token:" must not become a token).
    void messageEndsAtSilenceFromTheLastByte_data()
    {
        QTest::addColumn<int>("everyMs");
        QTest::addColumn<QByteArray>("pieces"); // written one per step, '|' between
        QTest::addColumn<QByteArray>("message"); // empty: dropped as too slow
        QTest::newRow("pieces 2 s apart, then silence") << 2000 << QByteArray("token:|abc|def") << QByteArray("token:abcdef");
        QByteArray drip;
        const int bytes = LocalServer::MaxMessageMs / 50 + 40;
        for (int i = 0; i < bytes; ++i)
            drip += i == 0 ? "t" : "|" + QByteArray(1, "token:0123456789"[i % 16]);
        QTest::newRow("a byte every 50 ms") << 50 << drip << QByteArray();
    }

    void messageEndsAtSilenceFromTheLastByte()
    {
        QFETCH(int, everyMs);
        QFETCH(QByteArray, pieces);
        QFETCH(QByteArray, message);
        LocalServer server(LocalServer::OneMessage);
        QSignalSpy messages(&server, &LocalServer::messageReceived);
        QSignalSpy dropped(&server, &LocalServer::connectionDropped);
        QVERIFY(server.listen(path("slow")));
        QLocalSocket sender;
        sender.connectToServer(server.fullServerName());
        QVERIFY(sender.waitForConnected(5000));
        QList<QByteArray> left = pieces.split('|');
        QTimer step;
        step.setInterval(everyMs);
        connect(&step, &QTimer::timeout, this, [&] {
            if (left.isEmpty() || sender.state() != QLocalSocket::ConnectedState) {
                step.stop();
                return;
            }
            sender.write(left.takeFirst());
            sender.flush();
        });
        sender.write(left.takeFirst());
        sender.flush();
        step.start();
        // The server ends the connection either way; the sender never closes.
        QTRY_VERIFY_WITH_TIMEOUT(messages.size() + dropped.size() == 1,
                                 LocalServer::MaxMessageMs + LocalServer::SilentWaitMs + 5000);
        if (message.isEmpty()) {
            QCOMPARE(messages.size(), 0);
            QCOMPARE(dropped.at(0).at(0).toString(), QStringLiteral("too slow"));
            QVERIFY(!left.isEmpty());
        } else {
            QCOMPARE(dropped.size(), 0);
            QCOMPARE(messages.at(0).at(0).toByteArray(), message);
        }
        QTRY_COMPARE(sender.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(server.connectionCount(), 0);
    }

    // A flood of drops is logged as its first drop and, once it is over,
    // one count of the rest; the next burst starts over.
    void dropsOfABurstAreOneLineAndACount()
    {
        QStringList firsts;
        QList<int> counts;
        lv::DropTally tally([&](const QString &reason) { firsts << reason; }, [&](int count) { counts << count; });
        tally.add(QStringLiteral("too slow"));
        for (int i = 0; i < 999; ++i)
            tally.add(QStringLiteral("too many waiting"));
        QCOMPARE(firsts, QStringList { QStringLiteral("too slow") });
        QVERIFY(counts.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(counts, QList<int> { 999 }, lv::DropTally::QuietMs + 5000);
        for (int i = 0; i < 3; ++i)
            tally.add(QStringLiteral("too long"));
        QCOMPARE(firsts, (QStringList { QStringLiteral("too slow"), QStringLiteral("too long") }));
        QTRY_COMPARE_WITH_TIMEOUT(counts, (QList<int> { 999, 2 }), lv::DropTally::QuietMs + 5000);
    }

    // Stream mode: a connection that said something whole is the owner's and
    // stays however many come after it; the silent ones go.
    void adoptedConnectionOutlastsAFlood()
    {
        LocalServer server(LocalServer::Stream);
        QList<QLocalSocket *> ready;
        connect(&server, &LocalServer::connectionReady, this, [&](QLocalSocket *s) { ready << s; });
        QVERIFY(server.listen(path("stream")));
        QLocalSocket engine;
        engine.connectToServer(server.fullServerName());
        QVERIFY(engine.waitForConnected(5000));
        QTRY_COMPARE(ready.size(), 1);
        server.adopt(ready.first());
        lvtest::LocalFlood flood;
        QCOMPARE(flood.run(server.fullServerName(), 2 * LocalServer::MaxConnections, 200),
                 2 * LocalServer::MaxConnections);
        QTRY_COMPARE(flood.closedByServer().size(), LocalServer::MaxConnections + 1);
        QCOMPARE(server.connectionCount(), LocalServer::MaxConnections);
        // Silent ones are dropped after the wait; the adopted one stays.
        QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 1, LocalServer::SilentWaitMs + 5000);
        QCOMPARE(engine.state(), QLocalSocket::ConnectedState);
        ready.first()->write("answer");
        ready.first()->flush();
        QVERIFY(engine.waitForReadyRead(5000));
        QCOMPARE(engine.readAll(), QByteArray("answer"));
    }

    // A socket file already at the path: a server that answers, or one too
    // busy to, keeps it (listening would steal its path); the file of a
    // program that ended is removed and listened at.
    void socketAlreadyAtThePath_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("listens");
        QTest::newRow("one of ours, serving") << "ours" << false;
        QTest::newRow("another program's, never accepting") << "raw" << false;
        QTest::newRow("a server whose queue is full") << "full" << false;
        QTest::newRow("left by a program that ended") << "ended" << true;
    }

    void socketAlreadyAtThePath()
    {
        QFETCH(QString, holder);
        QFETCH(bool, listens);
        const QString at = path("held");
        QFile::remove(at);
        LocalServer first(LocalServer::OneMessage);
        QSignalSpy firstMessages(&first, &LocalServer::messageReceived);
        int raw = -1;
        QList<QLocalSocket *> queued;
        if (holder == QLatin1String("ours")) {
            QVERIFY(first.listen(at));
        } else if (holder == QLatin1String("ended")) {
            QCOMPARE(rawSocketAt(at, -1), 0);
        } else {
            raw = rawSocketAt(at, 0);
            QVERIFY(raw >= 0);
            // A backlog of 0 takes one connection waiting; the next is refused
            // for now, as by a server that does not get round to accepting.
            while (holder == QLatin1String("full") && queued.size() < 2) {
                queued.append(new QLocalSocket(this));
                queued.last()->connectToServer(at);
                queued.last()->waitForConnected(100);
            }
        }
        QVERIFY(QFileInfo::exists(at));

        LocalServer second(LocalServer::OneMessage);
        QSignalSpy secondMessages(&second, &LocalServer::messageReceived);
        QCOMPARE(second.listen(at), listens);
        QCOMPARE(second.wasInUse(), !listens);
        if (listens) {
            QVERIFY(sendOne(at, "to the new one"));
            QTRY_COMPARE(secondMessages.size(), 1);
        } else {
            QVERIFY(second.errorString().contains(QLatin1String("in use")));
            QVERIFY(QFileInfo::exists(at));
        }
        if (holder == QLatin1String("ours")) {
            // The live one still has its path.
            QVERIFY(sendOne(at, "to the first"));
            QTRY_VERIFY(firstMessages.contains(QVariantList{QByteArray("to the first")}));
        }
        qDeleteAll(queued);
        if (raw >= 0)
            ::close(raw);
        QFile::remove(at);
    }

    // An accept that fails for want of descriptors makes Qt close the server
    // and remove its socket; ours listens again at the same path as soon as
    // it can, and messages get through again.
    void listensAgainAfterAcceptFailed()
    {
        LocalServer server(LocalServer::OneMessage);
        QSignalSpy messages(&server, &LocalServer::messageReceived);
        QSignalSpy again(&server, &LocalServer::listeningAgain);
        const QString at = path("exhausted");
        QVERIFY(server.listen(at));

        // Connections wait in the server's backlog while nothing is served;
        // then no descriptor is left for the server to take them.
        lvtest::LocalFlood flood;
        QCOMPARE(flood.run(at, 10, 0, false), 10);
        rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
        // Room for the event loop's poll, every place of it taken.
        rlimit tight = old;
        tight.rlim_cur = rlim_t(openDescriptors() + 64);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        QList<int> filler;
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
            filler << fd;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The local server at .* stopped")));
        // The listening descriptor Qt gives back may be all it takes.
        QTest::qWaitFor([&] { return again.size() == 1; }, 5000);
        for (int fd : std::as_const(filler))
            ::close(fd);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &old), 0);
        flood.stop();
        QTRY_COMPARE(again.size(), 1);
        QVERIFY(server.isListening());
        QVERIFY(QFileInfo::exists(at));
        QCOMPARE(server.fullServerName(), at);
        QVERIFY(sendOne(at, "pid:1"));
        QTRY_COMPARE(messages.size(), 1);
    }
};

QTEST_MAIN(TestLvLocalServer)
#include "tst_lvlocalserver.moc"
