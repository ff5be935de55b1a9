// The real client on an X display, logging in with a large message store:
// from Return in the login window until the friends window shows, the login
// window is pinged every 20 ms. Prints, per store size, the store's size on
// disk, the time from Return to the friends window and the longest wait for
// an answer of the login window (the goal: under 100 ms with 1,000,000
// messages).
//
//   bench_loginstore [--bin <dir>] [--messages N ...]
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "clientbench.h"
#include "lvxdotool.h"

using namespace clientbench;

namespace {

constexpr int Partners = 300;
// From the start to the login window; a program that has not shown it by
// then hangs.
constexpr int LoginWindowWaitMs = 20000;

// A store of `messages` rows over 300 partners, some 190 bytes each, as the
// client writes them.
bool makeStore(const QString &file, qint64 messages)
{
    QProcess p;
    // Put together without QString::arg: the SQL is full of printf's percent signs.
    const QString partner = QStringLiteral("'friend'||(i%") + QString::number(Partners) + QStringLiteral(")");
    const QString sql =
        QStringLiteral("pragma journal_mode=wal;"
                       "create table message(id int primary key,name varchar, type int, msgfrom varchar, "
                       "msgto varchar, msgbody varchar,msgformat varchar,msgtime varchar,nick varchar,"
                       "fontfamily varchar,fontsize int,fontitalic bool,fontbold bool,filenames varchar,"
                       "isread bool,color varchar);"
                       "create table received_keys(key blob primary key) without rowid;"
                       "begin;with recursive n(i) as (select 1 union all select i+1 from n where i<")
        + QString::number(messages) + QStringLiteral(") insert into message select i,") + partner
        + QStringLiteral(",1,") + partner
        + QStringLiteral(",'demo',printf('message %d, some words of a chat line %.90c',i,'x'),'',"
                         "printf('2026/%02d/%02d %02d:%02d:%02d',1+i/2600000%12,1+i/100000%28,i/3600%24,"
                         "i/60%60,i%60),'nick','SimSun',9,0,0,'',1,'#000000' from n;"
                         "commit;pragma wal_checkpoint(truncate);");
    p.start(QStringLiteral("sqlite3"), {file, sql});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

struct Result
{
    double toFriendsMs = -1;
    double longestMs = -1;
    double handoverMs = -1; // Return to the hand-over to the friends window
    double loadedMs = -1;   // Return to the store checked and loaded
    double longestWhileLoadingMs = -1;
    QStringList slow;       // pings answered after more than 100 ms: "sent after Return: wait"
    QString error;
};

Result loginOnce(const ProsodyFixture &server, const QString &bin, const QString &storeTemplate)
{
    Result r;
    bool copied = false;
    // The password remembered, no automatic login: the player presses Return.
    ClientRun client(
        server, bin,
        [&](const LvUserHome &home) {
            const QString folder = home.filePath(QStringLiteral("data/lorvanet/message/") + Account);
            QDir().mkpath(folder);
            copied = QFile::copy(storeTemplate, folder + QStringLiteral("/msginfo1_60.db"));
        },
        ClientRun::Login::ByReturn);
    if (!client.error().isEmpty()) {
        r.error = client.error();
        return r;
    }
    if (!copied) {
        r.error = QStringLiteral("could not copy the store");
        return r;
    }
    const QByteArray &log = client.log();
    const xcb_window_t login = client.waitForWindow(QByteArrayLiteral("Lorvanet游戏中心"), LoginWindowWaitMs);
    if (!login) {
        r.error = QStringLiteral("no login window:\n") + QString::fromUtf8(log.right(2000));
        return r;
    }
    PingProbe probe(login);
    client.idle(1000);
    if (!probe.ok()) {
        r.error = QStringLiteral("the ping probe did not start");
        return r;
    }
    const Clock::time_point enter = Clock::now();
    lvtest::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(login),
                     QStringLiteral("key"), QStringLiteral("Return")});
    xcb_window_t friends = 0;
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 120000 && client.running()) {
        client.idle(20);
        if (r.loadedMs < 0 && log.contains("store loaded:"))
            r.loadedMs = msBetween(enter, Clock::now());
        if (r.handoverMs < 0 && log.contains("handover:"))
            r.handoverMs = msBetween(enter, Clock::now());
        if (log.contains("handover:")
            && (friends = findWindow(client.pid(), (Account + QStringLiteral("lorvanet")).toUtf8())))
            break;
    }
    const Clock::time_point shown = Clock::now();
    probe.stop();
    if (!friends) {
        r.error = QStringLiteral("no friends window:\n") + QString::fromUtf8(log.right(2000));
        return r;
    }
    Clock::time_point lastSlow;
    probe.measure(enter, shown, 100, &r.longestMs, &lastSlow);
    r.toFriendsMs = msBetween(enter, shown);
    if (r.loadedMs >= 0)
        probe.measure(enter, enter + std::chrono::microseconds(qint64(r.loadedMs * 1000)), 100,
                      &r.longestWhileLoadingMs, &lastSlow);
    for (const QString &line : probe.dump(enter)) {
        const QStringList parts = line.split(QStringLiteral(": "));
        const int at = parts.value(0).toInt();
        const int waited = parts.value(1).toInt();
        if (at >= 0 && at < r.toFriendsMs && (waited > 100 || waited < 0))
            r.slow << line;
    }
    r.toFriendsMs = msBetween(enter, shown);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    ensureDisplay(argc, argv);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    QList<qint64> sizes;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--messages"))
            sizes << arguments.value(++i).toLongLong();
    }
    if (sizes.isEmpty())
        sizes = {1000, 1000000};
    const QString bin = programFolder(arguments, out);
    if (bin.isEmpty())
        return 1;
    ProsodyFixture server;
    addAccountAndFriends(server);
    if (!server.start()) {
        out << "could not start the XMPP server: " << server.errorString() << "\n";
        return 1;
    }
    QTemporaryDir stores;
    int failures = 0;
    for (qint64 n : std::as_const(sizes)) {
        const QString file = stores.filePath(QStringLiteral("store-%1.db").arg(n));
        if (!makeStore(file, n)) {
            out << "could not make a store of " << n << " messages\n";
            return 1;
        }
        const Result r = loginOnce(server, bin, file);
        out << n << " messages over " << Partners << " partners (" << QFileInfo(file).size() / (1024 * 1024)
            << " MB): ";
        if (!r.error.isEmpty()) {
            out << r.error << "\n";
            ++failures;
            continue;
        }
        out << "store checked and loaded " << qRound(r.loadedMs) << " ms after Return, login window longest unanswered meanwhile "
            << qRound(r.longestWhileLoadingMs) << " ms; ";
        out << "Return to friends window " << qRound(r.toFriendsMs) << " ms (hand-over after "
            << qRound(r.handoverMs) << " ms), login window longest unanswered " << qRound(r.longestMs) << " ms"
            << (r.longestMs < 100 ? "" : "  (over 100 ms)") << "\n";
        if (!r.slow.isEmpty())
            out << "  slow pings (ms after Return: wait, -1 unanswered): " << r.slow.join(QStringLiteral(", ")) << "\n";
        out.flush();
        QFile::remove(file);
    }
    return failures == 0 ? 0 : 1;
}
