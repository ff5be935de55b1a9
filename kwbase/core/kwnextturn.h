#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace kw {

// Runs a task once at the next turn of the event loop, however often it is
// asked for before then, so a burst of events costs one update. The task is
// dropped with its context object.
class NextTurn
{
public:
    NextTurn(QObject *context, std::function<void()> task)
        : m_context(context)
        , m_task(std::move(task))
    {
    }
    NextTurn(const NextTurn &) = delete;
    NextTurn &operator=(const NextTurn &) = delete;

    void request()
    {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, m_context, [this] {
            m_pending = false;
            m_task();
        });
    }
    bool isPending() const { return m_pending; }

private:
    QObject *m_context;
    std::function<void()> m_task;
    bool m_pending = false;
};

} // namespace kw
