#include "kwworkqueue.h"

#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace kw {

namespace {

// The jobs waiting for the GUI thread, and what wakes it: an eventfd of its
// own, watched on the GUI thread. A worker only writes to it, so nothing the
// worker made (a queued call, an event) is read or freed on the GUI thread
// before the inbox's mutex orders the two; the descriptor's write and read
// order them once more for ThreadSanitizer. Made on the GUI thread as a child
// of the application object; when it goes, no more jobs are taken.
class GuiInbox
{
public:
    static GuiInbox &state()
    {
        static GuiInbox *inbox = new GuiInbox;
        return *inbox;
    }

    void post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_wake < 0)
            return;
        m_jobs.push_back(std::move(job));
        // One wake-up for all the jobs posted before the GUI thread takes them.
        if (m_jobs.size() == 1) {
            const quint64 one = 1;
            if (::write(m_wake, &one, sizeof one) < 0 && errno != EAGAIN)
                qWarning("Work queue: the GUI thread could not be woken: %s", std::strerror(errno));
        }
    }

    // On the GUI thread, before any job is posted from elsewhere.
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_wake >= 0 || !QCoreApplication::instance())
            return;
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            qWarning("Work queue: no descriptor to wake the GUI thread: %s", std::strerror(errno));
            return;
        }
        m_wake = wake;
        auto *notifier = new QSocketNotifier(wake, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [this] { runAll(); });
        QObject::connect(notifier, &QObject::destroyed, [this] {
            std::deque<std::function<void()>> dropped;
            std::lock_guard<std::mutex> lock(m_mutex);
            ::close(m_wake);
            m_wake = -1;
            dropped.swap(m_jobs);
        });
    }

private:
    // GUI thread.
    void runAll()
    {
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            quint64 count;
            if (::read(m_wake, &count, sizeof count) < 0 && errno != EAGAIN)
                qWarning("Work queue: its wake-up could not be read: %s", std::strerror(errno));
            jobs.swap(m_jobs);
        }
        for (std::function<void()> &job : jobs)
            job();
    }

    std::mutex m_mutex;
    int m_wake = -1;
    std::deque<std::function<void()>> m_jobs;
};

} // namespace

WorkQueue::WorkQueue(const char *name, int threads, QObject *parent)
    : QObject(parent)
{
    GuiInbox::state().open();
    m_threads.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { work(); });
        pthread_setname_np(m_threads.back().native_handle(), name);
    }
}

WorkQueue::~WorkQueue()
{
    {
        // What the dropped jobs hold goes before the wait, outside the lock.
        std::deque<std::function<void()>> dropped;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_jobs);
    }
    m_ready.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void WorkQueue::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_ready.notify_one();
}

void WorkQueue::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

void runOnGuiThread(std::function<void()> job)
{
    GuiInbox::state().post(std::move(job));
}

} // namespace kw
