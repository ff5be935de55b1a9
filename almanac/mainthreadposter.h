#pragma once

#include <functional>
#include <memory>

namespace phprpc {

// The library's way onto the application's main thread, for the callbacks
// of asynchronous calls. The application installs a poster once: a Qt
// program one that queues the work to its GUI thread's event loop, a test
// one of its own. Without a poster the work runs on the thread that hands
// it over.
class IMainThreadPoster {
public:
    virtual ~IMainThreadPoster() = default;
    // Queues `work` to run once on the main thread and returns at once. A
    // poster that can no longer run it (the application is going down)
    // destroys it unrun; the thread waiting for it then goes on.
    virtual void Post(std::function<void()> work) = 0;
};

// Installs the process-wide poster (null removes it).
void SetMainThreadPoster(std::shared_ptr<IMainThreadPoster> poster);
std::shared_ptr<IMainThreadPoster> MainThreadPoster();

// Runs `work` on the main thread through the poster and waits until it has
// run there (or was dropped unrun). An exception of `work` is rethrown here.
void Synchronize(std::function<void()> work);

} // namespace phprpc
