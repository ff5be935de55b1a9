#pragma once

// What the benches of the real client share: the client program started on
// the X display, logged in through a local Prosody, and an X _NET_WM_PING
// probe of one of its windows (the window answers from its event loop, so an
// unanswered ping is a busy GUI thread).
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTextStream>

#include "lvuserhome.h"
#include "lvxdotool.h"
#include "procstatus.h"
#include "prosodyfixture.h"

namespace clientbench {

constexpr int PingIntervalMs = 20;
const QString Pass = QStringLiteral("secret");
const QString Account = QStringLiteral("demo");

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

inline xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

inline QByteArray property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
{
    xcb_get_property_reply_t *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1024), nullptr);
    QByteArray out;
    if (r && r->type != XCB_ATOM_NONE)
        out = QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
    return out;
}

// The shown top-level X window of process `pid` titled `title`, or 0.
inline xcb_window_t findWindow(qint64 pid, const QByteArray &title)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 0;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t nameAtom = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    xcb_window_t found = 0;
    std::vector<xcb_window_t> todo{root};
    while (!todo.empty() && !found) {
        const xcb_window_t w = todo.back();
        todo.pop_back();
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            continue;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const QByteArray p = property(c, children[i], pidAtom, XCB_ATOM_CARDINAL);
            if (p.size() == 4 && *reinterpret_cast<const quint32 *>(p.constData()) == quint32(pid)
                && property(c, children[i], nameAtom, utf8) == title) {
                xcb_get_window_attributes_reply_t *a =
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
                const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
                free(a);
                if (shown) {
                    found = children[i];
                    break;
                }
            }
            todo.push_back(children[i]);
        }
        free(tree);
    }
    xcb_disconnect(c);
    return found;
}

// Pings a window every PingIntervalMs from a thread of its own and notes
// when each answer came.
class PingProbe
{
public:
    struct Ping
    {
        Clock::time_point sent;
        Clock::time_point answered;
        bool done = false;
    };

    explicit PingProbe(xcb_window_t target)
        : m_target(target)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~PingProbe() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool ok() const { return m_ok; }

    // The longest wait for an answer of pings sent in [from, to) (an
    // unanswered ping counts until `to`), and the end of the last answer
    // slower than `normalMs` among them (or `from` when none was).
    void measure(Clock::time_point from, Clock::time_point to, double normalMs, double *longestMs,
                 Clock::time_point *lastSlow) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        *longestMs = 0;
        *lastSlow = from;
        for (const Ping &p : m_pings) {
            if (p.sent < from || p.sent >= to)
                continue;
            const Clock::time_point end = p.done ? p.answered : to;
            const double wait = msBetween(p.sent, end);
            *longestMs = std::max(*longestMs, wait);
            if (wait > normalMs && end > *lastSlow)
                *lastSlow = end;
        }
    }

    // Every ping as "ms after `from`: wait", for a closer look.
    QStringList dump(Clock::time_point from) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList lines;
        for (const Ping &p : m_pings)
            lines << QStringLiteral("%1: %2").arg(qRound(msBetween(from, p.sent))).arg(p.done ? qRound(msBetween(p.sent, p.answered)) : -1);
        return lines;
    }

private:
    void run()
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
        const xcb_atom_t ping = atom(c, "_NET_WM_PING");
        // The window answers by sending the ping back to the root window, to
        // the clients that select structure events there.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        m_ok = true;
        const int fd = xcb_get_file_descriptor(c);
        Clock::time_point next = Clock::now();
        while (!m_stop) {
            const Clock::time_point now = Clock::now();
            if (now >= next) {
                xcb_client_message_event_t ev{};
                ev.response_type = XCB_CLIENT_MESSAGE;
                ev.format = 32;
                ev.window = m_target;
                ev.type = protocols;
                ev.data.data32[0] = ping;
                ev.data.data32[1] = XCB_CURRENT_TIME;
                ev.data.data32[2] = m_target;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // The number of the ping rides in a field the window copies back.
                    ev.data.data32[3] = uint32_t(m_pings.size());
                    m_pings.push_back(Ping{now, now, false});
                }
                xcb_send_event(c, 0, m_target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
                xcb_flush(c);
                next += std::chrono::milliseconds(PingIntervalMs);
            }
            pollfd pfd{fd, POLLIN, 0};
            const int wait = int(std::max<double>(0, msBetween(Clock::now(), next)));
            poll(&pfd, 1, wait);
            while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                    if (m->type == protocols && m->data.data32[0] == ping && m->window == root) {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        const size_t n = m->data.data32[3];
                        if (n < m_pings.size() && !m_pings[n].done) {
                            m_pings[n].done = true;
                            m_pings[n].answered = Clock::now();
                        }
                    }
                }
                free(e);
            }
            if (xcb_connection_has_error(c))
                break;
        }
        xcb_disconnect(c);
    }

    xcb_window_t m_target;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ok{false};
    mutable std::mutex m_mutex;
    std::vector<Ping> m_pings;
    std::thread m_thread;
};

// The value after `name` among the bench's arguments, or `fallback`.
inline QString option(const QStringList &arguments, const QString &name, const QString &fallback = QString())
{
    const int at = int(arguments.indexOf(name));
    return at >= 0 ? arguments.value(at + 1) : fallback;
}

// The folder of the lorvanet and lvloginrecord to run: beside the bench, or
// the one after --bin (LD_LIBRARY_PATH then names its libraries). Empty, and
// said on `out`, when either is missing.
inline QString programFolder(const QStringList &arguments, QTextStream &out)
{
    const QString bin = option(arguments, QStringLiteral("--bin"), QCoreApplication::applicationDirPath());
    if (!QFile::exists(bin + QStringLiteral("/lorvanet")) || !QFile::exists(bin + QStringLiteral("/lvloginrecord"))) {
        out << "build lorvanet and lvloginrecord first\n";
        return QString();
    }
    return bin;
}

using Card = QList<QPair<QString, QString>>;

// The demo account, and `friends` (name and card) on its roster and it on
// theirs, all in "我的好友".
inline void addAccountAndFriends(ProsodyFixture &server, const QList<QPair<QString, Card>> &friends = {})
{
    const auto entry = [](const QString &contact) {
        return ProsodyFixture::RosterEntry{contact, QStringLiteral("both"), false, {QStringLiteral("我的好友")}, QString()};
    };
    server.addAccount(Account, Pass);
    server.setCard(Account, {{QStringLiteral("username"), Account}, {QStringLiteral("nick_name"), QStringLiteral("演示玩家")}});
    QList<ProsodyFixture::RosterEntry> roster;
    for (const auto &[name, card] : friends) {
        server.addAccount(name, Pass);
        server.setCard(name, card);
        roster << entry(name);
        server.setRoster(name, {entry(Account)});
    }
    if (!friends.isEmpty())
        server.setRoster(Account, roster);
}

// A chat message from a friend called `nick` to the demo account, with
// `pictures` named `names` (format: the text, U+FFFC where a picture stands).
inline QString chatStanza(const ProsodyFixture &server, const QString &nick, const QString &format,
                          const QStringList &names = {}, const QList<QByteArray> &pictures = {})
{
    QString elements;
    for (qsizetype i = 0; i < names.size(); ++i)
        elements += QStringLiteral("<MessagePicture><FileName>%1</FileName><data>%2</data></MessagePicture>")
                        .arg(names.at(i), QString::fromLatin1(pictures.at(i).toBase64()));
    return QStringLiteral("<message to='%1' type='chat'><body>%2</body>"
                          "<custom_msg xmlns='jabber:msgcustom'>%3<nick xmlns='http://jabber.org/protocol/nick'>%4"
                          "</nick><format>%2</format><font family='Sans' size='10' italic='false' bold='false' "
                          "underline='false' color='#000000'/></custom_msg></message>")
        .arg(server.jid(Account), format, elements, nick);
}

// The message-extract key as the user set it in an earlier session (Alt+Z):
// a `prepare` of ClientRun.
inline void setExtractKey(const LvUserHome &home)
{
    const QString settings = home.filePath(QStringLiteral("data/lorvanet/settings/") + Account);
    QDir().mkpath(settings);
    QFile hotkeys(settings + QStringLiteral("/hotkey.ini"));
    if (hotkeys.open(QIODevice::WriteOnly))
        hotkeys.write("[General]\nExtractMsg=Alt+Z\n");
}

// The X window `window` ("root": the screen) written to `file`.
inline void shoot(const QString &window, const QString &file)
{
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), window, file});
    import.waitForFinished(20000);
}

// The client's resident memory before, at its highest and after something.
struct Memory
{
    qint64 beforeKb = 0;
    qint64 peakKb = 0;
    qint64 afterKb = 0;
    void start(qint64 pid) { beforeKb = peakKb = lvtest::residentKb(pid); }
    void sample(qint64 pid) { peakKb = std::max(peakKb, lvtest::residentKb(pid)); }
    void end(qint64 pid) { afterKb = lvtest::residentKb(pid); }
};

class ClientRun
{
public:
    // Automatic: the client logs in by itself, and the run waits for the
    // hand-over to the friends window. ByReturn: the password remembered,
    // the login window waits for the player; the debug lines are logged too.
    enum class Login { Automatic, ByReturn };

    // `prepare` writes what the user left from an earlier session into the
    // home before the client starts.
    ClientRun(const ProsodyFixture &server, const QString &bin,
              const std::function<void(const LvUserHome &)> &prepare = {}, Login login = Login::Automatic)
    {
        // A display that went away would read as a window that never showed.
        xcb_connection_t *display = xcb_connect(nullptr, nullptr);
        const bool answers = !xcb_connection_has_error(display);
        xcb_disconnect(display);
        if (!answers) {
            m_error = QStringLiteral("the X display %1 does not answer").arg(qEnvironmentVariable("DISPLAY"));
            return;
        }
        server.writePlatformIni(m_home.ini());
        if (prepare)
            prepare(m_home);
        QProcessEnvironment env = m_home.env(login == Login::Automatic
                                                 ? QStringLiteral("lorvanet.ui.info=true")
                                                 : QStringLiteral("lorvanet.ui.info=true;lorvanet.ui.debug=true"));
        QProcess record;
        record.setProcessEnvironment(env);
        record.start(bin + QStringLiteral("/lvloginrecord"),
                     {Account, Pass, QString::number(Qt::Checked),
                      QString::number(login == Login::Automatic ? Qt::Checked : Qt::Unchecked)});
        if (!record.waitForFinished(20000) || record.exitCode() != 0) {
            m_error = QStringLiteral("could not write the login record");
            return;
        }
        m_client.setProcessEnvironment(env);
        m_client.setWorkingDirectory(m_home.filePath(QStringLiteral("data")));
        m_client.setProcessChannelMode(QProcess::SeparateChannels);
        m_client.start(bin + QStringLiteral("/lorvanet"), {});
        if (!m_client.waitForStarted(10000)) {
            m_error = QStringLiteral("the client did not start");
            return;
        }
        if (login == Login::ByReturn)
            return;
        QElapsedTimer wait;
        wait.start();
        while (!m_log.contains("handover:") && wait.elapsed() < 60000 && m_client.state() == QProcess::Running)
            idle(200);
        if (!m_log.contains("handover:")) {
            m_error = QStringLiteral("the client did not log in:\n") + QString::fromUtf8(m_log.right(2000));
            return;
        }
    }
    bool findFriendsWindow()
    {
        m_window = findWindow(m_client.processId(), (Account + QStringLiteral("lorvanet")).toUtf8());
        return m_window != 0;
    }
    // Waits up to `ms` for the friends window to show.
    bool waitForFriendsWindow(int ms = 20000)
    {
        QElapsedTimer wait;
        wait.start();
        while (!findFriendsWindow() && wait.elapsed() < ms && running())
            idle(20);
        return m_window != 0;
    }
    // The shown window of the client titled `title`, once there within `ms`, or 0.
    xcb_window_t waitForWindow(const QByteArray &title, int ms)
    {
        xcb_window_t found = 0;
        QElapsedTimer wait;
        wait.start();
        while (!(found = findWindow(pid(), title)) && wait.elapsed() < ms && running())
            idle(50);
        return found;
    }
    // The chat window with the friend called `nick`, opened with the
    // extract key (setExtractKey) once a message of theirs waits; 0 when
    // it does not open.
    xcb_window_t openChatWindow(const QString &nick)
    {
        xcb_window_t chat = 0;
        for (int attempt = 0; attempt < 5 && !chat; ++attempt) {
            lvtest::xdotool({QStringLiteral("key"), QStringLiteral("alt+z")});
            chat = waitForWindow(nick.toUtf8(), 4000);
        }
        return chat;
    }
    ~ClientRun()
    {
        m_client.terminate();
        if (!m_client.waitForFinished(10000)) {
            m_client.kill();
            m_client.waitForFinished(5000);
        }
    }

    QString error() const { return m_error; }
    const LvUserHome &home() const { return m_home; }
    xcb_window_t window() const { return m_window; }
    qint64 pid() const { return m_client.processId(); }
    bool running() const { return m_client.state() == QProcess::Running; }
    // What the client logged so far.
    const QByteArray &log() const { return m_log; }
    // Sleeps while the client's output is read away (a full pipe would stall it).
    void idle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && m_client.state() == QProcess::Running) {
            m_client.waitForReadyRead(std::max<int>(1, std::min<int>(100, ms - int(t.elapsed()))));
            m_log += m_client.readAllStandardError();
            m_client.readAllStandardOutput();
        }
    }
    QString store() const
    {
        QDirIterator it(m_home.filePath(QStringLiteral("data")), {QStringLiteral("msginfo1_60.db")}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

private:
    LvUserHome m_home;
    QProcess m_client;
    xcb_window_t m_window = 0;
    QString m_error;
    QByteArray m_log;
};


// Without a display, runs the bench again under xvfb-run (the windows must
// answer X pings); returns only when there is a display already. The server
// does not reset between the bench's clients (script/xvfb-wrap says why).
inline void ensureDisplay(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                             const_cast<char *>("-screen 0 1280x800x24 -nolisten tcp -noreset")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    perror("xvfb-run");
    _exit(1);
}

} // namespace clientbench
