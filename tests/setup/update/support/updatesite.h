#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include "lvhttpserver.h"
#include "rpcservice.h"

// What an updater talks to in a test: the RPC service and the HTTP server on
// loopback, a signing key pair of the test's own (and a second one a stranger
// holds), and the platform.ini that points at them.
class UpdateSite
{
public:
    bool start();

    RpcService &rpc() { return m_rpc; }
    lvtest::HttpServer &http() { return m_http; }

    // Files with the public keys, in the HTTP server's folder's sibling.
    QString publicKeyFile() const { return m_keyDir.filePath(QStringLiteral("setup.pub")); }
    QString strangerKeyFile() const { return m_keyDir.filePath(QStringLiteral("stranger.pub")); }
    QByteArray privateKey() const { return m_private; }
    QByteArray strangerPrivateKey() const { return m_strangerPrivate; }

    // Writes `path` with rpc/host and update/host pointing at the servers and
    // setup/public_key = `keyFile` (unset when empty).
    bool writePlatformIni(const QString &path, const QString &keyFile) const;

    // "/update.ini" on the update host.
    void publishUpdateIni(const QString &version, const QString &forceUpdate, const QString &downloadUrl);
    void publishUpdateIniText(const QByteArray &text);
    // The answer of check_version.
    void setRpcVersion(const QJsonValue &version, const QJsonValue &forceUpdate, const QJsonValue &downloadUrl);
    void setLoginImage(const QJsonValue &url, const QJsonValue &beginTime, const QJsonValue &endTime);

    // Puts `package` at /pkg/<name> with its signature at /pkg/<name>.sig made
    // with `key` over `signedVersion`; returns the package's address.
    QString publishPackage(const QString &name, const QByteArray &package, const QString &signedVersion,
                           const QByteArray &key);
    QString publishPackage(const QString &name, const QByteArray &package, const QString &signedVersion)
    {
        return publishPackage(name, package, signedVersion, m_private);
    }

    // A setup package that writes its arguments, one a line, to `marker`.
    static QByteArray stubPackage(const QString &marker);
    // The marker's lines once it is there (waits up to `ms`), else empty.
    static QStringList waitForMarker(const QString &marker, int ms = 20000);

private:
    RpcService m_rpc;
    lvtest::HttpServer m_http;
    QTemporaryDir m_keyDir;
    QByteArray m_private;
    QByteArray m_strangerPrivate;
};
