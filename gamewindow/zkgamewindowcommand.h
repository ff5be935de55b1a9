#pragma once

#include <optional>

#include <QString>

// What one local-socket message asks of a game window. The words are looked
// for in a fixed order ("pid:", "token:", "unregister:f11", "show:normal",
// "hideall:"), each in the text the earlier ones left, so one message may
// carry several; a "pid:" that names another window ends the reading.
class ZKGameWindowCommand
{
public:
    static ZKGameWindowCommand parse(const QString &message, qint64 ownPid);

    // "pid:" named another window (or more than a number): nothing is done.
    bool forAnotherWindow = false;
    // "pid:" named this window: show it in its remembered state and activate it.
    bool bringForward = false;
    std::optional<QString> token;
    bool unregisterF11 = false;
    bool showNormal = false;
    // "hideall:": true shows the window, false hides it.
    std::optional<bool> hideAll;

    bool isEmpty() const
    {
        return !forAnotherWindow && !bringForward && !token && !unregisterF11 && !showNormal && !hideAll;
    }
    // The commands for the log: their names only, never the token.
    QString summary() const;
};
