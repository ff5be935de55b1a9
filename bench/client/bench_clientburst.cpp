// The real client program (build/bin/lorvanet) on an X display, logged in as
// "demo" through a local Prosody, under two bursts of chat messages sent by
// foreign XMPP peers (gloox):
//  - 1,000 messages from one friend;
//  - 10 messages from each of 100 friends, one after the other in turn.
// Each burst meets a freshly started client. For each it prints the time
// until the client's store holds every message, the messages lost, the
// longest time the friends window did not answer an X _NET_WM_PING (sent
// every 20 ms: the window answers from its event loop, so this is how long
// the GUI thread was busy), the time from the burst's start until the window
// answers normally again (the end of the last answer slower than 50 ms, or
// than the idle client's slowest where that is slower: a window still
// working off a backlog), and the resident memory before and after.
// Goals: stored within 2 s with none lost; longest unanswered under 100 ms;
// normal again within 0.5 s; memory growth under 40 MB.
// Without a display it runs itself under xvfb-run. Prints numbers; no pass
// or fail.
//
//   bench_clientburst [--runs N] [--bin FOLDER]
// --bin runs the lorvanet and lvloginrecord of another build (LD_LIBRARY_PATH
// then names its libraries); BENCH_CLIENTBURST_PINGS=1 prints every ping.
#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include "clientbench.h"
#include "procstatus.h"
#include "xmpppeer.h"

namespace {

using namespace clientbench;

constexpr int Friends = 100;
constexpr int PerFriend = 10;
constexpr int OneFriendBurst = 1000;
// An answer within this counts as normal: a window nobody would call slow.
constexpr int NormalAnswerMs = 50;
// Before a burst: the client settles (cards, head photos), then the idle
// answers give the normal answer time.
constexpr int SettleMs = 4000;
constexpr int IdleMs = 2000;
// After the last message is stored, pings go on this long.
constexpr int AfterMs = 3000;
constexpr int StoreTimeoutMs = 60000;

QString friendName(int i) { return QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')); }

// Rows of the client's store whose text starts with `tag`, read by the
// sqlite3 program.
int storedRows(const QString &db, const QString &tag)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
            {db, QStringLiteral("select count(*) from message where msgbody like '%1 %'").arg(tag)});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().trimmed().toInt();
}

struct Result
{
    bool ok = false;
    QString error;
    double storedMs = -1;
    int stored = 0;
    int sent = 0;
    double longestMs = 0;
    double normalAgainMs = 0;
    double idleLongestMs = 0;
    qint64 rssBeforeKb = 0;
    qint64 rssAfterKb = 0;
    QStringList pings;
};

Result burst(const ProsodyFixture &server, const QString &bin, std::vector<std::unique_ptr<XmppPeer>> &peers,
             const QString &tag, int count, int senders)
{
    Result r;
    ClientRun client(server, bin);
    if (!client.error().isEmpty()) {
        r.error = client.error();
        return r;
    }
    client.idle(SettleMs);
    // Found once the client has settled: the login window carries the same
    // title until the friends window shows.
    if (!client.findFriendsWindow()) {
        r.error = QStringLiteral("no friends window on the display");
        return r;
    }
    r.rssBeforeKb = lvtest::residentKb(client.pid());
    PingProbe probe(client.window());
    const Clock::time_point idleStart = Clock::now();
    client.idle(IdleMs);
    if (!probe.ok()) {
        r.error = QStringLiteral("no X connection for the pings");
        return r;
    }
    Clock::time_point idleLast;
    probe.measure(idleStart, Clock::now(), 1e9, &r.idleLongestMs, &idleLast);

    // The texts are made first: the peers' work is not the client's.
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        texts << QStringLiteral("<message to='%1' type='chat'><body>%2 %3 %4</body>"
                                "<custom_msg xmlns='jabber:msgcustom'><nick>%5</nick>"
                                "<format>%2 %3 %4</format><font family='Noto Sans' size='10' color='#000000'/>"
                                "</custom_msg></message>")
                     .arg(server.jid(Account), tag)
                     .arg(i % senders)
                     .arg(i / senders)
                     .arg(friendName(i % senders));
    }
    const QString db = client.store();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
        peers[size_t(i % senders)]->sendXml(texts.at(i));
    r.sent = count;
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < StoreTimeoutMs) {
        r.stored = storedRows(db, tag);
        if (r.stored >= count)
            break;
        client.idle(50);
    }
    const Clock::time_point stored = Clock::now();
    if (r.stored >= count)
        r.storedMs = msBetween(start, stored);
    client.idle(AfterMs);
    const Clock::time_point end = Clock::now();
    probe.stop();
    r.rssAfterKb = lvtest::residentKb(client.pid());
    r.stored = storedRows(db, tag);
    Clock::time_point lastSlow;
    probe.measure(start, end, std::max<double>(NormalAnswerMs, r.idleLongestMs), &r.longestMs, &lastSlow);
    r.normalAgainMs = msBetween(start, lastSlow);
    if (qEnvironmentVariableIsSet("BENCH_CLIENTBURST_PINGS"))
        r.pings = probe.dump(start);
    r.ok = true;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    clientbench::ensureDisplay(argc, argv);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    const int runs = std::max(1, option(arguments, QStringLiteral("--runs"), QStringLiteral("1")).toInt());
    const QString bin = programFolder(arguments, out);
    if (bin.isEmpty())
        return 1;

    ProsodyFixture server;
    QList<QPair<QString, Card>> friends;
    for (int i = 0; i < Friends; ++i)
        friends.append({friendName(i), {{QStringLiteral("username"), friendName(i)},
                                        {QStringLiteral("nick_name"), QStringLiteral("好友%1").arg(i)},
                                        {QStringLiteral("signature"), QStringLiteral("今天也要开心 %1").arg(i)}}});
    addAccountAndFriends(server, friends);
    if (!server.start()) {
        out << "could not start the XMPP server: " << server.errorString() << "\n";
        return 1;
    }
    std::vector<std::unique_ptr<XmppPeer>> peers;
    for (int i = 0; i < Friends; ++i) {
        peers.push_back(std::make_unique<XmppPeer>(server, friendName(i), Pass));
        if (!peers.back()->login()) {
            out << "friend " << i << " did not log in\n";
            return 1;
        }
    }

    const auto report = [&](const QString &what, const Result &r) {
        if (!r.ok) {
            out << what << ": " << r.error << "\n";
            out.flush();
            return;
        }
        out << what << ":\n"
            << "  stored: " << r.stored << " of " << r.sent << " in "
            << (r.storedMs < 0 ? QStringLiteral("(not all within %1 s)").arg(StoreTimeoutMs / 1000)
                               : QString::number(qRound(r.storedMs)) + QStringLiteral(" ms"))
            << ", " << (r.sent - r.stored) << " lost (goal 2000 ms, none lost)\n"
            << "  longest unanswered X ping " << qRound(r.longestMs) << " ms (goal < 100), answers normally "
            << qRound(r.normalAgainMs) << " ms after the burst began (goal < 500; idle slowest answer "
            << qRound(r.idleLongestMs) << " ms)\n"
            << "  resident memory " << r.rssBeforeKb / 1024 << " -> " << r.rssAfterKb / 1024 << " MB (growth "
            << (r.rssAfterKb - r.rssBeforeKb) / 1024 << " MB, goal < 40)\n";
        for (const QString &line : r.pings)
            out << "    ping " << line << "\n";
        out.flush();
    };
    for (int run = 1; run <= runs; ++run) {
        if (runs > 1)
            out << "run " << run << " of " << runs << "\n";
        report(QStringLiteral("1,000 messages from one friend"),
               burst(server, bin, peers, QStringLiteral("one%1").arg(run), OneFriendBurst, 1));
        report(QStringLiteral("10 messages from each of 100 friends"),
               burst(server, bin, peers, QStringLiteral("many%1").arg(run), Friends * PerFriend, Friends));
    }
    peers.clear();
    return 0;
}
