#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The local PHP RPC service (localplatform/rpc), started by a test on a free
// loopback port with a state folder of its own, and stopped with all its
// worker processes when the object goes.
class RpcService {
public:
    RpcService();
    ~RpcService();

    bool start();
    void stop();

    quint16 port() const { return m_port; }
    QString base() const;                    // "http://127.0.0.1:PORT"
    QString url(const QString &page) const;  // base() + page
    QString stateDir() const { return m_state.path(); }

    // Fault switches, read by the service at every request.
    void setFaults(const QJsonObject &faults);
    void clearFaults() { setFaults(QJsonObject()); }

    // One object per request, oldest first.
    QList<QJsonObject> log() const;
    // The entries of `log` made at one step of a call ("exchange1", "call", ...).
    static QList<QJsonObject> steps(const QList<QJsonObject> &log, const QString &step);
    void clearLog();

    // Sets one top-level entry of the service's data ("login_image",
    // "version", ...), starting from the demo data when none was changed yet.
    void setData(const QString &key, const QJsonValue &value);

    // Writes "platform.ini" into `folder` pointing the Almanac library at this
    // service and makes this process read it (LORVANET_PLATFORM_INI).
    bool usePlatformIni(const QString &folder) const;

private:
    bool startOnce();

    QTemporaryDir m_state;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

// Path below the source tree.
QString sourcePath(const QString &relative);

// Runs a PHP script of tests/almanac/php with `args`, feeding `input` on
// standard input; returns standard output. Fails the test on a PHP error.
QByteArray runPhp(const QString &script, const QStringList &args, const QByteArray &input);
