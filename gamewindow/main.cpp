#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>

#include <sys/utsname.h>

#include <cstring>

#include "browsercheck.h"
#include "cefinit.h"
#include "kwglobal.h"
#include "lvcrashdump.h"
#include "lvsessionbus.h"
#include "lvterminate.h"
#include "lvtranslations.h"
#include "zkgamelaunch.h"
#include "zkgameuilog.h"
#include "zkgamewebwidget.h"

namespace {

// A 32-bit build running on a 64-bit kernel.
bool runsUnderWow64()
{
    if (sizeof(void *) != 4)
        return false;
    utsname name {};
    return ::uname(&name) == 0 && std::strcmp(name.machine, "x86_64") == 0;
}

} // namespace

int main(int argc, char **argv)
{
    // First of all, so that a crash anywhere later leaves its dump.
    lv::installCrashDump("lorvanetgame.dmp");
    const QByteArray environmentToken = ZKGameLaunch::takeTokenFromEnvironment();

    // Qt and the browser see the program's name only: no argument can be
    // read as one of their options.
    int qtArgc = 1;
    char *qtArgv[] = { argv[0], nullptr };
    // Qt waits on the session bus without a time limit while it starts.
    lv::keepSessionBusOnlyIfItAnswers();
    lv::prepareChineseLocale();
    QApplication app(qtArgc, qtArgv);
    lv::installChineseTranslations();
    // Qt's own dialogs (the page's file chooser) keep their state in the
    // desktop's QtProject.conf. A page opens them, so they write nothing into
    // the player's configuration: that store lies where no file can be made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    // The setup engine asks a running game window to quit before it replaces
    // it: the window then leaves the open-game file as on a normal close.
    lv::quitOnTerminationSignal();

    if (argc != ZKGameLaunch::ArgumentCount) {
        qCInfo(lvGameUi, "warning: wrong command line (%d values)", argc - 1);
        QMessageBox::warning(nullptr, QCoreApplication::translate("lorvanetgame", "Warning"), kw::codec("请从Lorvanet游戏中心启动游戏"),
                             QMessageBox::Ok);
        return 0;
    }
    const int componentRun = CefInit(argc, argv);
    if (componentRun >= 0)
        return componentRun;
    // Qt WebEngine ends the process without a word when it cannot start:
    // the player is told, and the log says why.
    const BrowserStartProblem problem = browserStartProblem();
    if (!problem.isEmpty()) {
        qWarning("The game window cannot start its browser: %s", qUtf8Printable(problem.reason));
        qCInfo(lvGameUi, "warning: browser cannot start");
        QMessageBox::warning(nullptr, kw::codec("警告"), problem.message, QMessageBox::Ok);
        return 1;
    }
    CefLoadPlugins(runsUnderWow64());
    // Qt reads 8-bit strings and the locale as UTF-8 already: no codec to set.

    ZKGameLaunch launch;
    launch.read(argc, argv, environmentToken);
    // The program lives exactly as long as its game window: the assistant is
    // a window of its own and may be the last one shown (the game hidden by
    // the client's hide-all, or made a tool window), and closing it must
    // not end the game.
    app.setQuitOnLastWindowClosed(false);
    QPointer<ZKGameWebWidget> window = new ZKGameWebWidget(nullptr);
    QObject::connect(window, &QObject::destroyed, &app, &QCoreApplication::quit);
    window->setGameTitle(launch.gameName, launch.iconPath);
    window->initGame(launch.gameUrl, launch.uid, launch.token, launch.accountKind, launch.serverName,
                     launch.subDisplayName);
    window->showCentred();
    qCInfo(lvGameUi, "window: %s", qUtf8Printable(window->windowTitle()));
    // Off unless a test of the whole client sets it: a main account's window
    // presses "进入" on that alternate's row of its assistant.
    const QString alternate = qEnvironmentVariable("LORVANETGAME_ENTER_ALTERNATE_FOR_TESTING");
    if (!alternate.isEmpty() && launch.accountKind == ZKGameLaunch::MainAccount)
        window->enterAlternateForTesting(alternate);

    const int code = app.exec();
    // Deleted here, not left to a deferred delete the ended loop would not
    // run: its destructor removes the window's group from the shared file.
    delete window;
    return code;
}
