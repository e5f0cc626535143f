// Another X client that holds a key combination: grabs KEYSYM with MODIFIERS
// (an X11 modifier mask, both as numbers) on the root window in the four lock
// variants, says "grabbed" or "refused", then keeps the grab until it is killed.
//
//   x-grab-key 0xffbe 0x40        (Super+F1)
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s KEYSYM MODIFIERS\n", argv[0]);
        return 2;
    }
    const auto keysym = static_cast<xcb_keysym_t>(std::strtoul(argv[1], nullptr, 0));
    const auto modifiers = static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 0));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "x-grab-key: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, keysym);
    if (keycodes == nullptr || keycodes[0] == XCB_NO_SYMBOL) {
        std::fprintf(stderr, "x-grab-key: no key for keysym %s\n", argv[1]);
        return 1;
    }
    bool refused = false;
    const std::uint16_t lockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                          XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (const std::uint16_t locks : lockVariants) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(connection, 0, root, modifiers | locks, keycodes[0],
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    std::free(keycodes);
    xcb_key_symbols_free(symbols);
    std::printf("%s\n", refused ? "refused" : "grabbed");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
