#include "lvxwindow.h"

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace lvtest {

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

} // namespace

bool askXWindowToClose(const QString &window)
{
    bool isNumber = false;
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
        xcb_generic_error_t *error = xcb_request_check(
            c, xcb_send_event_checked(c, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message)));
        sent = !error;
        std::free(error);
    }
    xcb_disconnect(c);
    return sent;
}

} // namespace lvtest
