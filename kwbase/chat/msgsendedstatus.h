#pragma once

#include <QObject>

class QTimer;

// The send watchdog of one sent message: after every interval it asks its
// send queue to check whether the server confirmed the message; the queue
// stops and deletes it once confirmed. A child of the queue, which is a
// child of the chat window, so closing the window ends it.
class MsgSendedStatus : public QObject
{
    Q_OBJECT

public:
    // Time between two checks, the first one counted from the send.
    static constexpr int CheckIntervalMs = 4000;

    explicit MsgSendedStatus(QObject *parent = nullptr);

    // Watches `id`: keeps it and starts the repeating timer.
    void start(int id, int intervalMs = CheckIntervalMs);
    void stop();
    int msgId() const { return m_msgId; }
    bool isActive() const;

signals:
    void signalMsgId(int msgId);

public slots:
    void slotTimeout();

private:
    QTimer *m_timer = nullptr;
    int m_msgId = -1;
};
