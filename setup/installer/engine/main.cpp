#include <QCoreApplication>

#include "setupengine.h"

// setupengine [/verysilent | /uninstall]: the setup package's engine. The
// package runs it from the folder it was unpacked into; an installation runs
// it from its own folder to remove itself.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetupEngine engine(QCoreApplication::applicationDirPath());
    return engine.run(SetupEngine::modeFromArguments(app.arguments().mid(1)));
}
