#include <cstdio>

#include <QApplication>

#include "installerserver.h"
#include "lvtranslations.h"
#include "tformzkinstaller.h"

// The installer window of the setup package. Its engine proposes the folder in
// "zkinstallparameters.ini" beside it and drives it over the socket; one
// installer runs per user at a time.
int main(int argc, char **argv)
{
    // The window keeps its pixel sizes on any screen, as its pictures do.
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    lv::prepareChineseLocale();
    QApplication app(argc, argv);
    lv::installChineseTranslations();
    TFormZKInstaller window;
    InstallerServer server([&window](const lvinstaller::Request &request) { return window.WndProc(request); });
    QString error;
    if (!server.listen(lvinstaller::socketPath(), &error)) {
        std::fprintf(stderr, "installer: %s\n", qPrintable(error));
        return 1;
    }
    window.show();
    return app.exec();
}
