#pragma once

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include "procstatus.h"
#include "lvclientprocess.h"
#include "prosodyfixture.h"

// The real client as a user drives it in the fault tests: logged in by
// itself from an earlier session's record, its chat window with one friend
// opened with the message-extract key, messages typed there and sent with
// Return, and the resend links of unconfirmed messages followed from the
// keyboard. What it did is read from the lines it logs for the user.
namespace faults {

using namespace lvclient;

inline const QString Account = QStringLiteral("demo");
inline const QString Password = QStringLiteral("demo1234");
inline const QString Friend = QStringLiteral("lily");
inline const QString FriendPassword = QStringLiteral("lily-pass");
inline const QString FriendNick = QStringLiteral("莉莉");
// The message-extract key, as the user set it in an earlier session.
inline const QString ExtractKey = QStringLiteral("alt+z");

inline void seedAccounts(ProsodyFixture &server)
{
    server.addAccount(Account, Password);
    server.addAccount(Friend, FriendPassword);
    server.setCard(Account, {{"uid", "1001"}, {"nick_name", "演示"}, {"username", Account}});
    server.setCard(Friend, {{"uid", "1002"}, {"nick_name", FriendNick}, {"username", Friend}});
    server.setRoster(Account, {{Friend, "both", false, {"我的好友"}, Friend}});
    server.setRoster(Friend, {{Account, "both", false, {"我的好友"}, Account}});
}

// What a fault test starts from: the programs ready (notReady) and `server`
// started with the demo user and the friend. Why not, or empty.
inline QString startServer(ProsodyFixture &server)
{
    const QString missing = notReady();
    if (!missing.isEmpty())
        return missing;
    seedAccounts(server);
    return server.start() ? QString() : server.errorString();
}

// The home of the demo user: the server (or a relay in front of it) at
// `port`, the account remembered and logging in by itself, and the extract key.
inline bool prepareHome(const Home &home, const ProsodyFixture &server, int port)
{
    if (!server.writePlatformIni(home.ini()))
        return false;
    {
        QSettings ini(home.ini(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("xmpp/port"), port);
    }
    return home.writeHotkeys(Account, "[General]\nExtractMsg=Alt+Z\n") && home.writeRecord(Account, Password, 2, 2);
}

inline QString friendsLine()
{
    return QStringLiteral("friends: ") + Account;
}

// What the log says about each message the client sent, in the order it said it.
struct SentLog
{
    QList<int> sent;              // in the order sent
    QSet<int> confirmed;
    QHash<int, int> marks;        // failure marks shown
    QHash<int, int> resends;      // sent again from the link
    QSet<int> marked;             // marked now (shown, not yet followed or confirmed)

    static SentLog read(const QStringList &lines)
    {
        static const QRegularExpression re(QStringLiteral("^(sent|failed|confirmed|resent|resend confirmed): (\\d+)$"));
        SentLog log;
        for (const QString &line : lines) {
            const QRegularExpressionMatch m = re.match(line);
            if (!m.hasMatch())
                continue;
            const QString what = m.captured(1);
            const int id = m.captured(2).toInt();
            if (what == QLatin1String("sent")) {
                log.sent.append(id);
            } else if (what == QLatin1String("failed")) {
                ++log.marks[id];
                log.marked.insert(id);
            } else if (what == QLatin1String("confirmed")) {
                log.confirmed.insert(id);
                log.marked.remove(id);
            } else {
                ++log.resends[id];
                log.marked.remove(id);
            }
        }
        return log;
    }
};

// Local ids of the received messages the client showed or counted unread.
inline QList<qint64> shownIds(const QStringList &lines)
{
    static const QRegularExpression re(QStringLiteral("^message: (\\d+) from "));
    QList<qint64> ids;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = re.match(line);
        if (m.hasMatch())
            ids.append(m.captured(1).toLongLong());
    }
    return ids;
}

// The chat window with the friend (545 x 515: the conversation above, the
// input below): opened with the extract key once a
// message from the friend waits unread.
inline QString openChatWindow(Client &client)
{
    const QString title = QStringLiteral("^") + FriendNick + QStringLiteral("$");
    for (int attempt = 0; attempt < 5; ++attempt) {
        QStringList found = lvtest::xWindowsOf(client.pid(), title);
        if (!found.isEmpty())
            return found.last();
        lvtest::xdotool({"key", ExtractKey});
        QTest::qWaitFor([&] { return !lvtest::xWindowsOf(client.pid(), title).isEmpty(); }, 5000);
    }
    const QStringList found = lvtest::xWindowsOf(client.pid(), title);
    return found.isEmpty() ? QString() : found.last();
}

// The user clicks the own presence in the friends window and takes entry
// `entry` (1 the first) of its menu from the keyboard.
inline bool choosePresence(Client &client, int entry)
{
    const QStringList windows = lvtest::xWindowsOf(client.pid(), QStringLiteral("^") + Account + QStringLiteral("lorvanet$"));
    if (windows.isEmpty())
        return false;
    const QString window = windows.last();
    lvtest::xdotool({"windowfocus", "--sync", window, "mousemove", "--window", window, "89", "49", "click", "1"});
    QTest::qWait(500);
    QStringList keys = {"key", "--delay", "150"};
    for (int i = 0; i < entry; ++i)
        keys << "Down";
    keys << "Return";
    lvtest::xdotool(keys);
    return true;
}

// Types `text` into the chat window's input and presses Return. The window
// gets the keyboard first: a reconnect brings the friends window forward.
inline void typeAndSend(const QString &window, const QString &text)
{
    // A click into the input: following a resend link leaves the keyboard in the view.
    lvtest::xdotool({"windowfocus", "--sync", window, "mousemove", "--window", window, "170", "420", "click", "1"});
    lvtest::xdotool({"windowfocus", "--sync", window, "type", "--delay", "8", text});
    lvtest::xdotool({"windowfocus", "--sync", window, "key", "Return"});
}

// Follows the first `count` resend links of the conversation view from the
// keyboard: for each a click into the view, to its start, Tab to the first
// link, Return (a followed link goes away). The click comes before every
// link: where a link went meanwhile (its receipt came), Tab leaves the view
// for the input, and the next Tab and Return there would send a tab.
inline void followResendLinks(const QString &window, int count)
{
    for (int i = 0; i < count; ++i) {
        lvtest::xdotool({"windowfocus", "--sync", window, "mousemove", "--window", window, "150", "120", "click", "1"});
        lvtest::xdotool({"windowfocus", "--sync", window, "key", "--delay", "30", "ctrl+Home", "Tab", "Return"});
    }
}

inline QString storePath(const Home &home)
{
    return home.filePath(QStringLiteral("data/lorvanet/message/") + Account + QStringLiteral("/msginfo1_60.db"));
}

// Runs the sqlite3 program on the client's store (it reads a store in use).
inline QStringList sqlite(const QString &file, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace faults
