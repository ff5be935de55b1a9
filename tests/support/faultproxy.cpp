/*
 * Relays TCP between clients and a loopback server through a relay object that lives on a worker
 * thread. Accepting a client makes a pair with its own server socket, and bytes pass both ways
 * until either side ends, a cut resets both or a stall holds them. The pair list needs no lock
 * because it is touched only on that thread: the public methods run their work there with blocking
 * queued calls. They would deadlock if called from the relay's own thread.
 */
#include "faultproxy.h"

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

namespace lvtest {

namespace {

// Closing with a zero linger time resets the connection instead of ending it
// in order: what a peer sees when the network drops it.
void reset(QTcpSocket *socket)
{
    if (!socket)
        return;
    // The option must be set before abort() closes the descriptor. A socket without a connection
    // has descriptor -1 and skips it.
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        linger l{1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    socket->abort();
}

} // namespace

class FaultProxyRelay : public QObject
{
public:
    struct Pair
    {
        // These become null once Qt deletes the socket, so each use checks them first.
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
        bool held = false;
    };

    explicit FaultProxyRelay(quint16 serverPort) : m_serverPort(serverPort) {}

    quint16 listen()
    {
        // Created here rather than in the constructor, so that the listener belongs to the worker
        // thread. Port 0 lets the system pick a free one; a result of 0 means listening failed.
        m_listener = new QTcpServer(this);
        QObject::connect(m_listener, &QTcpServer::newConnection, this, [this] { accept(); });
        return m_listener->listen(QHostAddress::LocalHost, 0) ? m_listener->serverPort() : 0;
    }

    int cut()
    {
        const int n = int(m_pairs.size());
        // The list is emptied before any socket is touched, so a handler that still ran would find
        // no pair and do nothing with it.
        const QList<Pair *> pairs = m_pairs;
        m_pairs.clear();
        for (Pair *p : pairs) {
            for (QTcpSocket *s : {p->client.data(), p->server.data()}) {
                // Drops the handlers first, since abort() can emit disconnected, which would call
                // end() on a pair being deleted here.
                if (s)
                    s->disconnect(this);
            }
            reset(p->client);
            reset(p->server);
            if (p->client)
                p->client->deleteLater();
            if (p->server)
                p->server->deleteLater();
            delete p;
        }
        return n;
    }

    int stall(int ms)
    {
        for (Pair *p : std::as_const(m_pairs))
            p->held = true;
        // The timer works on this copy. With two pairs and stall(200), a pair cut after 100 ms is
        // gone from m_pairs and is skipped, while the other resumes at 200 ms. A connection
        // accepted during the stall is not held.
        QList<Pair *> held = m_pairs;
        QTimer::singleShot(ms, this, [this, held] {
            for (Pair *p : held) {
                if (!m_pairs.contains(p))
                    continue; // cut meanwhile
                p->held = false;
                relay(p, p->client, p->server);
                relay(p, p->server, p->client);
            }
        });
        return int(m_pairs.size());
    }

    int connections() const { return int(m_pairs.size()); }
    int accepted() const { return m_accepted; }

private:
    void accept()
    {
        while (QTcpSocket *client = m_listener->nextPendingConnection()) {
            ++m_accepted;
            auto *pair = new Pair;
            pair->client = client;
            pair->server = new QTcpSocket(this);
            m_pairs.append(pair);
            // The client may send before the server socket is connected. Those bytes stay in the
            // client's buffer until the connected handler below relays them.
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, pair] { relay(pair, pair->client, pair->server); });
            QObject::connect(pair->server, &QTcpSocket::readyRead, this,
                             [this, pair] { relay(pair, pair->server, pair->client); });
            QObject::connect(pair->server, &QTcpSocket::connected, this,
                             [this, pair] { relay(pair, pair->client, pair->server); });
            // Either side ending ends the other, in order: what arrived is delivered first.
            QObject::connect(client, &QTcpSocket::disconnected, this, [this, pair] { end(pair); });
            QObject::connect(pair->server, &QTcpSocket::disconnected, this, [this, pair] { end(pair); });
            // A refused connection never emits disconnected, so it is ended here. An error while
            // still connected is left to the disconnected handler.
            QObject::connect(pair->server, &QTcpSocket::errorOccurred, this, [this, pair](QAbstractSocket::SocketError) {
                if (pair->server && pair->server->state() != QAbstractSocket::ConnectedState)
                    end(pair);
            });
            pair->server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        }
    }

    void relay(Pair *pair, QTcpSocket *from, QTcpSocket *to)
    {
        // Returning before readAll() keeps the bytes buffered in the source socket, so a held or
        // not yet connected pair loses nothing and a later call passes them on.
        if (!m_pairs.contains(pair) || pair->held || !from || !to || to->state() != QAbstractSocket::ConnectedState)
            return;
        const QByteArray data = from->readAll();
        if (!data.isEmpty())
            to->write(data);
    }

    void end(Pair *pair)
    {
        // Both sockets can report the same ending; only the first call finds the pair, so it is
        // deleted once.
        if (!m_pairs.removeOne(pair))
            return;
        for (QTcpSocket *s : {pair->client.data(), pair->server.data()}) {
            if (s)
                s->disconnect(this);
        }
        for (QTcpSocket *s : {pair->client.data(), pair->server.data()}) {
            if (!s)
                continue;
            if (s->state() == QAbstractSocket::ConnectedState) {
                // Pass on what the other side sent before it went.
                QTcpSocket *other = s == pair->client ? pair->server : pair->client;
                if (other && other->bytesAvailable() > 0)
                    s->write(other->readAll());
                s->disconnectFromHost();
            } else {
                s->abort();
            }
            s->deleteLater();
        }
        delete pair;
    }

    quint16 m_serverPort;
    QTcpServer *m_listener = nullptr;
    QList<Pair *> m_pairs;
    int m_accepted = 0;
};

FaultProxy::FaultProxy(quint16 serverPort)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("fault proxy"));
    m_relay = new FaultProxyRelay(serverPort);
    // Possible only because the relay has no parent. From here on it is used through calls queued
    // to its thread.
    m_relay->moveToThread(m_thread);
    m_thread->start();
    // Blocks until listen() has run, so port() is settled when the constructor returns.
    QMetaObject::invokeMethod(m_relay, [this] { m_port = m_relay->listen(); }, Qt::BlockingQueuedConnection);
}

FaultProxy::~FaultProxy()
{
    // The relay and its sockets must be destroyed on their own thread, while its event loop still
    // runs to take this call; only then is the thread stopped.
    QMetaObject::invokeMethod(m_relay, [this] {
        m_relay->cut();
        delete m_relay;
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

int FaultProxy::cut()
{
    int n = 0;
    QMetaObject::invokeMethod(m_relay, [&] { n = m_relay->cut(); }, Qt::BlockingQueuedConnection);
    return n;
}

int FaultProxy::stall(int ms)
{
    int n = 0;
    QMetaObject::invokeMethod(m_relay, [&] { n = m_relay->stall(ms); }, Qt::BlockingQueuedConnection);
    return n;
}

int FaultProxy::connections() const
{
    int n = 0;
    QMetaObject::invokeMethod(m_relay, [&] { n = m_relay->connections(); }, Qt::BlockingQueuedConnection);
    return n;
}

int FaultProxy::accepted() const
{
    int n = 0;
    QMetaObject::invokeMethod(m_relay, [&] { n = m_relay->accepted(); }, Qt::BlockingQueuedConnection);
    return n;
}

} // namespace lvtest
