#pragma once

class QWindow;

namespace lv {

// Marks the native window of `window`, before it is mapped, as one that
// taskbars and pagers leave out (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER, kept with the states already set). Qt keeps what
// the window holds when it maps it, and a window manager reads the state only
// at the map, so this is called again before every show. False where there
// is no X11 or no native window yet.
bool skipTaskbarBeforeMap(QWindow *window);

// Whether the native window of `window` carries both marks (tests).
bool isSkippingTaskbar(QWindow *window);

} // namespace lv
