#pragma once

#include <string>

#include <QByteArray>
#include <QString>

#include "zkmessage.h"

namespace gloox {
class Tag;
}

// What one incoming message element is, read in a fixed order: the server's
// offline notice, a receipt, a broadcast notice, add-friend information or a
// chat message. Reading decides nothing about people; the message manager
// does that.
struct ZKIncomingMessage
{
    enum Kind {
        Dropped,         // nothing to do; the session stays open
        OfflineNotice,   // `body` is the notice; the session stays open
        Receipt,         // `receiptId` from `sender`
        EmptyReceipt,    // a receipt without id: nothing to do, session stays open
        Notice,          // `message` goes on the notice road
        Chat             // `message` (type 1 or 3) goes on the chat road
    };

    Kind kind = Dropped;
    QString body;            // the offline notice's text
    std::string receiptId;
    QString sender;          // the sender's bare JID
    ZKMessage message;
    // Recognises `message` when it is delivered again (sent again under the
    // same id after a lost receipt, or handed out again by the server after a
    // broken connection): a digest of the sender, the id it gave the message,
    // its time stamp and its text. Empty for a message without id.
    QByteArray repeatKey;

    // Reads `element` (a "message" element). `server` is the XMPP domain,
    // `self` the account's own user name, `now` the time text for messages
    // that carry no delayed-delivery stamp.
    static ZKIncomingMessage read(const gloox::Tag &element, const QString &server,
                                  const std::string &self, const std::string &now);
};

