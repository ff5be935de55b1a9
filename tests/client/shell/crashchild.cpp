// lvcrashchild MODE - installs the client's crash handler and then crashes:
// segv, abort, fpe, thread (a fault on a second thread) or overflow (stack
// exhaustion on the main thread) or thread-overflow (on a second thread).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/resource.h>

#include "lvcrashdump.h"

namespace {

volatile int *g_null = nullptr;
volatile int g_zero = 0;

#pragma GCC diagnostic ignored "-Winfinite-recursion"
int recurse(int depth)
{
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    return recurse(depth + 1) + pad[0];
}

} // namespace

int main(int argc, char **argv)
{
    // The test looks at our dump, not at a core file.
    rlimit none {0, 0};
    setrlimit(RLIMIT_CORE, &none);

    lv::installCrashDump("lorvanet.dmp");
    const char *mode = argc > 1 ? argv[1] : "segv";
    if (std::strcmp(mode, "segv") == 0)
        *g_null = 1;
    else if (std::strcmp(mode, "abort") == 0)
        std::abort();
    else if (std::strcmp(mode, "fpe") == 0)
        {
        volatile int r = 1 / g_zero;
        (void)r;
        std::raise(SIGFPE); // where the processor does not trap on it
    }
    else if (std::strcmp(mode, "thread") == 0)
        std::thread([] { *g_null = 2; }).join();
    else if (std::strcmp(mode, "overflow") == 0)
        return recurse(0);
    else if (std::strcmp(mode, "thread-overflow") == 0)
        std::thread([] {
            lv::prepareCrashStack();
            recurse(0);
        }).join();
    return 0;
}
