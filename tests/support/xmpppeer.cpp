/*
 * Runs a gloox client on a thread of its own, so that a test can act as a second XMPP user with
 * plain blocking calls. login() starts the thread and waits for the connection; runLoop() then
 * alternates between receiving and running the jobs that sendXml() and sendPresence() have queued.
 * Incoming XML is collected through gloox's log and searched by waitFor() and count(). The test
 * thread and the loop share State under one mutex, and its condition variable is notified whenever
 * a waiting call may have something new to look at. logout() ends the loop and joins the thread.
 */
#include "xmpppeer.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gloox/client.h>
#include <gloox/connectiontcpclient.h>
#include <gloox/connectionlistener.h>
#include <gloox/loghandler.h>
#include <gloox/parser.h>
#include <gloox/tag.h>
#include <gloox/taghandler.h>
#include <gloox/rosterlistener.h>
#include <gloox/rostermanager.h>

#include "prosodyfixture.h"

// Shared between the test's thread and the loop's thread: the fields below lock are read and
// written only while holding it. The gloox callbacks run inside the client's calls on the loop
// thread and take the mutex themselves, so no client call that may trigger one can be made with it
// held.
struct XmppPeer::State : public gloox::ConnectionListener, public gloox::LogHandler, public gloox::RosterListener
{
    std::unique_ptr<gloox::Client> client;
    mutable std::mutex lock;
    std::condition_variable changed;
    // Work for the loop thread, in order of queueing. login() does not clear it, so jobs left over
    // from an ended connection run in the next one.
    std::deque<std::function<void()>> queue;
    QStringList received;
    bool connected = false;
    // Set as the last act of runLoop(); it tells login() that the thread can be joined, and wakes
    // it early when connecting fails.
    bool finished = false;
    bool stop = false;
    bool acceptSubscriptions = true;
    int error = 0;

    void onConnect() override
    {
        std::lock_guard<std::mutex> guard(lock);
        connected = true;
        changed.notify_all();
    }
    void onDisconnect(gloox::ConnectionError e) override
    {
        std::lock_guard<std::mutex> guard(lock);
        connected = false;
        error = e;
        changed.notify_all();
    }
    bool onTLSConnect(const gloox::CertInfo &) override { return true; }
    // The log is used as a tap: it delivers incoming XML as text whatever its kind, without a
    // handler for each stanza type.
    void handleLog(gloox::LogLevel, gloox::LogArea area, const std::string &message) override
    {
        if (area != gloox::LogAreaXmlIncoming)
            return;
        std::lock_guard<std::mutex> guard(lock);
        received << QString::fromStdString(message);
        changed.notify_all();
    }
    void handleItemAdded(const gloox::JID &) override {}
    void handleItemSubscribed(const gloox::JID &) override {}
    void handleItemRemoved(const gloox::JID &) override {}
    void handleItemUpdated(const gloox::JID &) override {}
    void handleItemUnsubscribed(const gloox::JID &) override {}
    void handleRoster(const gloox::Roster &) override {}
    void handleRosterPresence(const gloox::RosterItem &, const std::string &, gloox::Presence::PresenceType,
                              const std::string &) override {}
    void handleSelfPresence(const gloox::RosterItem &, const std::string &, gloox::Presence::PresenceType,
                            const std::string &) override {}
    bool handleSubscriptionRequest(const gloox::JID &, const std::string &) override
    {
        std::lock_guard<std::mutex> guard(lock);
        return acceptSubscriptions;
    }
    bool handleUnsubscriptionRequest(const gloox::JID &, const std::string &) override { return true; }
    void handleNonrosterPresence(const gloox::Presence &) override {}
    void handleRosterError(const gloox::IQ &) override {}
};

// Only prepares the client; nothing connects before login(). The port is read from the server
// here, so the server must have its port by now. User "anna" with resource "phone" on localhost
// becomes anna@localhost/phone.
XmppPeer::XmppPeer(const ProsodyFixture &server, const QString &user, const QString &password,
                   const QString &resource)
    : m_state(std::make_shared<State>())
{
    gloox::JID jid((server.jid(user) + QLatin1Char('/') + resource).toStdString());
    m_state->client = std::make_unique<gloox::Client>(jid, password.toStdString(), server.port());
    // Connects by address, so the JID's domain need not resolve.
    m_state->client->setServer("127.0.0.1");
    m_state->client->setTls(gloox::TLSRequired);
    m_state->client->setCompression(false);
    m_state->client->registerConnectionListener(m_state.get());
    m_state->client->logInstance().registerLogHandler(gloox::LogLevelDebug, gloox::LogAreaXmlIncoming,
                                                      m_state.get());
    // True asks for synchronous subscription requests: the return value of
    // handleSubscriptionRequest() is then the answer sent.
    m_state->client->rosterManager()->registerRosterListener(m_state.get(), true);
}

XmppPeer::~XmppPeer()
{
    logout();
}

// Returns whether the connection stands within the timeout. After a timeout the thread goes on
// trying, and a further call while it runs reports the current state without waiting.
bool XmppPeer::login(int timeoutMs)
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            if (!m_state->finished)
                return m_state->connected;
        }
        // Needed before m_thread is assigned again: assigning to a joinable std::thread terminates
        // the program.
        m_thread.join(); // the connection ended: a new one
    }
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->stop = false;
        m_state->finished = false;
        m_state->error = 0;
    }
    m_thread = std::thread([this] { runLoop(); });
    std::unique_lock<std::mutex> guard(m_state->lock);
    m_state->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_state->connected || m_state->finished; });
    return m_state->connected;
}

void XmppPeer::runLoop()
{
    gloox::Client *client = m_state->client.get();
    // A fresh transport each time: one the server ended may still count
    // itself connected.
    client->setConnectionImpl(new gloox::ConnectionTCPClient(client, client->logInstance(), client->server(),
                                                             client->port()));
    // Non-blocking: connect() only starts the connection and the recv() calls below carry it
    // forward.
    if (client->connect(false)) {
        for (;;) {
            // The timeout is in microseconds, so queued jobs and a stop request wait about 20 ms
            // at most when nothing arrives.
            const gloox::ConnectionError e = client->recv(20000);
            std::deque<std::function<void()>> work;
            bool stop;
            {
                std::lock_guard<std::mutex> guard(m_state->lock);
                // Jobs and stop are taken under the same lock, so what was queued before logout()
                // still runs before the loop ends.
                work.swap(m_state->queue);
                stop = m_state->stop;
            }
            // Run without the lock: a send that fails can call onDisconnect(), which locks the
            // same non-recursive mutex.
            for (auto &job : work)
                job();
            if (e != gloox::ConnNoError || stop)
                break;
        }
    }
    client->disconnect();
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->connected = false;
    m_state->finished = true;
    m_state->changed.notify_all();
}

void XmppPeer::logout()
{
    // Also makes a second call, or one without a login, harmless. The destructor relies on this
    // join: the thread uses this object, and a joinable std::thread may not be destroyed.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->stop = true;
    }
    m_thread.join();
}

bool XmppPeer::isConnected() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->connected;
}

int XmppPeer::lastError() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->error;
}

QString XmppPeer::bareJid() const
{
    return QString::fromStdString(m_state->client->jid().bare());
}

QString XmppPeer::fullJid() const
{
    return QString::fromStdString(m_state->client->jid().full());
}

void XmppPeer::setAcceptSubscriptions(bool accept)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->acceptSubscriptions = accept;
}

void XmppPeer::sendXml(const QString &xml)
{
    const std::string text = xml.toStdString();
    std::lock_guard<std::mutex> guard(m_state->lock);
    gloox::Client *client = m_state->client.get();
    // The raw client pointer stays valid because the thread is joined before m_state is released.
    m_state->queue.push_back([client, text] {
        struct Collector : gloox::TagHandler
        {
            // Cloned because the parser deletes its own tag once this handler returns.
            void handleTag(gloox::Tag *tag) override { tags.push_back(tag->clone()); }
            std::vector<gloox::Tag *> tags;
        } collector;
        gloox::Parser parser(&collector);
        // feed() wants a string it may modify, while the captured text is const here. Text with
        // several top-level elements sends each of them, in order.
        std::string data = text;
        parser.feed(data);
        for (gloox::Tag *tag : collector.tags)
            client->send(tag); // the client takes the tag over
    });
}

void XmppPeer::sendPresence(const QString &status)
{
    const std::string text = status.toStdString();
    std::lock_guard<std::mutex> guard(m_state->lock);
    gloox::Client *client = m_state->client.get();
    m_state->queue.push_back([client, text] { client->setPresence(gloox::Presence::Available, 0, text); });
}

QStringList XmppPeer::received() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->received;
}

// For a test that remembers how many stanzas it had seen: with 5 received, 3 gives the last two
// and 5 gives an empty list.
QStringList XmppPeer::receivedFrom(qsizetype first) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return first >= m_state->received.size() ? QStringList() : m_state->received.mid(first);
}

void XmppPeer::clearReceived()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->received.clear();
}

// Plain, case-sensitive substring tests in any order; an empty list of parts matches every stanza.
static bool matches(const QString &stanza, const QStringList &parts)
{
    for (const QString &part : parts) {
        if (!stanza.contains(part))
            return false;
    }
    return true;
}

// Looks through everything received since the last clearReceived(), so a stanza that came before
// the call counts and returns at once. Gives the earliest match, or a null string at the timeout.
QString XmppPeer::waitFor(const QStringList &parts, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_state->lock);
    QString found;
    m_state->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        for (const QString &stanza : std::as_const(m_state->received)) {
            if (matches(stanza, parts)) {
                found = stanza;
                return true;
            }
        }
        return false;
    });
    return found;
}

int XmppPeer::count(const QStringList &parts) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    int n = 0;
    for (const QString &stanza : std::as_const(m_state->received))
        n += matches(stanza, parts) ? 1 : 0;
    return n;
}
