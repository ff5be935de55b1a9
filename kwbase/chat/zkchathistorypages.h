#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "zkmessage.h"
#include "zkmessagehistory.h"

// The history panel's pages of one conversation: the messages the message
// manager kept with the peer when the panel opened, PageSize to a page,
// page 1 the oldest. Converted a page at a time, so a long conversation
// opens at once.
class ZKChatHistoryPages
{
public:
    // Messages a history page shows.
    static constexpr int PageSize = 30;

    // One message of a page as the view shows it.
    struct Entry
    {
        ZKMessage msg;
        // Where its pictures lie, one path a picture (empty: no file).
        QStringList picturePaths;
        // Sent, and its receipt never came, in this session or an earlier
        // one: shown as not delivered, with its resend link.
        bool unconfirmed = false;
    };

    // Reads the conversation with `peer` (the escaped user name).
    void load(const QString &peer);

    int pageCount() const { return int((m_messages.size() + PageSize - 1) / PageSize); }
    QList<ZKMessage> messages() const { return m_messages.messages(); }
    // The sent and received messages of `page` (from 1), oldest first;
    // nothing for a page outside the history.
    QList<Entry> page(int page) const;

private:
    ZKMessageHistory m_messages;
};
