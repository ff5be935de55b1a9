#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QxtGlobalShortcut;

// How Apply hands the hot-key page to the global shortcuts. Only a function
// whose combination changed, or whose unchanged one it does not hold, is
// touched. A combination the system refuses
// (another program holds it, the keyboard has no such key, no X11) leaves
// its function with the combination it had; so does a function that would
// have taken that kept combination, since one combination never serves two
// functions.
class ZKHotkeyApply
{
public:
    struct Row {
        QxtGlobalShortcut *shortcut = nullptr; // null: only the text is decided
        QString former;                        // what the function holds now
        QString wanted;                        // what the page shows
    };

    // The text each function holds afterwards, in the order of `rows`;
    // `refused` gets the combinations the system turned down.
    static QStringList apply(const QList<Row> &rows, QStringList *refused);
};
