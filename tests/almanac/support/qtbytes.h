#pragma once

#include <QByteArray>

#include <string>

// Byte strings of the library and of QtTest, both ways.
inline QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<int>(s.size()));
}

inline std::string str(const QByteArray &b)
{
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}
