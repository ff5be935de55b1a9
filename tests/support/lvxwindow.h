#pragma once

#include <QList>
#include <QString>

namespace lvtest {

// Asks the X window `window` (an id as xdotool gives it) to close, as a
// window manager's close button or the session does: WM_DELETE_WINDOW,
// also to a window that is not shown. False when the request could not be
// sent.
bool askXWindowToClose(const QString &window);

// A window the window manager manages (_NET_CLIENT_LIST), as a panel's task
// list sees it.
struct XClientWindow
{
    quint32 id = 0;
    QString title;       // _NET_WM_NAME, else WM_NAME
    qint64 pid = 0;      // _NET_WM_PID, 0 when not set
    bool skipsTaskbar = false; // _NET_WM_STATE_SKIP_TASKBAR
    bool skipsPager = false;   // _NET_WM_STATE_SKIP_PAGER
    // A dock, desktop, toolbar, menu or splash window, or one transient for
    // a window the task list shows already: a task list (tint2's rule)
    // leaves these out whatever their state. Qt makes a tool window
    // transient for its hidden client leader, which is no such window.
    bool neverListed = false;
    bool onTaskbar() const { return !skipsTaskbar && !neverListed; }
};
// Every managed window in the window manager's order; empty without one.
QList<XClientWindow> xClientWindows();
// Titles of the windows of process `pid` that a task list shows, sorted.
QStringList taskbarTitlesOf(qint64 pid);

} // namespace lvtest
