#pragma once

#include <QFile>
#include <QMap>
#include <QString>

// What a stand-in game window (lvgamestub with eight arguments) wrote when it
// started: "arg1".."arg8", "token" and "fds" (its open descriptors).
inline QMap<QString, QString> readGameStubStart(const QString &path)
{
    QMap<QString, QString> values;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}
