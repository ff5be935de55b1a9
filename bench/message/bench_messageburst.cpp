// Bursts of 1,000 chat messages through a local Prosody, from 100 peers and
// from one: time until the account has emitted all of them and its store
// holds every one, and the longest stall of the GUI thread meanwhile. Prints
// numbers and the goal; no pass or fail.

#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "kwglobal.h"
#include "prosodyfixture.h"
#include "xmpppeer.h"
#include "zkincomingmessage.h"
#include "zkmessagemanager.h"
#include "zkxmppthread.h"

namespace {

constexpr int Peers = 100;
constexpr int PerPeer = 10;
constexpr int Burst = Peers * PerPeer;
// The whole burst from one peer is to be stored and shown within this.
constexpr qint64 OnePeerGoalMs = 2000;
const QString Pass = QStringLiteral("secret");

struct Run
{
    qint64 ms = -1;
    qint64 longestStallMs = 0;
    int emitted = 0;
    int stored = 0;
};

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Rows of the store whose text starts with `tag`, read by the sqlite3 program.
int storedRows(const QString &tag)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
            {ZKMessageManager::mmInstance()->msgInfoDir(QStringLiteral("alice")) + kw::MsgDbInfo,
             QStringLiteral("select count(*) from message where msgbody like '%1 %'").arg(tag)});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().trimmed().toInt();
}

// `count` messages tagged `tag`, sent in turn by the first `senders` peers.
Run burst(ProsodyFixture &server, std::vector<std::unique_ptr<XmppPeer>> &peers, const QString &tag, int count,
          int senders)
{
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    Run run;
    int emitted = 0;
    QObject receiver;
    QObject::connect(mm, &ZKMessageManager::signalMessage, &receiver, [&](ZKMessage) { ++emitted; },
                     Qt::QueuedConnection);

    // The GUI thread keeps reading the manager as the friend list does, and
    // notes the longest gap between two of its 1 ms ticks.
    QElapsedTimer tick;
    qint64 longest = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 gap = tick.restart();
        longest = std::max(longest, gap);
        QList<QString> users;
        mm->getHistoryUserList(users);
    });

    // The peers' sending is not the client's work: the texts are made first,
    // and the GUI thread's ticking starts once they are handed to the peers.
    QList<QString> texts;
    for (int i = 0; i < count; ++i) {
        texts << QStringLiteral("<message to='%1' type='chat'><body>%2 %3 %4</body>"
                                "<custom_msg xmlns='jabber:msgcustom'><nick>p</nick>"
                                "<format>%2</format><font family='Noto Sans' size='10' color='#000000'/>"
                                "</custom_msg></message>")
                     .arg(server.jid(QStringLiteral("alice")), tag).arg(i % senders).arg(i / senders);
    }
    QElapsedTimer t;
    t.start();
    for (qsizetype i = 0; i < texts.size(); ++i)
        peers[size_t(i % senders)]->sendXml(texts.at(i));
    tick.start();
    timer.start();
    // With nothing sent, the same second of ticking shows the machine's own stalls.
    bool all = count > 0 ? waitFor([&] { return emitted >= count; }, 600000)
                         : !waitFor([] { return false; }, 1000);
    // Reading the store from here holds the GUI thread: the ticking ends first.
    timer.stop();
    run.longestStallMs = longest;
    run.emitted = emitted;
    if (count > 0)
        all = all && waitFor([&] { return storedRows(tag) >= count; }, 60000);
    run.ms = t.elapsed();
    run.stored = count > 0 ? storedRows(tag) : 0;
    if (!all)
        run.ms = -1;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name : {"data", "config", "runtime"})
        QDir().mkpath(home.filePath(QLatin1String(name)));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toUtf8());
    const QString ini = home.filePath(QStringLiteral("platform.ini"));
    qputenv("LORVANET_PLATFORM_INI", ini.toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);

    ProsodyFixture server;
    server.addAccount(QStringLiteral("alice"), Pass);
    server.setCard(QStringLiteral("alice"), {{QStringLiteral("username"), QStringLiteral("alice")}});
    for (int p = 0; p < Peers; ++p)
        server.addAccount(QStringLiteral("p%1").arg(p), Pass);
    if (!server.start() || !server.writePlatformIni(ini)) {
        out << "could not start the XMPP server: " << server.errorString() << "\n";
        return 1;
    }

    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    mm->clear(true);
    mm->loadMessageSqlite(QStringLiteral("alice"));
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    bool ready = false;
    QObject::connect(xmpp, &ZKXmppThread::signalCardDataFinished, &app, [&] { ready = true; }, Qt::QueuedConnection);
    xmpp->setUserAndPass(QStringLiteral("alice"), Pass);
    xmpp->start();
    if (!waitFor([&] { return ready; }, 30000)) {
        out << "the account did not log in\n";
        return 1;
    }
    mm->setLogined();

    std::vector<std::unique_ptr<XmppPeer>> peers;
    QElapsedTimer logins;
    logins.start();
    for (int p = 0; p < Peers; ++p) {
        peers.push_back(std::make_unique<XmppPeer>(server, QStringLiteral("p%1").arg(p), Pass));
        if (!peers.back()->login()) {
            out << "peer " << p << " did not log in\n";
            return 1;
        }
    }
    out << Peers << " peers logged in after " << logins.elapsed() << " ms\n";

    const auto report = [&](const char *what, const Run &r) {
        out << what << ": " << r.emitted << " emitted, " << r.stored << " stored, "
            << (r.ms < 0 ? QStringLiteral("not finished") : QString::number(r.ms) + QStringLiteral(" ms"))
            << ", longest GUI-thread stall " << r.longestStallMs << " ms\n";
        out.flush();
    };
    // Every chat message ends its message session, so each one opens a new one.
    report("idle second, for comparison", burst(server, peers, QStringLiteral("none"), 0, 1));
    report("1,000 messages from 100 peers", burst(server, peers, QStringLiteral("spread"), Burst, Peers));
    const Run one = burst(server, peers, QStringLiteral("single"), Burst, 1);
    report("1,000 messages from one peer", one);
    out << "one peer: " << (one.ms >= 0 && one.ms <= OnePeerGoalMs ? "within" : "NOT within") << " the goal of "
        << OnePeerGoalMs << " ms\n";

    peers.clear();
    ZKXmppThread::clearInstance();
    return 0;
}
