// lvkeyholder KEYSYM MODIFIERS - another X client: grabs the key (X key symbol
// and modifier mask, decimal or 0x hex) on the root window and prints
// "grabbed" or "refused"; then prints "pressed" for every press it receives
// until its standard input closes.
#include <cstdio>
#include <cstdlib>

#include <poll.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const xcb_keysym_t sym = static_cast<xcb_keysym_t>(std::strtoul(argv[1], nullptr, 0));
    const uint16_t mods = static_cast<uint16_t>(std::strtoul(argv[2], nullptr, 0));
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 3;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
    if (!codes || codes[0] == 0)
        return 4;
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, mods, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::printf(error ? "refused\n" : "grabbed\n");
    std::fflush(stdout);
    std::free(error);

    pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { xcb_get_file_descriptor(c), POLLIN, 0 } };
    for (;;) {
        while (xcb_generic_event_t *ev = xcb_poll_for_event(c)) {
            if ((ev->response_type & ~0x80) == XCB_KEY_PRESS) {
                std::printf("pressed\n");
                std::fflush(stdout);
            }
            std::free(ev);
        }
        if (xcb_connection_has_error(c))
            return 5;
        if (poll(fds, 2, -1) < 0)
            return 6;
        if (fds[0].revents) {
            char buf[64];
            if (read(STDIN_FILENO, buf, sizeof buf) <= 0)
                break;
        }
    }
    std::free(codes);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
    return 0;
}
