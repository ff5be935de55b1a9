#pragma once

#include <QString>
#include <Qt>

// How a key press on a field of the hot-key page becomes a combination:
// only a letter with one of six modifier sets, so that a hot key never takes
// a key other programs need and the text always reads the same.
class ZKHotkeyCapture
{
public:
    // "无" for Delete or Backspace; the modifier prefix ("Alt+", "Ctrl+",
    // "Shift+", "Ctrl+Alt+", "Ctrl+Shift+", "Shift+Alt+") and the capital
    // letter for A to Z; a null string for any other press.
    static QString textFor(int key, Qt::KeyboardModifiers modifiers);
};
