#pragma once

#include <string>

#include <QList>
#include <QString>

namespace kw {

// One of the five presences a user can choose: the status text that goes on
// the wire, and the word that names its pictures.
struct PresenceState
{
    QString text;
    QString word;
    // The presence's key inside the client, handed from the login window to
    // the friends window; also its picture's name under ":/img/main/".
    QString iconName() const { return QStringLiteral("status_") + word + QStringLiteral(".png"); }
    // The picture of the presence menus.
    QString menuPicture() const { return QStringLiteral(":/img/login/status-") + word + QStringLiteral(".png"); }
    QString trayPicture() const { return QStringLiteral(":/img/zkicon/icon-") + word + QStringLiteral(".ico"); }
};

// The five presences in menu order.
const QList<PresenceState> &presenceStates();

// The presence every list applies to a friend's status text: "Unavailable"
// and "隐身" are offline, every other text, the empty one included, online.
bool isOfflineStatus(const QString &status);
bool isOfflineStatus(const std::string &status);

} // namespace kw
