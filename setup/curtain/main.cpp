#include <optional>

#include <QCoreApplication>
#include <QTimer>

#include "tform1.h"

// curtain [TuiGuangInstall | TuiGuangUninstall | query text]: one report to
// the platform, then it ends; nothing is ever shown and the exit code is 0.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::optional<QByteArray> argument;
    if (argc > 1)
        argument = QByteArray(argv[1]);
    TForm1 form(argument);
    QObject::connect(&form, &TForm1::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QTimer::singleShot(0, &form, &TForm1::FormShow);
    app.exec();
    return 0;
}
