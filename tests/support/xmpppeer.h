#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QString>
#include <QStringList>

class ProsodyFixture;
namespace gloox {
class Client;
}

// A small gloox client standing in for a friend, a stranger, the broadcast
// account or a service account. It runs on a thread of its own, records the
// XML of every stanza it receives and sends what a test asks it to. It never
// carries anything secret, so it accepts the test server's certificate.
class XmppPeer
{
public:
    XmppPeer(const ProsodyFixture &server, const QString &user, const QString &password,
             const QString &resource = QStringLiteral("peer"));
    ~XmppPeer();

    // Connects and waits until logged in (true) or refused (false, see
    // lastError()). After a connection the server ended, logs in again.
    bool login(int timeoutMs = 20000);
    void logout();
    bool isConnected() const;
    int lastError() const;

    QString bareJid() const;
    QString fullJid() const;

    // Whether subscription requests to this peer are approved (default) or refused.
    void setAcceptSubscriptions(bool accept);

    // Raw stanza text, sent on the peer's thread.
    void sendXml(const QString &xml);
    void sendPresence(const QString &status = QString());

    QStringList received() const;
    // The received stanzas from index `first` on (what came since a caller
    // last looked, without copying the whole list each time).
    QStringList receivedFrom(qsizetype first) const;
    void clearReceived();
    // Waits until a received stanza contains every one of `parts`; returns it (empty on timeout).
    QString waitFor(const QStringList &parts, int timeoutMs = 15000) const;
    // How many received stanzas contain every one of `parts`.
    int count(const QStringList &parts) const;

private:
    struct State;
    void runLoop();

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
