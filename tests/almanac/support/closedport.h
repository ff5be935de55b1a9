#pragma once

#include <QtGlobal>

// A loopback port that nothing listens on: bound once to let the system pick
// it, then closed again, so a connection there is refused.
quint16 closedLoopbackPort();
