// The friends window's games page with 10,000 games, offscreen: the list from
// the PHP RPC service through libAlmanac.so, every game with an icon of its
// own on the local HTTP server.
//  - the longest GUI-thread stall from the token (the load starts) until the
//    list is shown with the icons of its shown rows, and for 5 s of icons
//    arriving after that;
//  - the process's resident memory growth by then;
//  - a click on "联系人" and back on the games page afterwards, each until
//    the window has painted, and a press into the search field (the search
//    page lists every game too);
//  - icon requests under way at once, and entry widgets made.
// Goals: stall under 100 ms, growth under 60 MB, a page switch under 100 ms.
// Prints numbers; no pass or fail.
#include <ctime>
#include <fstream>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "pngbytes.h"
#include "procstatus.h"
#include "rpcservice.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkgameiconpool.h"
#include "zkgameitemwidget.h"
#include "zkgamelistloader.h"
#include "zkmessagemanager.h"

namespace {

constexpr int Games = 10000;
constexpr int IconsAfterShownMs = 5000;

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Waits for `done`, keeping the event loop turning; false after `ms`.
template <class F>
bool waitFor(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qunsetenv("LORVANET_PLATFORM_INI");
    LvTestEnv env;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    RpcService rpc;
    lvtest::HttpServer http;
    if (!rpc.start() || !http.start()) {
        out << "the RPC service or the HTTP server did not start\n";
        return 1;
    }
    const QByteArray icon = lvtest::pngBytes(22, 22, "#e07a2f");
    QJsonArray apps;
    for (int i = 0; i < Games; ++i) {
        const QString id = QString::number(100000 + i);
        http.putFile(QStringLiteral("games/%1/client.png").arg(id), icon);
        apps.append(QJsonObject {{"name", QStringLiteral("游戏%1").arg(i)},
                                 {"app_img", http.url("/games/" + id + "/app.png")},
                                 {"id", id},
                                 {"client_img", http.url("/games/" + id + "/client.png")},
                                 {"serverlist_url", http.url("/games/" + id + "/servers.html?gameid=" + id)},
                                 {"ico", http.url("/games/" + id + "/ico.png")},
                                 {"recommend", i % 3 == 0},
                                 {"played", i % 7 == 0}});
    }
    rpc.setData(QStringLiteral("apps"), apps);
    rpc.usePlatformIni(env.root);
    ZKGameListLoader::setLibraryFolderForTesting(QFileInfo(QStringLiteral(ALMANAC_LIBRARY_PATH)).absolutePath());

    zkVCard self;
    self.username = "demo";
    self.uid = "10001";
    zkFriendsDatas::datasInstance()->setSelfcard(self);
    ZKMessageManager::mmInstance()->setOpenNearGame(QStringLiteral("demo"), false);
    auto *frame = new zkFriendsFrame();
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame)) {
        out << "the friends window was never shown\n";
        return 1;
    }
    auto *list = frame->findChild<QListWidget *>(QStringLiteral("lwGame"));
    auto *pool = frame->findChild<ZKGameIconPool *>();

    // The GUI thread's longest pause: the gap between ticks of a 2 ms timer.
    QElapsedTimer gap;
    QElapsedTimer t;
    double worstStall = 0;
    // The same gaps counted in the GUI thread's processor time: on a busy
    // machine a gap may also be time the thread waited for a processor.
    double worstBusy = 0;
    double lastCpu = threadCpuMs();
    int mostDownloads = 0;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double cpu = threadCpuMs();
        worstStall = qMax(worstStall, msSince(gap));
        worstBusy = qMax(worstBusy, cpu - lastCpu);
        lastCpu = cpu;
        gap.restart();
        mostDownloads = qMax(mostDownloads, pool->downloading());
    });

    const long before = lvtest::residentKb();
    t.start();
    gap.start();
    tick.start();
    frame->slotGetToken("tok-bench");
    // The games page shown while it loads (a click on it asks nothing more).
    frame->on_pbGame_clicked();
    auto shownIconsHere = [&] {
        if (list->count() < Games)
            return false;
        for (int row = 0; row < 10; ++row) {
            auto *entry = qobject_cast<zkGameItemWidget *>(list->itemWidget(list->item(row)));
            if (!entry || !QFileInfo(entry->game().client_img).isFile())
                return false;
        }
        return true;
    };
    if (!waitFor([&] { return list->count() == Games; }, 120000)) {
        out << "the games were not listed\n";
        return 1;
    }
    const double listedMs = msSince(t);
    if (!waitFor(shownIconsHere, 60000)) {
        out << "the shown rows' icons did not arrive\n";
        return 1;
    }
    const double iconsMs = msSince(t);
    waitFor([] { return false; }, IconsAfterShownMs);
    tick.stop();
    const long after = lvtest::residentKb();
    const int waiting = pool->waiting();

    auto *friends = frame->findChild<QPushButton *>(QStringLiteral("pbFriends"));
    auto *games = frame->findChild<QPushButton *>(QStringLiteral("pbGame"));
    double worstSwitch = 0;
    for (int i = 0; i < 5; ++i) {
        for (QPushButton *button : {friends, games}) {
            t.restart();
            QTest::mouseClick(button, Qt::LeftButton);
            frame->repaint();
            worstSwitch = qMax(worstSwitch, msSince(t));
        }
    }
    // The search page lists every game as well.
    auto *find = frame->findChild<QLineEdit *>(QStringLiteral("leFind"));
    t.restart();
    QTest::mousePress(find, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    frame->repaint();
    const double searchMs = msSince(t);
    frame->on_pbSearch_clicked();
    QCoreApplication::processEvents();

    // Scrolling to the end makes the entries there and frees those left.
    list->scrollToBottom();
    QCoreApplication::processEvents();
    int entries = 0;
    for (int row = 0; row < list->count(); ++row)
        entries += list->itemWidget(list->item(row)) ? 1 : 0;

    out << "games listed:                   " << list->count() << " in " << listedMs << " ms\n";
    out << "shown rows' icons by:           " << iconsMs << " ms\n";
    out << "longest GUI stall while loading: " << worstStall << " ms (goal < 100)\n";
    out << "  of it the GUI thread's own work, at most: " << worstBusy << " ms\n";
    out << "resident growth:                " << (after - before) / 1024.0 << " MB (goal < 60)\n";
    out << "page switch, worst of 10:       " << worstSwitch << " ms (goal < 100)\n";
    out << "entering the search page:       " << searchMs << " ms\n";
    out << "icon requests at once, at most: " << mostDownloads << "\n";
    out << "icons still waiting after " << IconsAfterShownMs / 1000 << " s: " << waiting << "\n";
    out << "entry widgets after scrolling to the end: " << entries << "\n";
    delete frame;
    return 0;
}
