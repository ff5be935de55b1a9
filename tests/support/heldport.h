#pragma once

#include <QtGlobal>

namespace lvtest {

// A loopback port that refuses connections: bound for the object's whole life
// but never listening, so nothing else can take it while a test relies on it.
class HeldPort
{
public:
    HeldPort();
    ~HeldPort();
    HeldPort(const HeldPort &) = delete;
    HeldPort &operator=(const HeldPort &) = delete;

    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace lvtest
