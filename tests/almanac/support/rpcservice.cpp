/*
 * Starts the local PHP service as a child process, learns its port from its output and waits until
 * it accepts connections. Tests and service meet in the state folder: faults and data go in as
 * JSON files, the request log comes out. start() must succeed before base(), url() or
 * usePlatformIni() give a usable address, and stop() sets the port back to 0. Two free functions
 * find source files and run single PHP scripts.
 */
#include "rpcservice.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lvportline.h"

QString sourcePath(const QString &relative)
{
    return QStringLiteral(LORVANET_SOURCE_DIR) + QLatin1Char('/') + relative;
}

// Makes one connection and closes it at once; true means that something listens on the port.
static bool portAnswers(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

RpcService::RpcService() = default;

RpcService::~RpcService()
{
    stop();
}

bool RpcService::start()
{
    // The launcher picks a free port and PHP binds it a moment later; should
    // another process take it in between, try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce())
            return true;
        // startOnce() leaves a half-started process behind when it fails; it must be ended before
        // the next attempt.
        stop();
    }
    return false;
}

bool RpcService::startOnce()
{
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LORVANET_RPC_STATE"), m_state.path());
    env.remove(QStringLiteral("LORVANET_RPC_LOG"));
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output stays a pipe for the port line. Errors go to a file, where they cannot fill
    // a pipe that nobody reads.
    m_process->setStandardErrorFile(m_state.filePath(QStringLiteral("server.err")));
    // Its own process group, so that stop() reaches the PHP workers too.
    m_process->setChildProcessModifier([] { ::setsid(); });
    m_process->start(sourcePath(QStringLiteral("localplatform/rpc/serve")), {});
    if (!m_process->waitForStarted(5000))
        return false;
    // Time spent reading the port line counts against these ten seconds.
    QDeadlineTimer deadline(10000);
    m_port = lvtest::readPortLine(*m_process);
    if (m_port == 0)
        return false;
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            return false;
        if (portAnswers(m_port))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void RpcService::stop()
{
    if (!m_process)
        return;
    const qint64 pid = m_process->processId();
    // The child leads its own group, so its negated pid addresses the whole group. A pid of 0 must
    // not get that far: kill(0) would signal the test's own group.
    if (pid > 0) {
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
        if (!m_process->waitForFinished(3000))
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        // Workers do not die with the master; make sure the group is gone.
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
        m_process->waitForFinished(3000);
    }
    m_process.reset();
    m_port = 0;
}

QString RpcService::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString RpcService::url(const QString &page) const
{
    return base() + page;
}

bool RpcService::usePlatformIni(const QString &folder) const
{
    const QString ini = folder + QStringLiteral("/platform.ini");
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("[rpc]\nhost=127.0.0.1:%1\n").arg(m_port).toUtf8());
    f.close();
    // Stays set after this object is gone; a test that points it elsewhere has to save and restore
    // it.
    qputenv("LORVANET_PLATFORM_INI", ini.toLocal8Bit());
    return true;
}

void RpcService::setFaults(const QJsonObject &faults)
{
    QFile f(m_state.filePath(QStringLiteral("faults.json")));
    // clearFaults() comes through here too and writes an empty object rather than removing the
    // file.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QJsonDocument(faults).toJson(QJsonDocument::Compact));
}

QList<QJsonObject> RpcService::log() const
{
    QList<QJsonObject> out;
    QFile f(m_state.filePath(QStringLiteral("requests.log")));
    // Without a log file the list is simply empty.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // split() leaves an empty piece after a final newline; it would otherwise count as a
        // request.
        if (!line.trimmed().isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
}

void RpcService::clearLog()
{
    QFile::remove(m_state.filePath(QStringLiteral("requests.log")));
}

void RpcService::setData(const QString &key, const QJsonValue &value)
{
    const QString path = m_state.filePath(QStringLiteral("data.json"));
    QFile current(path);
    // Once data.json exists, later calls build on it and keep the entries set before.
    if (!current.exists())
        current.setFileName(sourcePath(QStringLiteral("localplatform/rpc/data/demo.json")));
    QJsonObject data;
    if (current.open(QIODevice::ReadOnly))
        data = QJsonDocument::fromJson(current.readAll()).object();
    current.close();
    // QJsonObject keeps its keys sorted, so the file is written in that order and not in the demo
    // file's.
    data.insert(key, value);
    // The file is replaced in one step at commit(), so a reader sees the old data or the new,
    // never half of it.
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(data).toJson());
        out.commit();
    }
}

QByteArray runPhp(const QString &script, const QStringList &args, const QByteArray &input)
{
    QProcess php;
    php.start(QStringLiteral("php"),
              QStringList{sourcePath(QStringLiteral("tests/almanac/php/") + script)} + args);
    if (!php.waitForStarted(5000)) {
        qWarning("php could not be started");
        return QByteArray();
    }
    php.write(input);
    // Gives the script its end of input; one that reads everything first would otherwise wait for
    // more.
    php.closeWriteChannel();
    php.waitForFinished(30000);
    const QByteArray err = php.readAllStandardError();
    if (!err.isEmpty())
        qWarning("php: %s", err.constData());
    return php.readAllStandardOutput();
}

QList<QJsonObject> RpcService::steps(const QList<QJsonObject> &log, const QString &step)
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : log)
        if (e.value(QStringLiteral("step")).toString() == step)
            out.append(e);
    return out;
}
