/*
 * Fetches a peer's history from the message manager in load() and converts one slice of it per
 * page() call, asking the manager then whether each sent message is still pending.
 */
#include "zkchathistorypages.h"

#include <algorithm>

#include "kwmessagepictures.h"
#include "zkmessagemanager.h"

void ZKChatHistoryPages::load(const QString &peer)
{
    m_messages = ZKMessageManager::mmInstance()->historyOfUser(peer);
}

QList<ZKChatHistoryPages::Entry> ZKChatHistoryPages::page(int page) const
{
    QList<Entry> out;
    if (page < 1)
        return out;
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const QString folder = mm->tempDir();
    // Page 2 covers indexes 30 to 59; past the end, first is not below end and the loop never
    // runs.
    const qsizetype first = qsizetype(page - 1) * PageSize;
    const qsizetype end = std::min<qsizetype>(first + PageSize, m_messages.size());
    for (qsizetype i = first; i < end; ++i) {
        const int type = m_messages.typeAt(i);
        // Skipped messages still count in the slice, so a page may hold fewer entries.
        if (type != ZKMessage::Sent && type != ZKMessage::Received)
            continue;
        Entry entry;
        entry.msg = m_messages.at(i);
        entry.picturePaths = kw::picturePaths(entry.msg, folder);
        entry.unconfirmed = type == ZKMessage::Sent && mm->isSendedMsgPending(std::to_string(entry.msg.id));
        out.append(std::move(entry));
    }
    return out;
}
