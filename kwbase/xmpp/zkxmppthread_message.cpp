#include "zkxmppthread.h"

// Chat traffic of the connection: sending, receipts and the reading of
// incoming messages.

#include <memory>

#include <QDateTime>

#include <gloox/client.h>
#include <gloox/delayeddelivery.h>
#include <gloox/message.h>
#include <gloox/messagefilter.h>
#include <gloox/messagesession.h>

#include "kwglobal.h"
#include "kwmessagepictures.h"
#include "messageelementextension.h"
#include "messageextension.h"
#include "receiptextension.h"
#include "zkincomingmessage.h"
#include "zkmessagemanager.h"

namespace {

// Set while a message is read from inside a session's filter: the session is
// still in use then and must not be disposed of.
thread_local bool t_insideFilter = false;

// The library hands a session's handler only messages with a body; receipts,
// and notices without text, reach the reader through this filter instead.
class BodylessRelay : public gloox::MessageFilter
{
public:
    BodylessRelay(gloox::MessageSession *session, gloox::MessageHandler *reader)
        : gloox::MessageFilter(session)
        , m_reader(reader)
    {
    }

    void decorate(gloox::Message &) override {}

    void filter(gloox::Message &msg) override
    {
        if (!msg.body().empty())
            return;
        t_insideFilter = true;
        m_reader->handleMessage(msg, m_parent);
        t_insideFilter = false;
    }

private:
    gloox::MessageHandler *m_reader;
};

} // namespace

void ZKXmppThread::registerMessageExtensions()
{
    client->registerStanzaExtension(new MessageExtension());
    client->registerStanzaExtension(new gloox::DelayedDelivery());
    client->registerStanzaExtension(new ReceiptExtension());
    client->registerStanzaExtension(new MessageElementExtension());
}

void ZKXmppThread::removeMessageExtensions()
{
    client->removeStanzaExtension(MessageExtension::ExtensionType);
    client->removeStanzaExtension(gloox::ExtDelay);
    client->removeStanzaExtension(MessageElementExtension::ExtensionType);
}

void ZKXmppThread::sendMsg(std::list<gloox::Tag *> *tags, std::string to, std::string body, std::string stamp,
                           std::string id)
{
    const std::string jid = kw::replaceStr(QString::fromStdString(to), ReplaceAt).toStdString() + "@"
        + kw::server.toStdString();
    gloox::Message msg(gloox::Message::Chat, gloox::JID(jid), body);
    if (!id.empty()) {
        msg.setID(id);
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        mm->setSendedMsgStatus(id, false);
        mm->setSendedMsgPeer(id, QString::fromStdString(gloox::JID(jid).bare()));
    }
    msg.addExtension(new MessageExtension(tags));
    msg.addExtension(new gloox::DelayedDelivery(gloox::JID(selfUsername()), stamp, "msgtime"));
    msg.addExtension(new ReceiptExtension());
    // Built once, here: the custom element takes the caller's elements over.
    auto wire = std::make_shared<std::unique_ptr<gloox::Tag>>(msg.tag());
    // gloox is used on its own thread only; a message that finds no session
    // is freed with the request, and the chat view marks it for a resend.
    postToSession("message", [this, wire] { client->send(wire->release()); });
}

void ZKXmppThread::handleMessageSession(gloox::MessageSession *session)
{
    // At once: every chat message ends its session, so each one opens a new
    // one, and a pause here would hold up everything else the thread receives.
    session->registerMessageHandler(this);
    new BodylessRelay(session, this);
}

void ZKXmppThread::handleMessage(const gloox::Message &msg, gloox::MessageSession *session)
{
    const auto *raw = msg.findExtension<MessageElementExtension>(MessageElementExtension::ExtensionType);
    std::unique_ptr<gloox::Tag> rebuilt;
    const gloox::Tag *element = raw ? raw->element() : nullptr;
    if (!element) {
        rebuilt.reset(msg.tag());
        element = rebuilt.get();
    }
    const std::string now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")).toStdString();
    ZKIncomingMessage in = ZKIncomingMessage::read(*element, kw::server, selfUsername(), now);
    if (in.kind == ZKIncomingMessage::OfflineNotice) {
        emit signalOffline(in.body);
        return;
    }
    kw::zkInfo(element->xml());

    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    switch (in.kind) {
    case ZKIncomingMessage::Receipt:
        mm->acceptReceipt(in.receiptId, in.sender);
        break;
    case ZKIncomingMessage::Notice:
        mm->setMessageStazan(in.message, 0, in.repeatKey);
        break;
    case ZKIncomingMessage::Chat:
        if (in.message.type == ZKMessage::Received)
            kw::keepIncomingPictures(in.message, mm->tempDir());
        mm->setMessageStazan(in.message, -1, in.repeatKey);
        break;
    default:
        return; // the session stays open
    }
    if (session && !t_insideFilter)
        client->disposeMessageSession(session);
}
