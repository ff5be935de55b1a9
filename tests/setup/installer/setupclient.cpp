#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

#include "lvterminate.h"

// A stand-in for an installed program in the setup engine's tests: it runs
// until asked to quit and notes "started <pid>" and "quit <pid>" in the file
// that LVSETUPCLIENT_LOG names.
namespace {

void note(const char *what)
{
    QFile log(qEnvironmentVariable("LVSETUPCLIENT_LOG"));
    if (log.open(QIODevice::Append))
        log.write(QByteArray(what) + ' ' + QByteArray::number(::getpid()) + '\n');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!lv::quitOnTerminationSignal())
        return 3;
    note("started");
    const int code = app.exec();
    note("quit");
    return code;
}
