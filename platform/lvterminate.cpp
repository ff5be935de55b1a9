#include "lvterminate.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace lv {

namespace {

// Written by the handler, read on the application's thread: a signal handler
// may only write to a descriptor.
int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
    errno = saved;
}

} // namespace

bool quitOnTerminationSignal(std::function<void()> quit)
{
    if (g_signalPipe[0] >= 0 || !QCoreApplication::instance())
        return false;
    // Close-on-exec: the programs' children inherit no descriptor beyond 0–2.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char bytes[16];
        while (::read(g_signalPipe[1], bytes, sizeof bytes) > 0) {
        }
        if (quit)
            quit();
        else
            QCoreApplication::quit();
    });

    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace lv
