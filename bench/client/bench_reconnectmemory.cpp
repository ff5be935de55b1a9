// The real client program, logged in as "demo" through a local Prosody behind
// a relay, as the fault soak drives it: "busy" chosen, the friend online and
// a chat window with her open. It loses its connection 100 times, the server
// killed and restarted or the relay resetting the connection in turn, and
// logs in again each time by itself; no messages are written meanwhile, so
// whatever memory it gains is kept by the reconnects themselves. Prints the
// resident memory after each login and the growth from the tenth reconnect
// to the last: the first reconnects fill caches (fonts, the allocator's
// arenas), later ones must keep nothing. Goal: under 1 MB over the last 90.
//
// Without a display it runs itself under xvfb-run. `--cycles N` sets how many
// reconnects; the client's pid is printed first, for a heap profiler to attach.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

#include "chatpeer.h"
#include "clientbench.h"
#include "clientdriver.h"
#include "faultproxy.h"

using namespace faults;

namespace {

const int GoalKb = 1024;
const int WarmupReconnects = 10;
const int ReconnectWaitMs = 60000;
// After a login the client fetches cards and draws the tree; memory is read
// once it is quiet again.
const int SettleMs = 1500;

bool waitFor(Client &client, int logins, int ms)
{
    QElapsedTimer t;
    t.start();
    while (client.count(friendsLine()) < logins) {
        if (t.elapsed() > ms || !client.running())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    clientbench::ensureDisplay(argc, argv);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    int cycles = 100;
    if (const int at = int(arguments.indexOf(QStringLiteral("--cycles"))); at >= 0)
        cycles = std::max(WarmupReconnects + 1, arguments.value(at + 1).toInt());
    if (qEnvironmentVariableIsEmpty("LORVANET_BIN_DIR"))
        qputenv("LORVANET_BIN_DIR", QCoreApplication::applicationDirPath().toUtf8());
    if (!QFile::exists(binDir() + QStringLiteral("/lorvanet")) || !QFile::exists(binDir() + QStringLiteral("/lvloginrecord"))) {
        out << "build lorvanet and lvloginrecord first\n";
        return 1;
    }

    ProsodyFixture server;
    seedAccounts(server);
    if (!server.start()) {
        out << "prosody: " << server.errorString() << "\n";
        return 1;
    }
    lvtest::FaultProxy proxy(quint16(server.port()));
    Home home;
    if (!prepareHome(home, server, proxy.port())) {
        out << "could not prepare the user's home\n";
        return 1;
    }
    Client client(home);
    out << "client pid " << client.pid() << "\n";
    out.flush();
    if (!waitFor(client, 1, LoginWaitMs)) {
        out << "no login:\n" << client.log().right(3000) << "\n";
        return 1;
    }

    if (!choosePresence(client, 4)) {
        out << "presence not chosen\n";
        return 1;
    }
    ChatPeer peer(server, Friend, FriendPassword, Account);
    if (!peer.ensureOnline()) {
        out << "the friend did not come online\n";
        return 1;
    }
    peer.send(QStringLiteral("p0"));
    QElapsedTimer shown;
    shown.start();
    while (shownIds(client.lines()).isEmpty() && shown.elapsed() < 20000) {
        peer.poll();
        QThread::msleep(50);
    }
    if (openChatWindow(client).isEmpty()) {
        out << "no chat window:\n" << client.log().right(3000) << "\n";
        return 1;
    }

    QList<qint64> kb;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        QThread::msleep(SettleMs);
        peer.poll();
        if (cycle % 2) {
            server.kill();
            QThread::msleep(300);
            if (!server.restart()) {
                out << "prosody: " << server.errorString() << "\n";
                return 1;
            }
        } else {
            proxy.cut();
        }
        if (!waitFor(client, cycle + 1, ReconnectWaitMs)) {
            out << "reconnect " << cycle << " did not come:\n" << client.log().right(3000) << "\n";
            return 1;
        }
        peer.ensureOnline();
        QThread::msleep(SettleMs);
        peer.poll();
        kb << lvtest::residentKb(client.pid());
        out << "reconnect " << cycle << ": " << kb.last() << " kB\n";
        out.flush();
    }
    const qint64 growth = kb.last() - kb.at(WarmupReconnects - 1);
    const int measured = cycles - WarmupReconnects;
    out << "growth after the first " << WarmupReconnects << " reconnects: " << growth << " kB over " << measured
        << " reconnects (" << (growth * 1024 / std::max(1, measured)) << " bytes each); goal under " << GoalKb
        << " kB: " << (growth < GoalKb ? "met" : "missed") << "\n";
    return growth < GoalKb ? 0 : 1;
}
