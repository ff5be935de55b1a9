/*
 * Connects to the installer's socket and exchanges one request for one answer at a time, blocking
 * the caller; send() needs a connection that connectTo() has made and checked.
 */
#include "installerlink.h"

#include <QDeadlineTimer>
#include <QThread>

#include "lvprocess.h"

namespace {
// A refused connection can return at once; without this pause connectTo() would spin until the
// deadline.
constexpr int RetryIntervalMs = 50;
}

bool InstallerLink::connectTo(const QString &path, int timeoutMs, qint64 serverPid)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        m_socket.connectToServer(path);
        if (m_socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            qint64 pid = 0;
            if (lv::localPeerIsOurs(m_socket.socketDescriptor(), &pid) && (serverPid == 0 || pid == serverPid))
                return true;
        }
        m_socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(RetryIntervalMs);
    }
}

std::optional<qint64> InstallerLink::send(quint32 message, qint64 wParam, qint64 lParam, int timeoutMs)
{
    if (!isConnected())
        return std::nullopt;
    m_socket.write(lvinstaller::encodeRequest({message, wParam, lParam}));
    // waitForBytesWritten() also returns false when nothing was left to write, so only bytes still
    // queued count as failure.
    if (!m_socket.waitForBytesWritten(timeoutMs) && m_socket.bytesToWrite() > 0)
        return std::nullopt;
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.bytesAvailable() < lvinstaller::AnswerSize) {
        if (deadline.hasExpired() || !m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return std::nullopt;
    }
    return lvinstaller::decodeAnswer(m_socket.read(lvinstaller::AnswerSize));
}
