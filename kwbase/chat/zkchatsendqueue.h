#pragma once

#include <deque>
#include <memory>
#include <string>

#include <QList>
#include <QObject>

#include "zkmessage.h"
#include "zkoutgoingmessage.h"

class MsgSendedStatus;

// The messages one chat window sends, in the order they were sent: one with
// pictures waits until they are read and encoded off the GUI thread, and
// those sent after it wait behind it. Each message handed to the connection
// gets a watchdog that asks every MsgSendedStatus::CheckIntervalMs whether
// the server confirmed it. A child of its window: closing the window ends
// the watchdogs, and what was asked is still sent and kept.
class ZKChatSendQueue : public QObject
{
    Q_OBJECT

public:
    explicit ZKChatSendQueue(QObject *parent = nullptr);
    // Sends what is ready; a message whose pictures are still being read
    // goes out by itself when they are.
    ~ZKChatSendQueue() override;

    // Sends `msg` (its id, texts, font and addresses filled in) with the
    // pictures `content` names; `ownNick` is the text of its nick element.
    // A survey request goes out but is not kept.
    void send(ZKMessage msg, ZKOutgoingMessage content, std::string ownNick, bool survey);
    // One check of a sent message: confirmed, its watchdog ends and the
    // connection forgets the id; otherwise the watchdog goes on.
    void checkMessage(int msgId);
    // Ids of the sent messages whose watchdog still runs.
    QList<int> watchedIds() const;
    // Time between two checks of the messages sent from now on; tests
    // shorten it, the window keeps MsgSendedStatus::CheckIntervalMs.
    void setCheckInterval(int ms) { m_checkIntervalMs = ms; }

signals:
    // Handed to the connection; emitted before the send returns.
    void signalSent(int msgId);
    // A picture grew past the limit after it was measured: not sent.
    void signalTooLarge(int msgId);
    void signalConfirmed(int msgId);
    void signalUnconfirmed(int msgId);

private:
    struct Job;
    void dispatch();
    MsgSendedStatus *watchdogOf(int msgId) const;

    std::deque<std::shared_ptr<Job>> m_jobs;
    int m_checkIntervalMs;
};
