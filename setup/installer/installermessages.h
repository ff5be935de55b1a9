#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The five messages between the setup engine and the installer window, over
// the installer's local socket. A request is one frame of RequestSize bytes
// (little-endian: magic, message number, wParam, lParam); each is answered by
// one result of AnswerSize bytes, as a blocking SendMessage would return it.
namespace lvinstaller {

inline constexpr quint32 WM_APP = 0x8000;
inline constexpr quint32 WM_INSTALLER_QUERY = WM_APP + 0x80;        // 0 closed, 1 saved, -1 waiting
inline constexpr quint32 WM_INSTALLER_SHOWPROGRESS = WM_APP + 0x81;
inline constexpr quint32 WM_INSTALLER_SHOWFINISH = WM_APP + 0x82;
inline constexpr quint32 WM_INSTALLER_CLOSE = WM_APP + 0x83;        // closes only once closed
inline constexpr quint32 WM_INSTALLER_PROGRESS = WM_APP + 0x84;     // wParam maximum, lParam position

inline constexpr quint32 FrameMagic = 0x3149564c; // "LVI1"
inline constexpr int RequestSize = 24;
inline constexpr int AnswerSize = 8;

struct Request
{
    quint32 message = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
};

QByteArray encodeRequest(const Request &request);
// False for a frame that is not one of the five messages: the connection ends.
bool decodeRequest(const QByteArray &frame, Request *request);
QByteArray encodeAnswer(qint64 result);
qint64 decodeAnswer(const QByteArray &frame);

// The installer's socket in the per-user socket folder, named after the user.
QString socketPath();

} // namespace lvinstaller
