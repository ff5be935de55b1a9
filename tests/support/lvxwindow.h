#pragma once

#include <QString>

namespace lvtest {

// Asks the X window `window` (an id as xdotool gives it) to close, as a
// window manager's close button or the session does: WM_DELETE_WINDOW,
// also to a window that is not shown. False when the request could not be
// sent.
bool askXWindowToClose(const QString &window);

} // namespace lvtest
