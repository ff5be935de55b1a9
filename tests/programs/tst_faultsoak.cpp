#include <algorithm>
#include <memory>

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include "chatpeer.h"
#include "clientdriver.h"
#include "faultproxy.h"

// The real client and a friend write to each other without pause while the
// server is killed and started again, and while the connection between
// client and server is cut or stalled by a relay in between. Afterwards
// every message either side sent is stored exactly once on the other side,
// every message the client sent is confirmed (after a resend where it was
// marked as failed), the presence the user chose is back after each
// reconnect, and the client's memory and open files stay level.
//
// LORVANET_SOAK_CYCLES sets how many server kills and how many connection
// faults (10 each when unset); ctest's limit for the test follows it.
using namespace faults;

namespace {

const int ReconnectWaitMs = 60000;
// The friend writes this often, the user about half as often.
const int PeerEveryMs = 250;
const int TypeEveryMs = 600;
// The friend sends again what is not confirmed after this long, as the
// client's watchdog marks it after 4 s.
const int MarkWaitMs = 4500;
// Cycles before memory is compared: the first reconnects fill caches.
const int WarmupCycles = 3;
// Long enough for the last resends and their receipts.
const int SettleMs = 120000;
// Memory the messages of one cycle take in the views and the history,
// with room for the allocator's whims; a leak per reconnect (a connection,
// a TLS context, a window) is more.
const qint64 MaxGrowthKbPerCycle = 300;
// The presence the user chooses (the fourth entry of the menu).
const QString Busy = QStringLiteral("忙碌");

int cyclesFromEnvironment()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("LORVANET_SOAK_CYCLES", &ok);
    return ok && n > 0 ? n : 10;
}

} // namespace

class TestFaultSoak : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;
    std::unique_ptr<lvtest::FaultProxy> m_proxy;
    std::unique_ptr<ChatPeer> m_peer;
    int m_typed = 0;

    // Keeps both sides writing for `ms`: the friend every PeerEveryMs, the
    // user into the chat window every TypeEveryMs.
    void converse(Client &client, const QString &window, int ms)
    {
        QElapsedTimer t;
        t.start();
        qint64 nextPeer = 0;
        qint64 nextType = TypeEveryMs / 2;
        while (t.elapsed() < ms) {
            m_peer->poll();
            if (t.elapsed() >= nextPeer) {
                if (m_peer->xmpp().isConnected())
                    m_peer->send(QStringLiteral("p%1").arg(m_peer->sent().size() + 1));
                m_peer->resendUnconfirmed(MarkWaitMs);
                nextPeer += PeerEveryMs;
            }
            if (t.elapsed() >= nextType) {
                // The number twice: a key the loaded X server or a focus
                // change lost shows as a body of the wrong form.
                ++m_typed;
                const QString body = QStringLiteral("c%1-%1").arg(m_typed);
                typeAndSend(window, body);
                nextType = t.elapsed() + TypeEveryMs;
            }
            QTest::qWait(20);
            if (!client.running())
                return;
        }
    }

    // What the client logged about its connection (not its messages), and
    // what the relay saw: for a reconnect that did not come.
    QString connectionLog(Client &client)
    {
        static const QRegularExpression messageLine(
            QStringLiteral("^(message|sent|failed|confirmed|resent|resend confirmed): |acknowledgement answered"));
        QStringList lines;
        for (const QString &line : client.lines()) {
            if (!messageLine.match(line).hasMatch())
                lines << line;
        }
        QStringList server;
        for (const QString &line : m_server.log().split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String("warn")) || line.contains(QLatin1String("error")))
                server << line;
        }
        return lines.join(QLatin1Char('\n')).right(6000)
            + QStringLiteral("\nrelay: %1 accepted, %2 open\nserver:\n").arg(m_proxy->accepted()).arg(m_proxy->connections())
            + server.join(QLatin1Char('\n')).right(3000) + QStringLiteral("\nclient threads:\n")
            + clientThreads(client.pid());
    }

    // Where each thread of the client is (state and kernel wait), and their
    // stacks where gdb is at hand: a client that hangs says where.
    static QString clientThreads(qint64 pid)
    {
        QStringList out;
        const QString task = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            auto read = [&](const char *name) {
                QFile f(task + QLatin1Char('/') + tid + QLatin1Char('/') + QLatin1String(name));
                return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
            };
            const QString stat = read("stat");
            const int close = int(stat.lastIndexOf(QLatin1Char(')')));
            out << QStringLiteral("%1 %2 %3 %4").arg(tid, read("comm"), stat.mid(close + 2, 1), read("wchan"));
        }
        if (!QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty()) {
            QProcess gdb;
            gdb.start(QStringLiteral("gdb"), {"-p", QString::number(pid), "-batch", "-nx", "-ex", "thread apply all bt 25"});
            if (gdb.waitForFinished(60000)) {
                QStringList frames;
                for (const QString &line : QString::fromUtf8(gdb.readAllStandardOutput()).split(QLatin1Char('\n'))) {
                    if (line.startsWith(QLatin1String("Thread ")) || line.startsWith(QLatin1Char('#')))
                        frames << line.left(160);
                }
                out << frames.join(QLatin1Char('\n')).left(12000);
            } else {
                gdb.kill();
                gdb.waitForFinished();
            }
        }
        return out.join(QLatin1Char('\n'));
    }

    // The bodies the friend took under more than one id, and what the client
    // logged about those ids: typed twice, or sent again as a new message.
    QString doubledReport(Client &client, const QHash<QString, int> &idsPerBody)
    {
        QHash<QString, QStringList> ids;
        for (auto it = m_peer->taken().cbegin(); it != m_peer->taken().cend(); ++it) {
            if (idsPerBody.value(it.value()) > 1)
                ids[it.value()] << it.key();
        }
        QStringList out;
        for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
            out << QStringLiteral("\"%1\" as %2").arg(it.key(), it.value().join(QLatin1Char(' ')));
            static const QRegularExpression idAtEnd(QStringLiteral("(\\d+)$"));
            for (const QString &line : client.lines()) {
                const QRegularExpressionMatch m = idAtEnd.match(line);
                if (m.hasMatch() && it.value().contains(m.captured(1)))
                    out << QStringLiteral("  ") + line;
            }
        }
        return out.join(QLatin1Char('\n')).left(8000);
    }

    // Follows resend links until no message of the client is marked.
    void resendMarked(Client &client, const QString &window)
    {
        for (int round = 0; round < 50; ++round) {
            QTest::qWait(200);
            const SentLog log = SentLog::read(client.lines());
            if (log.marked.isEmpty())
                return;
            followResendLinks(window, int(log.marked.size()));
            m_peer->poll();
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = startServer(m_server);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        m_proxy = std::make_unique<lvtest::FaultProxy>(quint16(m_server.port()));
        QVERIFY(m_proxy->port() != 0);
    }

    void cleanupTestCase()
    {
        m_peer.reset();
        m_proxy.reset();
        m_server.stop();
    }

    void nothingLostThroughServerKillsAndBrokenConnections()
    {
        const int cycles = cyclesFromEnvironment();
        Home home;
        QVERIFY(prepareHome(home, m_server, m_proxy->port()));
        // The connection's own lines (each attempt, its stages, how it
        // ended) go with the user's, for a reconnect that does not come.
        QProcessEnvironment logging;
        logging.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("lorvanet.ui.info=true;lorvanet.ui.debug=true;"
                                      "lorvanet.xmpp.info=true;lorvanet.xmpp.debug=true"));
        Client client(home, logging);
        QTRY_VERIFY2_WITH_TIMEOUT(client.count(friendsLine()) == 1, qPrintable(client.log()), LoginWaitMs);
        // The user chooses "busy" from the presence menu of the friends window.
        QVERIFY2(choosePresence(client, 4), qPrintable(client.log()));
        m_peer = std::make_unique<ChatPeer>(m_server, Friend, FriendPassword, Account);
        QVERIFY(m_peer->ensureOnline());
        shoot("root", "soak-presence");
        QTRY_VERIFY2_WITH_TIMEOUT((m_peer->poll(), m_peer->clientStatus() == Busy),
                                  qPrintable(m_peer->xmpp().received().filter("presence").join('\n')), 20000);

        m_peer->send(QStringLiteral("p0"));
        QTRY_VERIFY2_WITH_TIMEOUT(!shownIds(client.lines()).isEmpty(), qPrintable(client.log()), 20000);
        const QString window = openChatWindow(client);
        QVERIFY2(!window.isEmpty(), qPrintable(client.log()));

        // The faults, in a random order: half server kills, half broken
        // connections (a cut, or a stall of a few seconds).
        QList<int> faults;
        for (int i = 0; i < cycles; ++i)
            faults << 0 << 1;
        auto *random = QRandomGenerator::global();
        std::shuffle(faults.begin(), faults.end(), *random);

        QList<qint64> memory;
        QList<int> files;
        // What the client had open after the warm-up, to name a descriptor
        // that stays open later.
        QStringList baseTargets;
        int kills = 0, cuts = 0, stalls = 0;
        for (int cycle = 0; cycle < faults.size(); ++cycle) {
            converse(client, window, 500 + random->bounded(1500));
            QVERIFY2(client.running(), qPrintable(client.log()));
            const int logins = client.count(friendsLine());
            bool reconnects = true;
            // Only what the client announces after the fault counts.
            m_peer->forgetClientPresence();
            if (faults.at(cycle) == 0) {
                ++kills;
                m_server.kill();
                converse(client, window, 300 + random->bounded(1200));
                QVERIFY2(m_server.restart(), qPrintable(m_server.errorString()));
                QVERIFY(m_peer->ensureOnline());
            } else if (random->bounded(3) > 0) {
                ++cuts;
                m_proxy->cut();
            } else {
                ++stalls;
                reconnects = false;
                const int ms = 2000 + random->bounded(4000);
                m_proxy->stall(ms);
                converse(client, window, ms);
            }
            if (reconnects) {
                QElapsedTimer back;
                back.start();
                while (client.count(friendsLine()) == logins && back.elapsed() < ReconnectWaitMs)
                    converse(client, window, 500);
                QVERIFY2(client.count(friendsLine()) > logins, qPrintable(connectionLog(client)));
                // The presence the user chose is announced again.
                QTRY_VERIFY2_WITH_TIMEOUT((m_peer->poll(), m_peer->clientAvailable()
                                           && m_peer->clientStatus() == Busy),
                                          qPrintable(QStringLiteral("cycle %1: presence \"%2\"")
                                                         .arg(cycle)
                                                         .arg(m_peer->clientStatus())),
                                          20000);
            }
            // What the watchdog marked meanwhile (a reconnect takes longer
            // than its check) goes out again; later marks wait for later cycles.
            resendMarked(client, window);
            memory << lvtest::residentKb(client.pid());
            // Sockets, pipes and our own files; not what the toolkit opens
            // from the system once it first needs it (a font for a new glyph).
            QStringList open = lvtest::openFileTargets(client.pid());
            open.erase(std::remove_if(open.begin(), open.end(),
                                      [](const QString &t) { return t.startsWith(QLatin1String("/usr/")); }),
                       open.end());
            files << int(open.size());
            if (files.size() == WarmupCycles)
                baseTargets = open;
            else if (files.size() > WarmupCycles && files.last() > files.value(WarmupCycles - 1)) {
                for (const QString &t : std::as_const(baseTargets))
                    open.removeOne(t);
                qInfo().noquote() << QStringLiteral("cycle %1: opened since the warm-up: %2")
                                         .arg(files.size())
                                         .arg(open.join(QLatin1Char(' ')));
            }
            qInfo().noquote() << QStringLiteral("cycle %1 (%2): %3 kB, %4 files")
                                     .arg(cycle + 1)
                                     .arg(faults.at(cycle) == 0 ? "kill" : reconnects ? "cut" : "stall")
                                     .arg(memory.last())
                                     .arg(files.last());
        }
        QVERIFY2(client.running(), qPrintable(client.log()));

        // Quiet: nothing new is written. What is still unconfirmed goes out
        // again, the user following the marked ones, until all is confirmed.
        QElapsedTimer settle;
        settle.start();
        SentLog log;
        while (settle.elapsed() < SettleMs) {
            m_peer->poll();
            m_peer->resendUnconfirmed(MarkWaitMs);
            log = SentLog::read(client.lines());
            if (!log.marked.isEmpty())
                followResendLinks(window, int(log.marked.size()));
            if (m_peer->unconfirmed() == 0 && log.confirmed.size() == QSet<int>(log.sent.cbegin(), log.sent.cend()).size()
                && m_peer->taken().size() >= log.confirmed.size())
                break;
            QTest::qWait(500);
        }
        shoot("root", "soak-end");
        // The friend's messages, as the client's store holds them.
        QHash<QString, int> storedAtClient;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                storedAtClient.clear();
                for (const QString &body : sqlite(storePath(home), QStringLiteral("select msgbody from message "
                                                                                  "where type=1 and msgfrom='lily'")))
                    ++storedAtClient[body];
                return storedAtClient.size() >= m_peer->sent().size();
            }(),
            30000);
        int peerLost = 0, peerDoubled = 0;
        for (const ChatPeer::Out &out : m_peer->sent()) {
            const int n = storedAtClient.value(out.body);
            peerLost += n == 0 ? 1 : 0;
            peerDoubled += n > 1 ? n - 1 : 0;
        }

        // The client's messages, as the friend took them (once per id) and
        // as the client's store holds them (confirmed).
        QHash<qint64, QString> sentRows;
        int unconfirmedRows = 0;
        for (const QString &row : sqlite(storePath(home), QStringLiteral("select id,isread,msgbody from message "
                                                                         "where type=0"))) {
            const QStringList parts = row.split(QLatin1Char('|'));
            sentRows.insert(parts.value(0).toLongLong(), parts.value(2));
            unconfirmedRows += parts.value(1) == QLatin1String("1") ? 0 : 1;
        }
        const QSet<int> sentIds(log.sent.cbegin(), log.sent.cend());
        // A body the user typed went out once, whatever its id; one of
        // another form is not what was typed (keys lost on the way) and is
        // counted apart, as a fault of the typing, not of the client.
        static const QRegularExpression typedBody(QStringLiteral("^c(\\d+)-\\1$"));
        QHash<QString, int> idsPerBody;
        QStringList mistyped;
        for (auto it = m_peer->taken().cbegin(); it != m_peer->taken().cend(); ++it) {
            if (typedBody.match(it.value()).hasMatch())
                ++idsPerBody[it.value()];
            else
                mistyped << QStringLiteral("%1 \"%2\"").arg(it.key(), it.value());
        }
        int clientLost = 0, clientDoubled = 0, clientUnconfirmed = 0, resent = 0, marked = 0, repeats = 0;
        for (int n : m_peer->arrivals())
            repeats += n - 1;
        for (int id : sentIds) {
            const QString key = QString::number(id);
            clientLost += m_peer->taken().contains(key) ? 0 : 1;
            clientUnconfirmed += log.confirmed.contains(id) ? 0 : 1;
            resent += log.resends.value(id) > 0 ? 1 : 0;
            marked += log.marks.value(id) > 0 ? 1 : 0;
            QCOMPARE(sentRows.value(id), m_peer->taken().value(key));
        }
        for (int n : std::as_const(idsPerBody))
            clientDoubled += n > 1 ? n - 1 : 0;

        qInfo().noquote() << QStringLiteral("soak: %1 server kills, %2 cuts, %3 stalls").arg(kills).arg(cuts).arg(stalls);
        qInfo().noquote() << QStringLiteral("client: sent %1, marked failed %2, resent %3, stored at the friend %4 "
                                            "(%5 repeats taken once), confirmed %6, lost %7, doubled %8")
                                 .arg(sentIds.size())
                                 .arg(marked)
                                 .arg(resent)
                                 .arg(m_peer->taken().size())
                                 .arg(repeats)
                                 .arg(log.confirmed.size())
                                 .arg(clientLost)
                                 .arg(clientDoubled);
        qInfo().noquote() << QStringLiteral("client messages not as typed (keys lost on the way): %1 %2")
                                 .arg(mistyped.size())
                                 .arg(mistyped.join(QLatin1Char(' ')));
        qInfo().noquote() << QStringLiteral("friend: sent %1, resent %2 times, stored at the client %3, lost %4, doubled %5")
                                 .arg(m_peer->sent().size())
                                 .arg(m_peer->resent())
                                 .arg(storedAtClient.size())
                                 .arg(peerLost)
                                 .arg(peerDoubled);
        QStringList perCycle;
        for (int i = 0; i < memory.size(); ++i)
            perCycle << QString::number(memory.at(i));
        qInfo().noquote() << "memory per cycle (kB):" << perCycle.join(QLatin1Char(' '));
        // A connection that stopped answering is ended by the client after a
        // while; each one here is a fault of the relay or the server to look into.
        QStringList unanswered;
        for (const QString &line : client.lines()) {
            if (line.contains(QLatin1String("no answer within")))
                unanswered << line;
        }
        qInfo().noquote() << QStringLiteral("connections ended for want of an answer: %1").arg(unanswered.size())
                          << unanswered.join(QLatin1Char('\n'));

        QCOMPARE(peerLost, 0);
        QCOMPARE(peerDoubled, 0);
        QCOMPARE(clientLost, 0);
        QVERIFY2(clientDoubled == 0, qPrintable(doubledReport(client, idsPerBody)));
        QCOMPARE(clientUnconfirmed, 0);
        QCOMPARE(unconfirmedRows, 0);
        QCOMPARE(sentRows.size(), sentIds.size());

        // Memory and open files stay level from cycle to cycle (the messages
        // themselves take a little).
        if (memory.size() <= WarmupCycles)
            return;
        const qint64 baseMemory = memory.value(WarmupCycles - 1);
        const int baseFiles = files.value(WarmupCycles - 1);
        for (int i = WarmupCycles; i < files.size(); ++i)
            QVERIFY2(files.at(i) <= baseFiles, qPrintable(QStringLiteral("cycle %1: %2 files, %3 before")
                                                               .arg(i + 1)
                                                               .arg(files.at(i))
                                                               .arg(baseFiles)));
#ifdef __SANITIZE_ADDRESS__
        // AddressSanitizer holds freed memory back for a while, so resident
        // memory grows on purpose there; its leak checker judges the client.
        qInfo("resident memory not compared under AddressSanitizer");
        return;
#endif
        const qint64 growth = memory.last() - baseMemory;
        const qint64 cyclesMeasured = qMax<qint64>(1, memory.size() - WarmupCycles);
        QVERIFY2(growth / cyclesMeasured <= MaxGrowthKbPerCycle,
                 qPrintable(QStringLiteral("%1 kB more over %2 cycles").arg(growth).arg(cyclesMeasured)));
    }
};

int main(int argc, char **argv)
{
    // The soak is one long test function: a minute per cycle at most, over
    // QtTest's five-minute watchdog.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((2 * cyclesFromEnvironment() + 5) * 60000));
    QCoreApplication app(argc, argv);
    TestFaultSoak test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_faultsoak.moc"
