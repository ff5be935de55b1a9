#include <QApplication>
#include <QProcess>
#include <QStringList>

#include "kwfonts.h"
#include "lvcrashdump.h"
#include "lvsessionbus.h"
#include "lvterminate.h"
#include "lvtranslations.h"
#include "zkloginframe.h"

int main(int argc, char **argv)
{
    // First of all, so that a crash anywhere later leaves its dump.
    lv::installCrashDump("lorvanet.dmp");

    // Qt waits on the session bus without a time limit while it starts.
    lv::keepSessionBusOnlyIfItAnswers();
    lv::prepareChineseLocale();
    QApplication app(argc, argv);
    lv::installChineseTranslations();
    kw::substituteWindowFonts();
    // Qt reads 8-bit strings and the locale as UTF-8 already: no codec to set.
    // Hiding or closing the last window never ends the client; only its quit
    // entries do (the tray icon stays the user's handle).
    QApplication::setQuitOnLastWindowClosed(false);
    // The setup engine asks a running client to quit before it replaces it.
    lv::quitOnTerminationSignal();

    // The updater beside the client checks for a new version. It is given as
    // one program path (no shell, no splitting), so a folder with blanks stays
    // whole; a missing or failing updater is no concern of the client's.
    QProcess::startDetached(QCoreApplication::applicationDirPath() + QStringLiteral("/update"),
                            QStringList());

    // Its constructor is the UI manager's first user, which puts the routing
    // of released messages in place before any login can release them.
    ZKLoginFrame *login = new ZKLoginFrame(nullptr, false);
    login->show();
    login->activateWindow();

    return app.exec();
}
