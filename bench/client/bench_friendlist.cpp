// The friends window with 2,000 contacts, offscreen, logged in through a
// local Prosody:
//  - the friend tree built (rows, headers and the service entries) and shown;
//  - the first paint after opening a group of 2,000 members;
//  - a burst of 2,000 presence changes pushed by the server: the longest
//    stall of the GUI thread and the process's CPU time until the tree has
//    taken every report, and whether counts and order are exact afterwards.
// Goals: build under 500 ms, first paint under 200 ms, stall under 100 ms,
// CPU under 500 ms. Prints numbers; no pass or fail.
#include <algorithm>
#include <ctime>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <QScrollBar>

#include "lvtestenv.h"
#include "prosodyfixture.h"
#include "kwpresence.h"
#include "zkfriendgroupwidget.h"
#include "zkfriendrowitem.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkfriendtree.h"
#include "zkmessagemanager.h"
#include "zkxmppthread.h"

namespace {

constexpr int Contacts = 2000;
const QString Password = QStringLiteral("secret");
const QString Everyone = QStringLiteral("我的好友");
const QStringList Smaller = {QStringLiteral("同事"), QStringLiteral("同学"), QStringLiteral("家人"),
                             QStringLiteral("游戏好友")};
const QStringList BurstStatuses = {QStringLiteral("我在线上"), QStringLiteral("游戏中"), QStringLiteral("离开"),
                                   QStringLiteral("忙碌"), QStringLiteral("隐身"), QString()};

QString contact(int i) { return QStringLiteral("contact%1").arg(i, 4, 10, QLatin1Char('0')); }

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Sleeps in the event loop until `done` (checked after each batch of events
// and at least every 10 ms) or the time is up; never spins, so the process's
// CPU time is the client's.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(10);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    // Every per-user folder and platform.ini in a temporary folder.
    qunsetenv("LORVANET_PLATFORM_INI");
    LvTestEnv env;
    const QString ini = env.root + QStringLiteral("/platform.ini");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    ProsodyFixture server;
    server.addAccount(QStringLiteral("big"), Password);
    server.setCard(QStringLiteral("big"), {{QStringLiteral("username"), QStringLiteral("big")},
                                          {QStringLiteral("nick_name"), QStringLiteral("大号")}});
    QList<ProsodyFixture::RosterEntry> roster;
    for (int i = 0; i < Contacts; ++i) {
        const QString user = contact(i);
        server.addAccount(user, Password);
        server.setCard(user, {{QStringLiteral("username"), user},
                              {QStringLiteral("nick_name"), QStringLiteral("玩家%1").arg(i)},
                              {QStringLiteral("signature"), QStringLiteral("今天也要开心 %1").arg(i)}});
        roster << ProsodyFixture::RosterEntry{user, QStringLiteral("both"), false,
                                              {Everyone, Smaller.at(i % Smaller.size())}, QString()};
    }
    for (int s = 0; s < 3; ++s) {
        const QString user = QStringLiteral("service%1").arg(s);
        server.addAccount(user, Password);
        server.addServiceAccount(user);
        roster << ProsodyFixture::RosterEntry{user, QStringLiteral("both"), false,
                                              {QStringLiteral("LORVA_NORMAL_SERVICE")}, QString()};
    }
    server.setRoster(QStringLiteral("big"), roster);
    if (!server.start() || !server.writePlatformIni(ini)) {
        out << "could not start the XMPP server: " << server.errorString() << "\n";
        return 1;
    }

    ZKMessageManager::mmInstance()->loadMessageSqlite(QStringLiteral("big"));
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    // The cards are not measured here: fetched quickly, so the burst meets a full store.
    xmpp->setCardRequestSpacing(1);
    bool ready = false;
    QObject::connect(xmpp, &ZKXmppThread::signalCardDataFinished, &app, [&] { ready = true; });
    xmpp->setUserAndPass(QStringLiteral("big"), Password);
    xmpp->start();
    if (!waitFor([&] { return ready; }, 30000)) {
        out << "the account did not log in\n";
        return 1;
    }
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    waitFor([&] { return datas->allUsers().size() >= Contacts; }, 30000);

    zkFriendsFrame::setSelfInfoPauseForTesting(0);
    auto *frame = new zkFriendsFrame();
    frame->setSelfStatus(QStringLiteral("status_online.png"));
    frame->initAfterLogin(QStringLiteral("big"), Password);
    frame->show();
    ZKFriendTree *logic = frame->friendTree();

    // Tree build: the rows, headers and service entries, then one paint.
    QList<double> builds;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        frame->buildFriendTree();
        frame->grab();
        builds << msSince(t);
    }
    std::sort(builds.begin(), builds.end());
    out << "tree of " << Contacts << " contacts in " << logic->groupItems().size() << " groups: built and painted in "
        << builds.at(builds.size() / 2) << " ms (median of 5; goal 500 ms)\n";

    // First paint after opening the 2,000-member group.
    QTreeWidgetItem *everyone = logic->groupItem(Everyone);
    {
        QElapsedTimer t;
        t.start();
        everyone->setExpanded(true);
        frame->grab();
        out << "first paint after opening a group of " << everyone->childCount() << ": " << msSince(t)
            << " ms (goal 200 ms)\n";
        auto *tree = frame->findChild<QTreeWidget *>(QStringLiteral("twFriends"));
        QElapsedTimer scroll;
        scroll.start();
        tree->scrollToItem(everyone->child(everyone->childCount() - 1));
        frame->grab();
        tree->scrollToItem(everyone->child(everyone->childCount() / 2));
        frame->grab();
        out << "  scrolled to its end and to its middle, painted each: " << msSince(scroll) << " ms\n";
    }
    out.flush();

    // Every card in before the burst.
    waitFor([&] {
        return datas->getUserData(contact(Contacts - 1)).card.nick_name.size() > 0;
    }, 60000);

    // The burst: each contact reports a new presence through the server.
    QStringList stanzas;
    QHash<QString, QString> expected;
    for (int i = 0; i < Contacts; ++i) {
        const QString user = contact(i);
        const bool gone = i % 7 == 3;
        const QString status = gone ? QStringLiteral("Unavailable") : BurstStatuses.at(i % BurstStatuses.size());
        expected.insert(user, status);
        stanzas << (gone ? QStringLiteral("<presence from='%1@localhost/r' to='big@localhost' type='unavailable'/>").arg(user)
                         : QStringLiteral("<presence from='%1@localhost/r' to='big@localhost'><status>%2</status></presence>")
                               .arg(user, status.toHtmlEscaped()));
    }
    int reports = 0;
    QObject counter;
    QObject::connect(xmpp, &ZKXmppThread::signalRosterStatus, &counter, [&](string, string) { ++reports; });

    QElapsedTimer tick;
    qint64 longest = 0;
    // Ticks every 5 ms: fine enough for a 100 ms goal, while the ticking
    // itself costs the process little CPU.
    QTimer ticker;
    ticker.setInterval(5);
    // Beside the wall-clock gap, the GUI thread's own CPU time within it: a
    // gap without it is the machine's doing (another process ran), not ours.
    double busiest = 0;
    double lastGui = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, tick.restart());
        const double now = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        busiest = std::max(busiest, now - lastGui);
        lastGui = now;
    });
    tick.start();
    ticker.start();
    // A perf session started with --control fifo:FILE --delay=-1 records the burst alone.
    const auto perfControl = [](const char *command) {
        const QString fifo = qEnvironmentVariable("BENCH_PERF_CONTROL");
        if (fifo.isEmpty())
            return;
        QFile control(fifo);
        if (control.open(QIODevice::WriteOnly))
            control.write(command);
    };
    perfControl("enable\n");
    const double cpuBefore = cpuSeconds();
    const double guiBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    int sent = -1;
    // Sent from another thread: the GUI thread only takes the reports.
    std::thread injector([&] { sent = server.injectMany(stanzas); });
    const bool all = waitFor([&] { return reports >= Contacts; }, 120000);
    // The last recount and sort.
    waitFor([&] { return !logic->hasPendingChanges(); }, 10000);
    const double cpu = cpuSeconds() - cpuBefore;
    const double gui = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - guiBefore;
    const double ms = msSince(wall);
    ticker.stop();
    perfControl("disable\n");
    injector.join();

    // Exact afterwards: every header's counts and the open group's order.
    int wrong = 0;
    for (QTreeWidgetItem *group : logic->groupItems()) {
        const QString name = logic->header(group)->groupName();
        int online = 0, total = 0;
        for (int i = 0; i < Contacts; ++i) {
            if (name == Everyone || name == Smaller.at(i % Smaller.size())) {
                ++total;
                online += kw::isOfflineStatus(expected.value(contact(i))) ? 0 : 1;
            }
        }
        if (logic->header(group)->text() != QStringLiteral("%1[%2/%3]").arg(name).arg(online).arg(total))
            ++wrong;
    }
    QStringList order, want;
    for (int c = 0; c < everyone->childCount(); ++c)
        order << static_cast<ZKFriendRowItem *>(everyone->child(c))->key();
    want = order;
    std::sort(want.begin(), want.end(), [&](const QString &a, const QString &b) {
        const bool offA = kw::isOfflineStatus(expected.value(a)), offB = kw::isOfflineStatus(expected.value(b));
        return offA != offB ? !offA : a < b;
    });
    out << "burst of " << sent << " presence changes: " << (all ? "" : "NOT ALL TAKEN, ") << reports
        << " reports in " << ms << " ms; longest GUI-thread stall " << longest << " ms (goal 100 ms; "
        << busiest * 1000 << " ms of it the thread's own work); CPU "
        << cpu * 1000 << " ms (goal 500 ms), of which the GUI thread " << gui * 1000 << " ms\n";
    out << "  afterwards: " << wrong << " group headers wrong, open group's order "
        << (order == want ? "exact" : "WRONG") << "\n";
    out.flush();

    frame->close();
    ZKXmppThread::clearInstance();
    return 0;
}
