#include <QApplication>
#include <QProcess>
#include <QStringList>

#include "zkcrashdump.h"
#include "zkuimanager.h"
#if __has_include("zkloginframe.h")
#include "zkloginframe.h"
#define LORVANET_HAS_LOGIN_FRAME 1
#endif

int main(int argc, char **argv)
{
    // First of all, so that a crash anywhere later leaves its dump.
    lv::installCrashDump("lorvanet.dmp");

    QApplication app(argc, argv);
    // Hiding or closing the last window never ends the client; only its quit
    // entries do (the tray icon stays the user's handle).
    QApplication::setQuitOnLastWindowClosed(false);

    // The updater beside the client checks for a new version. It is given as
    // one program path (no shell, no splitting), so a folder with blanks stays
    // whole; a missing or failing updater is no concern of the client's.
    QProcess::startDetached(QCoreApplication::applicationDirPath() + QStringLiteral("/update"),
                            QStringList());

    // Routing must be in place before the first message can be released.
    ZKUIManager::instance();

#ifdef LORVANET_HAS_LOGIN_FRAME
    ZKLoginFrame *login = new ZKLoginFrame(nullptr, false);
    login->show();
    login->activateWindow();
#endif

    return app.exec();
}
