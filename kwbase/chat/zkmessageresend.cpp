#include "zkmessageresend.h"

#include <memory>

#include <gloox/tag.h>

#include "kwchatelements.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zkxmppthread.h"

ZKMessageResend::Outcome ZKMessageResend::resend(int msgId, const QString &peer)
{
    if (msgId < 0 || peer.isEmpty())
        return Refused;
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const std::string id = std::to_string(msgId);
    if (mm->getSendedMsgStatusById(id))
        return AlreadyConfirmed;
    if (!mm->isSendedMsgPending(id))
        return Refused;
    const ZKMessage msg = mm->getMessageById(msgId);
    if (msg.id != msgId || msg.type != ZKMessage::Sent || QString::fromStdString(msg.msgto) != peer)
        return Refused;

    std::list<gloox::Tag *> tags = kw::chatMessageElements(msg, zkFriendsDatas::datasInstance()->getSelfCard().nick_name);
    ZKXmppThread::xmppInstance()->sendMsg(&tags, msg.msgto, msg.msgbody, msg.msgtime, id);
    return Resent;
}
