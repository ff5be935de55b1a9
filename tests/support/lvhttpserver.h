#pragma once

#include <memory>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace lvtest {

// The loopback HTTP server of localplatform/http, started by a test on a free
// port with a folder of its own to serve, and stopped when the object goes.
// Fault paths ("/fault/404/...", "/fault/hold/<name>/...") are described in
// localplatform/http/server.py.
class HttpServer
{
public:
    HttpServer();
    ~HttpServer();

    // `arguments` go to the server as they are, e.g. {"--foreign", origin}.
    bool start(const QStringList &arguments = {});
    void stop();

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT" + path ("/a.png").
    QString url(const QString &path) const;
    // Folder served; tests put their pictures here.
    QString root() const { return m_root.path(); }
    // Writes `data` as root()/relative and returns its address.
    QString putFile(const QString &relative, const QByteArray &data);

    // Request paths received so far (query included), oldest first.
    QStringList requests() const;
    int requestCount(const QString &path) const;
    // The whole log entry of each request, oldest first: "method", "path",
    // "accept", "user-agent".
    QList<QJsonObject> requestLog() const;
    // The last request's value of `field` in the log ("path", "accept", "user-agent").
    QString lastRequestField(const QString &field) const;
    // Lets every request held under `name` go on.
    bool release(const QString &name) const;
    // Bytes each ended "/fault/huge/" body had written before its client went
    // away, in the order they ended.
    QList<qint64> hugeBodiesSent() const;

private:
    QByteArray control(const QString &command) const;

    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace lvtest
