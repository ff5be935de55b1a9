#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

// Someone has the FIFO open for reading exactly when its writing end opens
// without blocking. Then the tripwire notes it and closes again, which ends
// the reader's wait: a fault fails the test instead of freezing it.
class FifoTripwire
{
public:
    explicit FifoTripwire(const QString &fifo)
        : m_path(QFile::encodeName(fifo))
        , m_thread([this] {
            while (!m_stop) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_tripped = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        })
    {
    }
    ~FifoTripwire()
    {
        m_stop = true;
        m_thread.join();
    }
    bool tripped() const { return m_tripped; }

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_tripped{false};
    std::thread m_thread;
};
