/*
 * Repeats one stored message id at a fixed interval through a QTimer until stop() is called.
 */
#include "msgsendedstatus.h"

#include <QTimer>

MsgSendedStatus::MsgSendedStatus(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &MsgSendedStatus::slotTimeout);
}

void MsgSendedStatus::start(int id, int intervalMs)
{
    m_msgId = id;
    // Starting a running timer restarts it, so a later call replaces id and interval.
    m_timer->start(intervalMs);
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
