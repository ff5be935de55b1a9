#include "zkchatsendqueue.h"

#include <list>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtAlgorithms>

#include <gloox/tag.h>

#include "kwchatelements.h"
#include "kwmessagepictures.h"
#include "msgsendedstatus.h"
#include "zkmessagemanager.h"
#include "zkxmppthread.h"

struct ZKChatSendQueue::Job
{
    ZKMessage msg; // its pictures go in when they have been read
    std::string ownNick;
    bool survey = false;
    bool ready = true;
    ZKOutgoingMessage content;
    // The message's elements once built; owned until they are sent.
    std::list<gloox::Tag *> tags;

    ~Job() { qDeleteAll(tags); }

    // Reads the pictures into the message and builds its elements (any thread).
    void prepare()
    {
        content.readPictures(kw::MaxPictureBytes);
        if (content.status != ZKOutgoingMessage::Ready)
            return;
        msg.filenames = std::move(content.pictures);
        tags = kw::chatMessageElements(msg, ownNick);
    }

    // Keeps the record and hands the message to the connection. The record
    // goes first: a receipt that comes at once then finds it and stores it.
    void keepAndSend()
    {
        if (tags.empty())
            tags = kw::chatMessageElements(msg, ownNick);
        const std::string id = std::to_string(msg.id);
        const std::string to = msg.msgto;
        const std::string body = msg.msgbody;
        const std::string stamp = msg.msgtime;
        if (!survey)
            ZKMessageManager::mmInstance()->setMessageStazan(std::move(msg), -1);
        ZKXmppThread::xmppInstance()->sendMsg(&tags, to, body, stamp, id);
        tags.clear(); // the stanza owns them now
    }
};

ZKChatSendQueue::ZKChatSendQueue(QObject *parent)
    : QObject(parent)
    , m_checkIntervalMs(MsgSendedStatus::CheckIntervalMs)
{
}

ZKChatSendQueue::~ZKChatSendQueue()
{
    // Messages waiting behind a picture still go out; one whose pictures
    // are still being read goes out by itself when they are.
    for (const std::shared_ptr<Job> &job : m_jobs) {
        if (job->ready && job->content.status == ZKOutgoingMessage::Ready)
            job->keepAndSend();
    }
}

void ZKChatSendQueue::send(ZKMessage msg, ZKOutgoingMessage content, std::string ownNick, bool survey)
{
    auto job = std::make_shared<Job>();
    job->msg = std::move(msg);
    job->ownNick = std::move(ownNick);
    job->survey = survey;
    job->content = std::move(content);
    m_jobs.push_back(job);
    if (job->content.hasPictureFiles()) {
        // Reading and encoding a large picture would stall the window.
        job->ready = false;
        QPointer<ZKChatSendQueue> queue(this);
        QThreadPool::globalInstance()->start([job, queue]() mutable {
            job->prepare();
            QMetaObject::invokeMethod(
                qApp,
                [job, queue = std::move(queue)] {
                    job->ready = true;
                    if (queue)
                        queue->dispatch();
                    else if (job->content.status == ZKOutgoingMessage::Ready)
                        job->keepAndSend(); // the window closed meanwhile: still sent and kept
                },
                Qt::QueuedConnection);
        });
    }
    dispatch();
}

void ZKChatSendQueue::dispatch()
{
    while (!m_jobs.empty() && m_jobs.front()->ready) {
        const std::shared_ptr<Job> job = m_jobs.front();
        m_jobs.pop_front();
        const int id = int(job->msg.id);
        if (job->content.status == ZKOutgoingMessage::TooLarge) {
            emit signalTooLarge(id);
            continue;
        }
        job->keepAndSend();
        emit signalSent(id);
        auto *watchdog = new MsgSendedStatus(this);
        connect(watchdog, &MsgSendedStatus::signalMsgId, this, &ZKChatSendQueue::checkMessage);
        watchdog->start(id, m_checkIntervalMs);
    }
}

MsgSendedStatus *ZKChatSendQueue::watchdogOf(int msgId) const
{
    for (MsgSendedStatus *watchdog : findChildren<MsgSendedStatus *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (watchdog->isActive() && watchdog->msgId() == msgId)
            return watchdog;
    }
    return nullptr;
}

void ZKChatSendQueue::checkMessage(int msgId)
{
    if (msgId == -1)
        return;
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const std::string id = std::to_string(msgId);
    if (!mm->getSendedMsgStatusById(id)) {
        emit signalUnconfirmed(msgId);
        return;
    }
    if (MsgSendedStatus *watchdog = watchdogOf(msgId)) {
        watchdog->stop();
        watchdog->deleteLater();
    }
    mm->removeSendedMsgById(id);
    emit signalConfirmed(msgId);
}

QList<int> ZKChatSendQueue::watchedIds() const
{
    QList<int> ids;
    for (const MsgSendedStatus *watchdog : findChildren<MsgSendedStatus *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (watchdog->isActive())
            ids << watchdog->msgId();
    }
    return ids;
}
