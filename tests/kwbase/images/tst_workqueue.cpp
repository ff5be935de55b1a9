// The decoders' own work queue: every job runs once, on its few threads,
// what a job hands to the GUI thread arrives there, and the queue going stops
// what has not started and waits for what runs.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>

#include "kwworkqueue.h"

class TestWorkQueue : public QObject
{
    Q_OBJECT

private slots:
    void jobsRunOnceOnTheQueuesThreadsAndAnswerOnTheGuiThread()
    {
        constexpr int Threads = 2;
        constexpr int Jobs = 200;
        std::mutex mutex;
        std::set<std::thread::id> workers;
        std::vector<int> answered;
        bool offGuiThread = true;
        // Goes first: no job outlives what it writes to.
        kw::WorkQueue queue("kwTestQueue", Threads, nullptr);
        // Posted from several threads at once, as the decoders do when one
        // job ends and starts the next.
        std::vector<std::thread> posters;
        for (int p = 0; p < 4; ++p) {
            posters.emplace_back([&, p] {
                for (int i = p; i < Jobs; i += 4) {
                    queue.post([&, i] {
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            workers.insert(std::this_thread::get_id());
                            offGuiThread = offGuiThread
                                && QThread::currentThread() != QCoreApplication::instance()->thread();
                        }
                        // A plain value written here is read on the GUI thread.
                        auto value = std::make_shared<int>(i);
                        kw::runOnGuiThread([&answered, value] {
                            QVERIFY(QThread::currentThread() == QCoreApplication::instance()->thread());
                            answered.push_back(*value);
                        });
                    });
                }
            });
        }
        for (std::thread &poster : posters)
            poster.join();
        QTRY_COMPARE(int(answered.size()), Jobs);
        std::sort(answered.begin(), answered.end());
        for (int i = 0; i < Jobs; ++i)
            QCOMPARE(answered[size_t(i)], i);
        QVERIFY(offGuiThread);
        QVERIFY(workers.size() <= size_t(Threads));
    }

    void goingDropsWaitingJobsAndWaitsForRunningOnes()
    {
        auto queue = std::make_unique<kw::WorkQueue>("kwTestQueue", 1, nullptr);
        std::atomic<bool> running{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
        std::atomic<int> ran{0};
        queue->post([&] {
            running = true;
            while (!release)
                std::this_thread::yield();
            finished = true;
        });
        // The running job ends only once the waiting ones were let go: by the
        // queue going, never by running.
        struct Releaser
        {
            explicit Releaser(std::atomic<bool> *flag)
                : release(flag)
            {
            }
            ~Releaser() { *release = true; }
            std::atomic<bool> *release;
        };
        auto releaser = std::make_shared<Releaser>(&release);
        queue->post([&ran, releaser] { ++ran; });
        releaser.reset();
        for (int i = 0; i < 10; ++i)
            queue->post([&ran] { ++ran; });
        QTRY_VERIFY(running);
        queue.reset();
        QVERIFY(finished);
        QCOMPARE(ran.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWorkQueue)
#include "tst_workqueue.moc"
