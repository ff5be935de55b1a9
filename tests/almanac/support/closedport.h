#pragma once

#include <QtGlobal>

// A loopback port that nothing listens on: bound once to let the system pick
// it, then closed again, so a connection there is refused.
quint16 closedLoopbackPort();

// A loopback port bound and never listened on, held until the object goes:
// connections there are refused, and no other process can take the port
// meanwhile.
class HeldLoopbackPort
{
public:
    HeldLoopbackPort();
    ~HeldLoopbackPort();
    HeldLoopbackPort(const HeldLoopbackPort &) = delete;
    HeldLoopbackPort &operator=(const HeldLoopbackPort &) = delete;

    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
