// The real client program (build/bin/lorvanet) on an X display, logged in as
// "demo" through a local Prosody; a friend sends GIF animations into an open
// chat window (opened with the message-extract key):
//  1. at the animation limits: 10 messages of 8 GIFs, each of 500 frames on a
//     400 × 400 screen;
//  2. 20 messages of 60 small GIFs each (8 frames of 24 × 24, all different);
//  3. a GIF of about 1.1 MB whose second frame's data spell some 3 G pixels
//     (Qt took 6–7 s a loop on it as it played), once named ".gif" and once
//     ".png"; then one whose first frame is the costly one (its still comes
//     from the picture reader).
// It prints the longest time the chat window did not answer an X
// _NET_WM_PING (sent every 20 ms from a thread of the bench) while each
// round comes in, the client's CPU use (percent of one core) and open
// descriptors with the window open, and again once the window was closed
// (WM_DELETE_WINDOW, as its close box) and the client left alone.
// Goals: longest unanswered under 200 ms; with the window closed under 5 %
// of a core and no more descriptors than before the animations came.
// Without a display it runs itself under xvfb-run. Prints numbers; no pass
// or fail.
//
//   bench_clientanimations [--bin FOLDER] [--quiet-seconds N]
// --quiet-seconds: how long the closed window is left alone before CPU is
// measured over the next 10 s (default 50, so a minute after it closed).
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include "clientbench.h"
#include "lvxdotool.h"
#include "picturebombs.h"
#include "procstatus.h"
#include "xmpppeer.h"

namespace {

using namespace clientbench;

const QString Pal = QStringLiteral("pal");
const QString PalNick = QStringLiteral("动图友");
constexpr int RoundWatchMs = 10000;
constexpr int CpuWindowMs = 10000;

// CPU seconds the process `pid` has used, from /proc.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which ends with the last ")".
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Percent of one core the client uses over `ms`.
double cpuPercent(ClientRun &client, int ms)
{
    const double before = cpuSeconds(client.pid());
    QElapsedTimer t;
    t.start();
    client.idle(ms);
    const double used = cpuSeconds(client.pid()) - before;
    return 100.0 * used / (double(t.elapsed()) / 1000.0);
}

int descriptors(qint64 pid)
{
    return int(lvtest::openFileTargets(pid).size());
}

// A GIF like every other of its round but for one byte of its colour table,
// so that no two share a file's movie.
QByteArray variant(QByteArray gif, int n)
{
    gif[13 + 3] = char(n & 0xff);
    gif[13 + 4] = char((n >> 8) & 0xff);
    return gif;
}

void closeWindow(xcb_window_t window)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom(c, "WM_PROTOCOLS");
    ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
    xcb_disconnect(c);
}

} // namespace

int main(int argc, char **argv)
{
    clientbench::ensureDisplay(argc, argv);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    const QString bin = programFolder(arguments, out);
    if (bin.isEmpty())
        return 1;
    const int quietSeconds = option(arguments, QStringLiteral("--quiet-seconds"), QStringLiteral("50")).toInt();

    ProsodyFixture server;
    addAccountAndFriends(server, {{Pal, {{QStringLiteral("username"), Pal}, {QStringLiteral("nick_name"), PalNick}}}});
    if (!server.start()) {
        out << "could not start the XMPP server: " << server.errorString() << "\n";
        return 1;
    }
    XmppPeer pal(server, Pal, Pass);
    if (!pal.login()) {
        out << "the sending friend did not log in\n";
        return 1;
    }
    pal.sendPresence();

    ClientRun client(server, bin, setExtractKey);
    if (!client.error().isEmpty()) {
        out << client.error() << "\n";
        return 1;
    }
    client.waitForFriendsWindow();

    pal.sendXml(chatStanza(server, PalNick, QStringLiteral("你好，看动图"), {}, {}));
    client.idle(1500);
    const xcb_window_t chat = client.openChatWindow(PalNick);
    if (!chat) {
        out << "the chat window did not open\n";
        return 1;
    }
    client.idle(2000);
    const int fdsBefore = descriptors(client.pid());
    const double cpuBefore = cpuPercent(client, CpuWindowMs / 2);
    out << "chat window open, nothing playing: " << QString::number(cpuBefore, 'f', 1) << " % of a core, "
        << fdsBefore << " descriptors\n";
    out.flush();

    PingProbe probe(chat);
    const auto round = [&](const QString &title, int messages, const QList<QByteArray> &gifs, const QString &suffix) {
        const Clock::time_point start = Clock::now();
        int n = 0;
        for (int m = 0; m < messages; ++m) {
            QStringList names;
            QList<QByteArray> pictures;
            for (const QByteArray &gif : gifs) {
                names << QStringLiteral("{anim%1-%2}").arg(m).arg(n++) + suffix;
                pictures << variant(gif, n);
            }
            pal.sendXml(chatStanza(server, PalNick, QString(gifs.size(), QChar(0xFFFC)), names, pictures));
        }
        client.idle(RoundWatchMs);
        double longest = 0;
        Clock::time_point lastSlow;
        probe.measure(start, Clock::now(), 1e9, &longest, &lastSlow);
        const double cpu = cpuPercent(client, CpuWindowMs / 2);
        out << title << ":\n"
            << "  longest unanswered X ping of the chat window " << qRound(longest) << " ms (goal < 200)\n"
            << "  window open, afterwards: " << QString::number(cpu, 'f', 1) << " % of a core, "
            << descriptors(client.pid()) << " descriptors\n";
        out.flush();
    };

    round(QStringLiteral("10 messages of 8 GIFs at the limits (500 frames, 400 x 400)"), 10,
          QList<QByteArray>(8, lvtest::gifBytes(400, 400, 500)), QStringLiteral(".gif"));
    round(QStringLiteral("20 messages of 60 small GIFs (8 frames, 24 x 24)"), 20,
          QList<QByteArray>(60, lvtest::costlyGif(24, 24, 8, -1, 0)), QStringLiteral(".gif"));
    const QByteArray costly = lvtest::costlyGif(24, 24, 4, 1, 1'100'000);
    out << "costly GIF: " << costly.size() / 1024 << " KB\n";
    round(QStringLiteral("a GIF whose second frame is costly to decode, named .gif"), 1, {costly},
          QStringLiteral(".gif"));
    round(QStringLiteral("the same GIF named .png"), 1, {costly}, QStringLiteral(".png"));
    // Its still is the reader's: what the first frame costs there.
    round(QStringLiteral("a GIF whose first frame is costly to decode"), 1,
          {lvtest::costlyGif(24, 24, 4, 0, 1'100'000)}, QStringLiteral(".gif"));

    closeWindow(chat);
    QElapsedTimer wait;
    wait.start();
    while (findWindow(client.pid(), PalNick.toUtf8()) && wait.elapsed() < 5000)
        client.idle(100);
    client.idle(quietSeconds * 1000);
    const double cpuClosed = cpuPercent(client, CpuWindowMs);
    const int fdsClosed = descriptors(client.pid());
    out << "chat window closed, " << quietSeconds << " s later, over " << CpuWindowMs / 1000 << " s: "
        << QString::number(cpuClosed, 'f', 1) << " % of a core (goal < 5), " << fdsClosed
        << " descriptors (before the animations: " << fdsBefore << ")\n";
    out.flush();
    return 0;
}
