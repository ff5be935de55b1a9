/*
 * Turns one message element into a ZKIncomingMessage by testing the kinds in a fixed order and
 * returning at the first match. Headline notices and receipts leave before `message` is filled;
 * what remains gets its common fields and repeat key first, and the branches after that replace or
 * extend them. Child elements are looked up by name and a missing one reads as an empty string, so
 * an absent part is no error.
 */
#include "zkincomingmessage.h"

#include <QCryptographicHash>

#include <gloox/jid.h>
#include <gloox/tag.h>

#include "kwglobal.h"

namespace {

const gloox::Tag *childNamed(const gloox::Tag &parent, const std::string &name)
{
    // By name alone, whatever the namespace.
    for (const gloox::Tag *child : parent.children()) {
        if (child && child->name() == name)
            return child;
    }
    return nullptr;
}

std::string textOf(const gloox::Tag *tag)
{
    return tag ? tag->cdata() : std::string();
}

bool isServer(const gloox::JID &jid, const QString &server)
{
    return jid.username().empty() && jid.resource().empty()
        && QString::fromStdString(jid.server()).compare(server, Qt::CaseInsensitive) == 0;
}

// The user part as the sender wrote it: in front of the last "@" of the bare JID.
std::string userPart(const std::string &jid)
{
    const std::string bare = jid.substr(0, jid.find('/'));
    const std::string::size_type at = bare.rfind('@');
    return at == std::string::npos ? std::string() : bare.substr(0, at);
}

// "1", "true" and "yes" all count as set; an empty value, "0" and "false" count as unset.
bool flagOf(const std::string &value)
{
    return !(value.empty() || value == "0" || value == "false");
}

// The delayed-delivery stamp, verbatim, in either of its two published forms.
std::string stampOf(const gloox::Tag &element)
{
    for (const gloox::Tag *child : element.children()) {
        if (!child)
            continue;
        if ((child->name() == "delay" && child->xmlns() == "urn:xmpp:delay")
            || (child->name() == "x" && child->xmlns() == "jabber:x:delay")) {
            // A delay element without a stamp does not end the search, so a later one in the other
            // form can still supply it.
            if (child->hasAttribute("stamp"))
                return child->findAttribute("stamp");
        }
    }
    return std::string();
}

// Font attributes that are absent leave the defaults of ZKMessage in place. Pictures are appended
// in document order with the name and the encoded text just as the peer sent them; nothing is
// decoded or checked here.
void readChatParts(const gloox::Tag &custom, ZKMessage &m)
{
    m.nick = kw::boundedPeerText(textOf(childNamed(custom, "nick")));
    m.msgformat = textOf(childNamed(custom, "format"));
    if (const gloox::Tag *font = childNamed(custom, "font")) {
        for (const gloox::Tag::Attribute *a : font->attributes()) {
            const std::string &name = a->name();
            const std::string &value = a->value();
            if (name == "family") {
                m.font.setFamily(QString::fromStdString(value));
            } else if (name == "size") {
                bool ok = false;
                const int size = QString::fromStdString(value).toInt(&ok);
                // Not a number reads as 0, which leaves the size unchanged.
                if (ok && size > 0)
                    m.font.setPointSize(size);
            } else if (name == "italic") {
                m.font.setItalic(flagOf(value));
            } else if (name == "bold") {
                m.font.setBold(flagOf(value));
            } else if (name == "underline") {
                m.font.setUnderline(flagOf(value));
            } else if (name == "color") {
                m.color = value;
            }
        }
    }
    for (const gloox::Tag *child : custom.children()) {
        if (child && child->name() == "MessagePicture")
            m.filenames.append(qMakePair(textOf(childNamed(*child, "FileName")), textOf(childNamed(*child, "data"))));
    }
}

QByteArray repeatKeyOf(const gloox::JID &from, const std::string &id, const std::string &stamp,
                       const std::string &body)
{
    // Without an id, a repeat could not be told from a second message with the same text, so no
    // key is made.
    if (id.empty())
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string &part : {from.bare(), id, stamp, body}) {
        hash.addData(QByteArrayView(part.data(), qsizetype(part.size())));
        // The zero byte closes each part, so that id "ab" with stamp "c" and id "a" with stamp
        // "bc" give different digests.
        hash.addData(QByteArrayView("\0", 1));
    }
    return hash.result();
}

} // namespace

ZKIncomingMessage ZKIncomingMessage::read(const gloox::Tag &element, const QString &server,
                                          const std::string &self, const std::string &now)
{
    ZKIncomingMessage in;
    const gloox::JID from(element.findAttribute("from"));
    in.sender = QString::fromStdString(from.bare());

    // The offline notice counts only from the server itself.
    if (element.findAttribute("type") == "headline" && isServer(from, server)) {
        in.kind = OfflineNotice;
        in.body = QString::fromStdString(textOf(childNamed(element, "body")));
        return in;
    }

    // Tested before the message fields are read, so a body inside a receipt is ignored.
    if (childNamed(element, "received")) {
        in.receiptId = element.findAttribute("id");
        in.kind = in.receiptId.empty() ? EmptyReceipt : Receipt;
        return in;
    }

    ZKMessage &m = in.message;
    m.type = ZKMessage::Received;
    m.msgbody = textOf(childNamed(element, "body"));
    m.msgfrom = userPart(element.findAttribute("from"));
    m.msgto = userPart(element.findAttribute("to"));
    const std::string stamp = stampOf(element);
    m.msgtime = stamp.empty() ? now : stamp;
    // Hashes the stamp as sent and not msgtime: for an unstamped message msgtime is `now`, which
    // would give the same message a new key at its next delivery.
    in.repeatKey = repeatKeyOf(from, element.findAttribute("id"), stamp, m.msgbody);

    const gloox::Tag *custom = childNamed(element, "custom_msg");
    // Without custom_msg, a message that fails the broadcast test below returns with kind still
    // Dropped, although its fields and key are filled.
    if (!custom) {
        // Notices come only from the broadcast account of our own server.
        const bool broadcastName = QString::fromStdString(m.msgfrom).toUpper() == kw::BroadcastUser;
        if (broadcastName && from.resource().empty()
            && QString::fromStdString(from.server()).compare(server, Qt::CaseInsensitive) == 0) {
            // The name was matched without regard to case, so the constant's spelling replaces the
            // sender's.
            m.msgfrom = kw::BroadcastUser.toStdString();
            in.kind = Notice;
        }
        return in;
    }

    if (const gloox::Tag *answer = childNamed(*custom, "addfriendinfo")) {
        ZKMessage info;
        info.type = ZKMessage::AddFriendInfo;
        info.msgfrom = m.msgfrom;
        info.msgto = self;
        info.msgformat = textOf(answer);
        // Shown as the answer's note.
        info.msgbody = kw::boundedPeerText(m.msgbody);
        info.msgtime = m.msgtime;
        // `m` refers to in.message, so this replaces the whole message and drops what was read
        // before, except the fields copied above. The repeat key lives outside it and still covers
        // the unbounded body.
        m = info;
        in.kind = Chat;
        return in;
    }

    readChatParts(*custom, m);
    in.kind = Chat;
    return in;
}
