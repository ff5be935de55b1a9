#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include "prosodyfixture.h"
#include "xmpppeer.h"

// The other side of a conversation with the real client, speaking as another
// client of the platform does: each chat message carries an id, the sender's
// time stamp and a receipt request, and goes out again under the same id
// while its receipt has not come. What the client sends is taken once per id,
// as the client's own store takes what it receives.
class ChatPeer
{
public:
    struct Out
    {
        QString body;
        QString stamp;
        QString pictureName; // a picture sent inline, as the chat window sends one
        QByteArray picture;
        bool confirmed = false;
        int sends = 0;
        QElapsedTimer lastSent;
    };

    ChatPeer(const ProsodyFixture &server, const QString &user, const QString &password, const QString &client)
        : m_xmpp(server, user, password, QStringLiteral("soak"))
        , m_user(user)
        , m_client(server.jid(client))
    {
    }

    XmppPeer &xmpp() { return m_xmpp; }

    // Logs in again when the connection is gone (the server went away).
    bool ensureOnline(int timeoutMs = 20000)
    {
        if (m_xmpp.isConnected())
            return true;
        poll();
        m_seen = 0;
        m_xmpp.clearReceived();
        if (!m_xmpp.login(timeoutMs))
            return false;
        m_xmpp.sendPresence();
        return true;
    }

    // A new message, with a picture when `pictureName` is given; its id.
    QString send(const QString &body, const QString &pictureName = QString(), const QByteArray &picture = QByteArray())
    {
        const QString id = QString::number(m_nextId++);
        Out &out = m_out[id];
        out.body = body;
        out.pictureName = pictureName;
        out.picture = picture;
        out.stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        transmit(id, out);
        return id;
    }

    // Sends again, under their ids, the messages whose receipt has not come
    // within `afterMs` of their last sending.
    int resendUnconfirmed(int afterMs)
    {
        if (!m_xmpp.isConnected())
            return 0;
        int n = 0;
        for (auto it = m_out.begin(); it != m_out.end(); ++it) {
            if (!it->confirmed && it->lastSent.isValid() && it->lastSent.elapsed() >= afterMs) {
                transmit(it.key(), *it);
                ++n;
                ++m_resent;
            }
        }
        return n;
    }

    // Reads what came since the last call: receipts, the client's messages
    // and its presence.
    void poll()
    {
        const QStringList fresh = m_xmpp.receivedFrom(m_seen);
        m_seen += fresh.size();
        for (const QString &stanza : fresh)
            read(stanza);
    }

    const QMap<QString, Out> &sent() const { return m_out; }
    int unconfirmed() const
    {
        int n = 0;
        for (const Out &o : m_out)
            n += o.confirmed ? 0 : 1;
        return n;
    }
    int resent() const { return m_resent; }
    // The client's messages by id, as first taken, and how often each came.
    const QMap<QString, QString> &taken() const { return m_taken; }
    const QMap<QString, int> &arrivals() const { return m_arrivals; }
    // The status text of the client's last available presence, and how many
    // presences of the client came.
    QString clientStatus() const { return m_clientStatus; }
    // Forgets what the client announced: only a presence that comes after
    // this counts.
    void forgetClientPresence()
    {
        poll();
        m_clientStatus.clear();
        m_clientAvailable = false;
    }
    int clientPresences() const { return m_clientPresences; }
    bool clientAvailable() const { return m_clientAvailable; }

private:
    void transmit(const QString &id, Out &out)
    {
        const QString body = out.body.toHtmlEscaped();
        const QString picture = out.pictureName.isEmpty()
            ? QString()
            : QStringLiteral("<MessagePicture><FileName>%1</FileName><data>%2</data></MessagePicture>")
                  .arg(out.pictureName.toHtmlEscaped(), QString::fromLatin1(out.picture.toBase64()));
        m_xmpp.sendXml(QStringLiteral(
            "<message to='%1' id='%2' type='chat'><body>%3</body>"
            "<custom_msg xmlns='jabber:msgcustom'>%6<nick xmlns='http://jabber.org/protocol/nick'>%4</nick>"
            "<format>%3</format><font family='Sans' size='10' italic='false' bold='false' underline='false' "
            "color='#000000'/></custom_msg>"
            "<delay xmlns='urn:xmpp:delay' from='%4' stamp='%5'>msgtime</delay>"
            "<request xmlns='jabber:lorvareceipt'/></message>")
                           .arg(m_client, id, body, m_user, out.stamp, picture));
        ++out.sends;
        out.lastSent.start();
    }

    void read(const QString &stanza)
    {
        QXmlStreamReader xml(stanza);
        if (!xml.readNextStartElement())
            return;
        const QString name = xml.name().toString();
        const QString from = xml.attributes().value(QStringLiteral("from")).toString();
        const QString type = xml.attributes().value(QStringLiteral("type")).toString();
        const QString id = xml.attributes().value(QStringLiteral("id")).toString();
        const bool fromClient = from.section(QLatin1Char('/'), 0, 0) == m_client;
        if (name == QLatin1String("presence")) {
            if (!fromClient)
                return;
            ++m_clientPresences;
            m_clientAvailable = type.isEmpty();
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("status"))
                    m_clientStatus = xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
            if (!m_clientAvailable)
                m_clientStatus.clear();
            return;
        }
        if (name != QLatin1String("message"))
            return;
        QString body;
        bool receipt = false;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("received"))
                receipt = true;
            if (xml.name() == QLatin1String("body"))
                body = xml.readElementText();
            else
                xml.skipCurrentElement();
        }
        if (receipt) {
            auto it = m_out.find(id);
            if (it != m_out.end())
                it->confirmed = true;
            return;
        }
        if (!fromClient || type == QLatin1String("error") || id.isEmpty())
            return;
        if (!m_taken.contains(id))
            m_taken.insert(id, body);
        ++m_arrivals[id];
    }

    XmppPeer m_xmpp;
    QString m_user;
    QString m_client;
    qsizetype m_seen = 0;
    qint64 m_nextId = 700001;
    int m_resent = 0;
    QMap<QString, Out> m_out;
    QMap<QString, QString> m_taken;
    QMap<QString, int> m_arrivals;
    QString m_clientStatus;
    int m_clientPresences = 0;
    bool m_clientAvailable = false;
};
