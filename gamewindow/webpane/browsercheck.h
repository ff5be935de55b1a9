#pragma once

#include <QString>

// Why the browser view cannot start in this process, found before it is
// made (Qt WebEngine would end the process without a word): as root with
// the browser's sandbox on, which Chromium refuses, or without the helper
// program that runs every page. Empty when nothing stands in the way.
struct BrowserStartProblem
{
    // For the log, in English.
    QString reason;
    // For the player.
    QString message;

    bool isEmpty() const { return reason.isEmpty(); }
};

BrowserStartProblem browserStartProblem();
