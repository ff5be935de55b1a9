#pragma once

#include <string>

#include <QList>
#include <QString>

namespace kw {

// One of the five presences a user can choose: the status text that goes on
// the wire, and the word that names its pictures ("status_<word>.png" is the
// icon name the login window hands over, "icon-<word>.ico" the tray icon).
struct PresenceState
{
    QString text;
    QString word;
    QString iconName() const { return QStringLiteral("status_") + word + QStringLiteral(".png"); }
};

// The five presences in menu order.
const QList<PresenceState> &presenceStates();

// The presence every list applies to a friend's status text: "Unavailable"
// and "隐身" are offline, every other text, the empty one included, online.
bool isOfflineStatus(const QString &status);
bool isOfflineStatus(const std::string &status);

} // namespace kw
