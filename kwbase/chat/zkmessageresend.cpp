/*
 * Repeats the send of a stored message: the message manager supplies its state and contents,
 * missing picture bytes are refilled from disk, and the XMPP thread gets the rebuilt elements
 * under the old id.
 */
#include "zkmessageresend.h"

#include <memory>

#include <gloox/tag.h>

#include "kwchatelements.h"
#include "kwchatpictures.h"
#include "kwmessagepictures.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zkxmppthread.h"

ZKMessageResend::Outcome ZKMessageResend::resend(int msgId, const QString &peer)
{
    if (msgId < 0 || peer.isEmpty())
        return Refused;
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const std::string id = std::to_string(msgId);
    // Asked before the pending check, so a message whose receipt has arrived is reported as
    // AlreadyConfirmed and not as Refused.
    if (mm->getSendedMsgStatusById(id))
        return AlreadyConfirmed;
    if (!mm->isSendedMsgPending(id))
        return Refused;
    ZKMessage msg = mm->getMessageById(msgId);
    if (msg.id != msgId || msg.type != ZKMessage::Sent || QString::fromStdString(msg.msgto) != peer)
        return Refused;
    // The history keeps a picture by its file name only: the bytes go out
    // again from the file, read as any chat picture is.
    const QStringList paths = kw::picturePaths(msg, mm->tempDir());
    // Pairs names with paths by index, stopping at the shorter list; bytes already present are
    // kept.
    for (int i = 0; i < msg.filenames.size() && i < paths.size(); ++i) {
        if (!msg.filenames[i].second.empty() || paths[i].isEmpty())
            continue;
        const QByteArray bytes = kw::readChatPicture(paths[i]);
        msg.filenames[i].second = bytes.toBase64().toStdString();
    }

    std::list<gloox::Tag *> tags = kw::chatMessageElements(msg, zkFriendsDatas::datasInstance()->getSelfCard().nick_name);
    ZKXmppThread::xmppInstance()->sendMsg(&tags, msg.msgto, msg.msgbody, msg.msgtime, id);
    return Resent;
}
