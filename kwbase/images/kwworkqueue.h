#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <QObject>

namespace kw {

// A fixed number of threads of our own that run the jobs posted to them, first
// posted, first run. The hand-over goes through a std::mutex and a
// std::condition_variable, which ThreadSanitizer sees: Qt's thread pool hands
// over through futexes inside Qt, where it sees nothing and reports every
// value passed as a race. Lives as long as the application object: when that
// goes, jobs not yet started are dropped and running ones are waited for, so
// no decode outlives the image plugins it uses.
class WorkQueue : public QObject
{
public:
    // `name` names the threads for debuggers and profilers (15 characters at most).
    WorkQueue(const char *name, int threads, QObject *parent);
    ~WorkQueue() override;

    // From any thread; dropped once the queue is going.
    void post(std::function<void()> job);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// Runs `job` on the GUI thread at its next turn of the event loop. What the
// caller wrote before is seen by `job`: they are handed over under a mutex of
// ours, and an eventfd of ours wakes the GUI thread, not an object posted
// through Qt's event queue, whose hand-over ThreadSanitizer cannot see. From
// any thread, once a WorkQueue was made; jobs posted once the application
// object is gone are dropped.
void runOnGuiThread(std::function<void()> job);

} // namespace kw
