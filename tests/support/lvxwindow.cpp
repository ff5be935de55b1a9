/*
 * Talks to the X server directly through xcb, to list the windows a window manager manages and to
 * ask one to close. xClientWindows() reads the client list from the root window, fetches each
 * window's properties, then makes a second pass for rules that need the whole list.
 * taskbarTitlesOf() filters that result by process. Each listing or close request opens its own
 * connection and ends it before returning, so a result is a snapshot and nothing is kept between
 * calls.
 */
#include "lvxwindow.h"

#include <cstdlib>
#include <cstring>

#include <algorithm>

#include <QStringList>

#include <xcb/xcb.h>

namespace lvtest {

namespace {

// The 0 passed on is only_if_exists, so an unknown name is created rather than refused.
// XCB_ATOM_NONE therefore means that no reply came. Each call waits for the server once.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// The value of `property` on `window`, as 32-bit items (atoms, windows, cardinals).
QList<quint32> items(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    QList<quint32> out;
    // The length of 4096 counts 32-bit units, so at most 4096 items are read and a longer list is
    // cut there.
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
    // A property that is not set comes back with format 0 and leaves the list empty, as does a
    // failed request.
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // xcb gives the value's length in bytes: 12 bytes are 3 items.
        out = QList<quint32>(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

QString text(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    QString out;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
    if (reply && reply->format == 8)
        out = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                xcb_get_property_value_length(reply));
    std::free(reply);
    return out;
}

} // namespace

QList<XClientWindow> xClientWindows()
{
    QList<XClientWindow> out;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        // xcb_connect() returns an object even when it fails, and that too has to be released.
        xcb_disconnect(c);
        return out;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    QList<quint32> unlisted;
    // Runs parallel to `out`: owners.at(i) is the window that out.at(i) is transient for.
    QList<quint32> owners;
    for (const char *name : {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_TOOLBAR",
                             "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_SPLASH"})
        unlisted << atom(c, name);
    for (quint32 id : items(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        XClientWindow w;
        w.id = id;
        w.title = text(c, id, atom(c, "_NET_WM_NAME"), utf8);
        if (w.title.isEmpty())
            w.title = text(c, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        const QList<quint32> pid = items(c, id, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
        w.pid = pid.isEmpty() ? 0 : pid.first();
        const QList<quint32> states = items(c, id, state, XCB_ATOM_ATOM);
        w.skipsTaskbar = states.contains(skipTaskbar);
        w.skipsPager = states.contains(skipPager);
        // A window may name several types in order of preference; one unlisted type among them is
        // enough.
        for (quint32 t : items(c, id, type, XCB_ATOM_ATOM))
            w.neverListed = w.neverListed || unlisted.contains(t);
        const QList<quint32> owner = items(c, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
        // The 0 for a window without an owner keeps the two lists at the same length.
        owners << (owner.isEmpty() ? 0u : owner.first());
        out << w;
    }
    // This waits until every window is read, because an owner may come later in the list than the
    // window that names it.
    for (qsizetype i = 0; i < out.size(); ++i) {
        for (const XClientWindow &other : std::as_const(out)) {
            // An owner outside the client list matches nothing, so its window stays listed. The
            // test reads the owner's skipsTaskbar and not its neverListed, which this loop
            // changes; the result thus does not depend on the order of the windows.
            if (owners.at(i) != 0 && other.id == owners.at(i) && !other.skipsTaskbar)
                out[i].neverListed = true;
        }
    }
    xcb_disconnect(c);
    return out;
}

QStringList taskbarTitlesOf(qint64 pid)
{
    QStringList titles;
    for (const XClientWindow &w : xClientWindows()) {
        if (w.pid == pid && w.onTaskbar())
            titles << w.title;
    }
    // Sorted so that a comparison does not depend on the window manager's order.
    std::sort(titles.begin(), titles.end());
    return titles;
}

bool askXWindowToClose(const QString &window)
{
    bool isNumber = false;
    // Read as decimal: "4194310" is accepted, "0x400006" is not.
    const xcb_window_t id = window.toUInt(&isNumber);
    if (!isNumber)
        return false;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = atom(c, "WM_PROTOCOLS");
    message.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    bool sent = message.type != XCB_ATOM_NONE && message.data.data32[0] != XCB_ATOM_NONE;
    if (sent) {
        // With an empty event mask the server delivers the event to the client that created the
        // window, mapped or not. The checked form waits for the server's verdict, so an id that
        // names no window gives false. True means that the event was accepted, not that the window
        // has closed.
        xcb_generic_error_t *error = xcb_request_check(
            c, xcb_send_event_checked(c, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message)));
        sent = !error;
        std::free(error);
    }
    xcb_disconnect(c);
    return sent;
}

} // namespace lvtest
