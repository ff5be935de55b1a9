/*
 * Adds the two skip marks to an X11 window's state property and reads them back, over Qt's own
 * connection. Both entry points first need that connection, a native window and the three atoms,
 * and give false if one is lacking. Marking reads the present list, adds what is missing and
 * writes the whole list back, so repeating it changes nothing.
 */
#include "lvtaskbar.h"

#include <QGuiApplication>
#include <QList>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Null without an application object or on a platform other than X11. The connection belongs to Qt
// and must not be closed here.
xcb_connection_t *x11Connection()
{
    auto *app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

// The 0 asks the server to create an unknown name, so XCB_ATOM_NONE means that the request failed.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return a;
}

// The atoms of the window's _NET_WM_STATE.
QList<xcb_atom_t> states(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    QList<xcb_atom_t> atoms;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr);
    // An unset property comes back with another type and so gives an empty list.
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The length is in bytes: 8 bytes are two atoms.
        atoms = QList<xcb_atom_t>(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return atoms;
}

struct Names
{
    xcb_atom_t state, skipTaskbar, skipPager;
};

bool names(xcb_connection_t *c, Names *n)
{
    n->state = atom(c, "_NET_WM_STATE");
    n->skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    n->skipPager = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    return n->state && n->skipTaskbar && n->skipPager;
}

} // namespace

namespace lv {

bool skipTaskbarBeforeMap(QWindow *window)
{
    xcb_connection_t *c = x11Connection();
    // handle() is tested before winId(), which would itself create a native window.
    if (!c || !window || !window->handle())
        return false;
    Names n;
    if (!names(c, &n))
        return false;
    const auto id = xcb_window_t(window->winId());
    QList<xcb_atom_t> atoms = states(c, id, n.state);
    for (xcb_atom_t a : {n.skipTaskbar, n.skipPager}) {
        if (!atoms.contains(a))
            atoms.append(a);
    }
    // Sent before Qt's own read of the property on the same connection.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, n.state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                        atoms.constData());
    // xcb only queues the request until a flush. True means it was sent, not that the server
    // confirmed it.
    xcb_flush(c);
    return true;
}

bool isSkippingTaskbar(QWindow *window)
{
    xcb_connection_t *c = x11Connection();
    if (!c || !window || !window->handle())
        return false;
    Names n;
    if (!names(c, &n))
        return false;
    const QList<xcb_atom_t> atoms = states(c, xcb_window_t(window->winId()), n.state);
    return atoms.contains(n.skipTaskbar) && atoms.contains(n.skipPager);
}

} // namespace lv
