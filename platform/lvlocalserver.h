#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace lv {

// A local server that a same-user program cannot cut off by flooding it:
// it keeps a bounded number of connections (the oldest waiting one goes
// when another comes), bounds what one connection may send and how long it
// may stay silent, and when Qt stops the server (an accept failed, say for
// want of descriptors, and Qt removed the socket) it listens again at the
// same path. The budget is here, for every local server of the programs.
class LocalServer : public QObject
{
    Q_OBJECT
public:
    // Connections held at once; beyond it the oldest waiting one is dropped.
    static constexpr int MaxConnections = 32;
    // Largest message a connection may carry (a server may set less).
    static constexpr qint64 MaxMessageBytes = 64 * 1024;
    // Silence, measured from a connection's last byte (or from its coming
    // when it sent none): in message mode what came is its message; in
    // stream mode one that sent nothing whole is dropped.
    static constexpr int SilentWaitMs = 3000;
    // Message mode: a message not whole this long after its connection came
    // (a sender that drips) is dropped, never taken as a message.
    static constexpr int MaxMessageMs = 10000;
    // A stopped server tries to listen again this often until it can.
    static constexpr int RelistenRetryMs = 100;
    // How long a socket file already at the path is given to answer before
    // listen decides; a live server answers at once.
    static constexpr int StaleProbeMs = 2000;
    // connectionDropped's reason for a peer that failed the peer check.
    static constexpr char NotOurs[] = "not one of ours";

    enum Mode {
        // The connection's bytes up to its close (or the silent wait) are
        // one message; the connection is then closed. A connection we cut
        // (size, time, a newer one, the server stopping) gives no message.
        OneMessage,
        // The owner reads and answers on the connection itself, and adopts
        // it once it said something whole; until then it is waiting.
        Stream,
    };

    explicit LocalServer(Mode mode, QObject *parent = nullptr);
    ~LocalServer() override;

    void setMaxMessageBytes(qint64 bytes);
    // Only connections from our user whose process passes `check` are
    // taken (SO_PEERCRED); without one every connection is (the socket
    // folder is ours alone).
    void setPeerCheck(std::function<bool(qint64 pid)> check);

    // Listens at `path`. A socket file already there is probed first: a
    // server that answers (or is too busy to) keeps it and listen fails,
    // "in use"; one that nobody listens on any more is removed.
    bool listen(const QString &path);
    void close();
    bool isListening() const;
    // The last listen failed because a live server holds the path.
    bool wasInUse() const { return m_inUse; }
    QString fullServerName() const { return m_path; }
    QString errorString() const;

    // Stream mode: the connection said something whole; it no longer counts
    // as waiting and is not dropped for a newer one (the owner ends it).
    void adopt(QLocalSocket *socket);
    // Connections held now, waiting or adopted.
    int connectionCount() const { return int(m_waiting.size() + m_adopted.size()); }

Q_SIGNALS:
    // OneMessage: a connection's whole message (possibly empty).
    void messageReceived(const QByteArray &message);
    // Stream: a new connection, for the owner to read from and write to.
    void connectionReady(QLocalSocket *socket);
    // A connection ended without a message, and why.
    void connectionDropped(const QString &reason);
    // The server had stopped and listens again.
    void listeningAgain();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void finish(QLocalSocket *socket);
    void restartSilence(QLocalSocket *socket);
    void drop(QLocalSocket *socket, const QString &reason);
    void forget(QLocalSocket *socket);
    void checkListening();
    void relisten();
    bool eventFilter(QObject *watched, QEvent *event) override;

    Mode m_mode;
    QLocalServer *m_server;
    QTimer *m_relistenTimer;
    QString m_path;
    bool m_inUse = false;
    bool m_wanted = false;
    qint64 m_maxMessageBytes = MaxMessageBytes;
    std::function<bool(qint64)> m_peerCheck;
    // Oldest first.
    QList<QLocalSocket *> m_waiting;
    QList<QLocalSocket *> m_adopted;
};

// The log of dropped connections: a flood drops thousands a minute, so the
// first of a burst is written at once and the rest are counted and written
// as one line when the burst is over (no drop for QuietMs), or every
// ReportEveryMs while it lasts.
class DropTally : public QObject
{
    Q_OBJECT
public:
    static constexpr int QuietMs = 1000;
    static constexpr int ReportEveryMs = 60000;

    // `first` writes the first drop of a burst (its reason), `more` how many
    // followed it.
    DropTally(std::function<void(const QString &reason)> first, std::function<void(int count)> more,
              QObject *parent = nullptr);

    void add(const QString &reason);

private:
    void report();

    std::function<void(const QString &)> m_first;
    std::function<void(int)> m_more;
    QTimer *m_quiet;
    QTimer *m_every;
    bool m_inBurst = false;
    int m_count = 0;
};

} // namespace lv
