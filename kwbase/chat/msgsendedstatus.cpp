#include "msgsendedstatus.h"

#include <atomic>

#include <QTimer>

namespace {

std::atomic<int> g_intervalForTesting{0};

} // namespace

MsgSendedStatus::MsgSendedStatus(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &MsgSendedStatus::slotTimeout);
}

void MsgSendedStatus::start(int id)
{
    m_msgId = id;
    const int shortened = g_intervalForTesting.load();
    m_timer->start(shortened > 0 ? shortened : CheckIntervalMs);
}

void MsgSendedStatus::stop()
{
    m_timer->stop();
}

bool MsgSendedStatus::isActive() const
{
    return m_timer->isActive();
}

void MsgSendedStatus::slotTimeout()
{
    emit signalMsgId(m_msgId);
}

void MsgSendedStatus::setCheckIntervalForTesting(int ms)
{
    g_intervalForTesting.store(ms);
}
