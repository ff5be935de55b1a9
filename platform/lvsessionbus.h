#pragma once

#include <QByteArray>

namespace lv {

// Qt asks the session bus on the GUI thread without a time limit (the tray,
// notifications, accessibility, the platform theme), so a bus that takes
// connections and never answers would keep the program from ever showing a
// window. Before the application object exists, the bus named by
// DBUS_SESSION_BUS_ADDRESS is greeted as every client greets it (sign-in
// and Hello) within SessionBusAnswerMs; a bus that does not answer in time
// is switched off for this program and the ones it starts, which then run
// as on a desktop without a bus. A bus that answers, a missing one and
// transports other than local sockets are left as they are.
constexpr int SessionBusAnswerMs = 2000;

// False when the bus did not answer and was switched off.
bool keepSessionBusOnlyIfItAnswers(int waitMs = SessionBusAnswerMs);

// The local socket the address names first, as "path" or "@abstract";
// empty for none.
QByteArray sessionBusSocket(const QByteArray &address, const QByteArray &runtimeDir);

} // namespace lv
