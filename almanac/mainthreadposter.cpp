#include "mainthreadposter.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace phprpc {

namespace {

std::mutex g_posterLock;
std::shared_ptr<IMainThreadPoster> g_poster;

// What the waiting thread and the main thread share for one hand-over.
struct Handover {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr failure;

    void finish()
    {
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
        done.notify_all();
    }
};

// The work as posted: it reports to the waiting thread when it has run, and
// also when the poster destroys it unrun.
class PostedWork {
public:
    PostedWork(std::function<void()> work, std::shared_ptr<Handover> handover)
        : m_work(std::move(work)), m_handover(std::move(handover))
    {
    }
    PostedWork(PostedWork &&other) noexcept = default;
    PostedWork(const PostedWork &) = delete;
    ~PostedWork()
    {
        if (m_handover)
            m_handover->finish();
    }

    void operator()()
    {
        if (!m_handover)
            return;
        try {
            m_work();
        } catch (...) {
            m_handover->failure = std::current_exception();
        }
        m_handover->finish();
        m_handover.reset();
    }

private:
    std::function<void()> m_work;
    std::shared_ptr<Handover> m_handover;
};

} // namespace

void SetMainThreadPoster(std::shared_ptr<IMainThreadPoster> poster)
{
    std::lock_guard<std::mutex> guard(g_posterLock);
    g_poster = std::move(poster);
}

std::shared_ptr<IMainThreadPoster> MainThreadPoster()
{
    std::lock_guard<std::mutex> guard(g_posterLock);
    return g_poster;
}

void Synchronize(std::function<void()> work)
{
    const std::shared_ptr<IMainThreadPoster> poster = MainThreadPoster();
    if (!poster) {
        work();
        return;
    }
    auto handover = std::make_shared<Handover>();
    // std::function wants a copyable target: the work travels in a shared
    // holder, which still reports when the last copy goes unrun.
    auto posted = std::make_shared<PostedWork>(std::move(work), handover);
    poster->Post([posted] { (*posted)(); });
    posted.reset();
    std::unique_lock<std::mutex> guard(handover->lock);
    handover->done.wait(guard, [&] { return handover->finished; });
    if (handover->failure)
        std::rethrow_exception(handover->failure);
}

} // namespace phprpc
