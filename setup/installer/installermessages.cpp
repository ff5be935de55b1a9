/*
 * Packs requests and answers into fixed-size little-endian frames, unpacks and checks them, and
 * builds the socket path on which both ends meet.
 */
#include "installermessages.h"

#include <pwd.h>
#include <unistd.h>

#include <QtEndian>

#include "lvpaths.h"

namespace lvinstaller {

QByteArray encodeRequest(const Request &request)
{
    QByteArray frame(RequestSize, '\0');
    char *p = frame.data();
    qToLittleEndian<quint32>(FrameMagic, p);
    qToLittleEndian<quint32>(request.message, p + 4);
    qToLittleEndian<qint64>(request.wParam, p + 8);
    qToLittleEndian<qint64>(request.lParam, p + 16);
    return frame;
}

bool decodeRequest(const QByteArray &frame, Request *request)
{
    if (frame.size() != RequestSize)
        return false;
    const char *p = frame.constData();
    if (qFromLittleEndian<quint32>(p) != FrameMagic)
        return false;
    const quint32 message = qFromLittleEndian<quint32>(p + 4);
    // The five numbers are consecutive, 0x8080 to 0x8084, so a range test covers them; a message
    // added past the end needs the upper bound moved. `request` stays untouched on false.
    if (message < WM_INSTALLER_QUERY || message > WM_INSTALLER_PROGRESS)
        return false;
    request->message = message;
    request->wParam = qFromLittleEndian<qint64>(p + 8);
    request->lParam = qFromLittleEndian<qint64>(p + 16);
    return true;
}

QByteArray encodeAnswer(qint64 result)
{
    QByteArray frame(AnswerSize, '\0');
    qToLittleEndian<qint64>(result, frame.data());
    return frame;
}

qint64 decodeAnswer(const QByteArray &frame)
{
    // A frame of the wrong size reads as 0, which a caller cannot tell from a real answer of 0.
    return frame.size() == AnswerSize ? qFromLittleEndian<qint64>(frame.constData()) : 0;
}

QString socketPath()
{
    // Without a passwd entry the numeric id stands in, so user 1000 gets "installer@1000".
    const passwd *pw = ::getpwuid(::getuid());
    const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::getuid());
    // The client's own server is named after an account, which never holds "@".
    return lv::localServerPath(QStringLiteral("installer@") + user);
}

} // namespace lvinstaller
