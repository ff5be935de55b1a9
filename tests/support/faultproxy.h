#pragma once

#include <QtGlobal>

class QThread;

namespace lvtest {

class FaultProxyRelay;

// A TCP relay on loopback between a client and a server, on a thread of its
// own (so the test's own waits never hold its traffic), that breaks its
// connections on demand: a cut resets both sides at once, as a network that
// drops a connection does; a stall holds all traffic of the current
// connections for a while and then lets it through. A connection made while
// the server is away is closed at once.
class FaultProxy
{
public:
    explicit FaultProxy(quint16 serverPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    quint16 port() const { return m_port; }
    // Resets every open connection; how many there were.
    int cut();
    // Holds the traffic of every open connection for `ms`; how many there were.
    int stall(int ms);
    int connections() const;
    // Connections accepted so far.
    int accepted() const;

private:
    QThread *m_thread = nullptr;
    FaultProxyRelay *m_relay = nullptr;
    quint16 m_port = 0;
};

} // namespace lvtest
