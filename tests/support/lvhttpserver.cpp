/*
 * Runs the source tree's HTTP server script as a child process and talks to it from a test. Files
 * written under the root folder are served at the matching URL, and what the server saw is read
 * back through its /control/ paths, which the query methods parse line by line. start() has to
 * succeed first, because URLs and control requests use the port it reads.
 */
#include "lvhttpserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <signal.h>
#include <sys/prctl.h>

#include "lvportline.h"

namespace lvtest {

HttpServer::HttpServer() = default;

HttpServer::~HttpServer()
{
    stop();
}

bool HttpServer::start(const QStringList &arguments)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that is killed takes its server along.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start(QStringLiteral(LORVANET_SOURCE_DIR "/localplatform/http/serve"),
                     QStringList{QStringLiteral("--root"), m_root.path()} + arguments);
    if (!m_process->waitForStarted(5000))
        return false;
    // The server binds before it prints the port, so a port read is a port served.
    m_port = lvtest::readPortLine(*m_process);
    return m_port != 0;
}

void HttpServer::stop()
{
    // Makes a second stop() harmless, such as the destructor's after an explicit one.
    if (!m_process)
        return;
    m_process->terminate();
    // Gives the server three seconds to end on its own before it is killed.
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    m_process.reset();
    m_port = 0;
}

QString HttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QString HttpServer::putFile(const QString &relative, const QByteArray &data)
{
    const QString file = m_root.filePath(relative);
    // Makes missing folders, so "a/b.txt" works in an empty root. An existing file is replaced.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
    return url(QLatin1Char('/') + relative);
}

QByteArray HttpServer::control(const QString &command) const
{
    // A blocking request of our own, so that the caller's event loop does not
    // run (and deliver replies) while the log is read.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(5000))
        return QByteArray();
    // Asking the server to close the connection is what ends the read loop below promptly;
    // otherwise it ends after five seconds without data.
    socket.write("GET /control/" + command.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    const int split = answer.indexOf("\r\n\r\n");
    // Skips the four bytes of the blank line that ends the headers. An answer without one gives an
    // empty result, just as a failed connection does, so callers see an empty log rather than an
    // error.
    return split < 0 ? QByteArray() : answer.mid(split + 4);
}

QStringList HttpServer::requests() const
{
    QStringList out;
    const QList<QJsonObject> log = requestLog();
    for (const QJsonObject &entry : log)
        out.append(entry.value(QLatin1String("path")).toString());
    return out;
}

QList<QJsonObject> HttpServer::requestLog() const
{
    QList<QJsonObject> out;
    const QList<QByteArray> lines = control(QStringLiteral("log")).split('\n');
    for (const QByteArray &line : lines) {
        // The piece after a final newline is empty and is no entry.
        if (!line.trimmed().isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
}

int HttpServer::requestCount(const QString &path) const
{
    return requests().count(path);
}

QString HttpServer::lastRequestField(const QString &field) const
{
    const QList<QJsonObject> log = requestLog();
    // Also empty when the field is missing or is not a JSON string, such as a number.
    return log.isEmpty() ? QString() : log.last().value(field).toString();
}

bool HttpServer::release(const QString &name) const
{
    // False as well when the server gave no answer.
    return control(QStringLiteral("release/") + name).startsWith("released");
}

QList<qint64> HttpServer::hugeBodiesSent() const
{
    QList<qint64> out;
    // One number a line: "10\n20\n" gives 10 and 20, and the empty last piece is skipped.
    for (const QByteArray &line : control(QStringLiteral("huge")).split('\n')) {
        if (!line.isEmpty())
            out.append(line.toLongLong());
    }
    return out;
}

} // namespace lvtest
