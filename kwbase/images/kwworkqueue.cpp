#include "kwworkqueue.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QPointer>

namespace kw {

namespace {

// The jobs waiting for the GUI thread, and the object whose event wakes it.
// The object is made on the GUI thread as a child of the application object
// and says, when it goes, that no more jobs are taken.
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
        if (!m_receiver)
            return;
        m_jobs.push_back(std::move(job));
        // One wake-up for all the jobs posted before the GUI thread takes them.
        if (m_jobs.size() == 1)
            QMetaObject::invokeMethod(m_receiver, [this] { runAll(); }, Qt::QueuedConnection);
    }

    // On the GUI thread, before any job is posted from elsewhere.
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_receiver || !QCoreApplication::instance())
            return;
        m_receiver = new QObject(QCoreApplication::instance());
        QObject::connect(m_receiver, &QObject::destroyed, [this] {
            std::deque<std::function<void()>> dropped;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_receiver = nullptr;
            dropped.swap(m_jobs);
        });
    }

private:
    void runAll()
    {
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            jobs.swap(m_jobs);
        }
        for (std::function<void()> &job : jobs)
            job();
    }

    std::mutex m_mutex;
    QObject *m_receiver = nullptr;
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
