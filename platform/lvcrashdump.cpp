#include "lvcrashdump.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lv {

namespace {

const int FatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
constexpr int MaxFrames = 64;
// Large enough for backtrace() and our own formatting even when the thread's
// own stack is exhausted.
constexpr std::size_t AltStackSize = 64 * 1024;

const char *g_fileName = nullptr;
void *g_frames[MaxFrames];

void put(int fd, const char *text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Number formatting without the C library's locale-aware (unsafe) printf.
void putNumber(int fd, unsigned long long value, unsigned base)
{
    char buf[32];
    int i = sizeof(buf) - 1;
    buf[i] = '\0';
    do {
        const unsigned digit = static_cast<unsigned>(value % base);
        buf[--i] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value != 0 && i > 0);
    if (base == 16) {
        buf[--i] = 'x';
        buf[--i] = '0';
    }
    put(fd, buf + i);
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// The dump never goes through a link planted at its name (the link is
// removed and a new file made in its place), nor into a FIFO or device; the
// mode is given only to a file made here. Async-signal-safe calls only.
int openDumpFile()
{
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(g_fileName, flags, 0644);
    if (fd < 0 && errno == ELOOP && ::unlink(g_fileName) == 0)
        fd = ::open(g_fileName, flags | O_EXCL, 0644);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void onFatalSignal(int sig, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    const int fd = openDumpFile();
    put(STDERR_FILENO, g_fileName);
    put(STDERR_FILENO, "\n");
    if (fd >= 0) {
        put(fd, "signal: ");
        putNumber(fd, static_cast<unsigned>(sig), 10);
        put(fd, " ");
        put(fd, signalName(sig));
        put(fd, "\ncode: ");
        putNumber(fd, static_cast<unsigned>(info ? info->si_code : 0), 10);
        put(fd, "\naddress: ");
        putNumber(fd, reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
        put(fd, "\npid: ");
        putNumber(fd, static_cast<unsigned long long>(::getpid()), 10);
        put(fd, "\nbacktrace:\n");
        const int frames = ::backtrace(g_frames, MaxFrames);
        ::backtrace_symbols_fd(g_frames, frames, fd);
        ::close(fd);
    }
    errno = savedErrno;
    // Let the default action end the process (and leave a core where the
    // system keeps them): the signal is blocked while we run, so it is
    // delivered again as soon as the handler returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

bool prepareCrashStack()
{
    // Kept for the thread's life and never freed: the handler may need it
    // until the very end, and a thread's exit cannot be hooked here.
    thread_local char *altStack = nullptr;
    if (altStack)
        return true;
    altStack = static_cast<char *>(std::malloc(AltStackSize));
    if (!altStack)
        return false;
    stack_t ss {};
    ss.ss_sp = altStack;
    ss.ss_size = AltStackSize;
    ss.ss_flags = 0;
    return ::sigaltstack(&ss, nullptr) == 0;
}

bool installCrashDump(const char *fileName)
{
    g_fileName = fileName;
    // backtrace() loads libgcc on its first call, which allocates: do it now,
    // never inside the handler.
    void *warmUp[2];
    ::backtrace(warmUp, 2);

    prepareCrashStack();

    struct sigaction sa {};
    sa.sa_sigaction = onFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    bool ok = true;
    for (int sig : FatalSignals)
        ok = (::sigaction(sig, &sa, nullptr) == 0) && ok;
    return ok;
}

} // namespace lv
