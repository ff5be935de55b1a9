#pragma once

#include <QByteArray>

// Protection of secrets that must be stored (the remembered password): sealed
// with AES-256-GCM under a random per-user key kept in a file of mode 0600 in
// the work folder. Data sealed for another user or machine does not open.
namespace lv {

QByteArray protectSecret(const QByteArray &plain);
// Empty result and *ok false when the data does not open with this user's key.
QByteArray unprotectSecret(const QByteArray &sealed, bool *ok = nullptr);

} // namespace lv
