#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include <gloox/gloox.h>

#include "kwmetatypes.h"

class QTimer;

// The upkeep of a login's session below the friends window: its four timers,
// the account kept for reconnecting, the token, the log of connection errors,
// the reconnect itself and the updater's restart. The window connects the
// timers to its slots and does what the player sees.
class ZKFriendsSession : public QObject
{
    Q_OBJECT

public:
    static constexpr int ServiceStatusIntervalMs = 10000;
    static constexpr int ReconnectIntervalMs = 5000;
    static constexpr int UpdaterIntervalMs = 144000000; // 40 hours
    static constexpr int TokenIntervalMs = 21600000; // 6 hours
    // A line is logged per failed reconnect, every 5 s while the server is
    // away: past this the log starts over.
    static constexpr qint64 MaxErrorLogBytes = 1024 * 1024;
    // gloox's disconnect by the user: the client's own doing, not an error.
    static constexpr int UserDisconnectError = gloox::ConnUserDisconnected;

    enum TimerKind { ServiceStatusTimer, ReconnectTimer, UpdaterTimer, TokenTimer };

    // The service-status, updater and token timers run from the start; the
    // reconnect timer waits for a connection error.
    explicit ZKFriendsSession(QObject *parent = nullptr);

    QTimer *timer(TimerKind kind) const;

    // The account as entered at login (not escaped) and its password, kept
    // for reconnecting and logging out.
    void setAccount(const QString &user, const QString &password);
    QString user() const { return m_user; }
    QString password() const { return m_password; }

    QString token() const { return m_token; }
    // Keeps the token and stores it with the friend data.
    void setToken(const QString &token);

    // A connection error: false for the client's own disconnect, which
    // changes nothing; otherwise it is logged and the reconnect is armed.
    bool connectionLost(gloox::ConnectionError error);
    // The reconnect: the timers stopped, the friend data and the old
    // connection dropped, a new one for the kept account; `prepare` runs on
    // it before its thread starts.
    void reconnect(const std::function<void()> &prepare);
    // The roster is back after a reconnect: the service status is asked
    // again.
    void connectionBack();
    // The window closes: nothing is asked any more, nothing reconnects.
    void stop();
    // Starts the updater, detached, by its full path with no arguments.
    void startUpdater();

    // Whether the account (`self`, its roster key) must announce its
    // presence again: a service account logged in here does when the
    // service query's `statusByUser` does not report it as `chosen`.
    static bool presenceLost(const MapStrToStr &statusByUser, const QString &self, const QString &chosen);

    // Where connection errors are logged: "test.txt" in the writable
    // application folder unless set.
    QString errorLogPath() const;
    void setErrorLogPath(const QString &path) { m_errorLogPath = path; }
    // The updater: "update" beside the client unless set.
    void setUpdaterPath(const QString &path) { m_updaterPath = path; }

private:
    QTimer *m_timers[4] = {};
    QString m_user;
    QString m_password;
    QString m_token;
    QString m_errorLogPath;
    QString m_updaterPath;
};
