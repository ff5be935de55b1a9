/*
 * Turns a Qt key combination into an X key code and modifier mask, grabs it on the root window of
 * each screen and reads key events back in the same form. grab() refreshes the modifier masks
 * first, then maps key to symbol and symbol to key code, and has grabVariants() ask for one grab
 * per lock state. lockStates() and readKeyEvent() share the NumLock mask found there: one adds the
 * lock bits to the grabs, the other takes them off the events, so a caller can compare an event
 * with the NativeKey that grab() filled in.
 */
#include "lvxcbkeygrabber.h"

#include <cstdlib>

#include <QGuiApplication>
#include <QList>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// X key symbol of a Qt key; 0 when there is none.
xcb_keysym_t keysymOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A); // the unshifted symbol names the key
    // Both sides number F1 to F35 without gaps, so the distance carries over: Key_F5 gives XK_F1 +
    // 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Backtab: return XK_ISO_Left_Tab;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Pause: return XK_Pause;
    case Qt::Key_Print: return XK_Print;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_PageUp: return XK_Prior;
    case Qt::Key_PageDown: return XK_Next;
    case Qt::Key_Menu: return XK_Menu;
    default: break;
    }
    // Modifier keys on their own and Qt's own codes are no combination.
    if (key >= Qt::Key_Escape)
        return 0;
    // Latin-1 keys are their own symbols; other characters use the Unicode range.
    if ((key >= 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff))
        return static_cast<xcb_keysym_t>(key);
    // X marks a Unicode symbol by adding 0x01000000 to the code point: 0x416 gives 0x01000416.
    if (key > 0xff && key <= 0x10ffff)
        return 0x01000000u | static_cast<xcb_keysym_t>(key);
    return 0;
}

// The low eight bits of an X state are Shift, Lock, Control and Mod1 to Mod5. The bits above carry
// pointer buttons and the keyboard group, which would spoil an exact comparison.
constexpr quint16 RealModifiers = 0xff;

} // namespace

LvXcbKeyGrabber *LvXcbKeyGrabber::create()
{
    auto *app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!app || !app->connection())
        return nullptr;
    // The caller owns the grabber; the connection stays Qt's and is only borrowed.
    return new LvXcbKeyGrabber(app->connection());
}

LvXcbKeyGrabber::LvXcbKeyGrabber(xcb_connection_t *connection)
    : m_connection(connection)
{
}

void LvXcbKeyGrabber::readModifierMasks()
{
    // Which of Mod1..Mod5 carries NumLock, Alt and Super depends on the keyboard map.
    m_numLockMask = XCB_MOD_MASK_2;
    // These usual places stay in force when the server gives no map or the key sits on no
    // modifier.
    m_altMask = XCB_MOD_MASK_1;
    m_metaMask = XCB_MOD_MASK_4;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    xcb_get_modifier_mapping_reply_t *map =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (symbols && map) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map);
        const int perModifier = map->keycodes_per_modifier;
        // The map is a table of eight rows, one per modifier, with perModifier key codes each.
        // With four per row, Mod2 is row 4, at codes 16 to 19, and a match there gives the mask 1
        // << 4 = 16.
        auto maskOf = [&](xcb_keysym_t sym, quint16 fallback) -> quint16 {
            xcb_keycode_t *wanted = xcb_key_symbols_get_keycode(symbols, sym);
            quint16 mask = 0;
            for (int mod = 3; wanted && mod < 8; ++mod) { // Mod1..Mod5
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t code = codes[mod * perModifier + i];
                    // Unfilled places in a row hold code 0 and are skipped; the wanted list ends
                    // with 0.
                    for (xcb_keycode_t *w = wanted; code && *w != XCB_NO_SYMBOL; ++w)
                        if (*w == code)
                            mask |= static_cast<quint16>(1u << mod);
                }
            }
            std::free(wanted);
            return mask ? mask : fallback;
        };
        m_numLockMask = maskOf(XK_Num_Lock, m_numLockMask);
        m_altMask = maskOf(XK_Alt_L, m_altMask);
        m_metaMask = maskOf(XK_Super_L, m_metaMask);
    }
    // codes points into map, so map is freed only after the last lookup.
    std::free(map);
    if (symbols)
        xcb_key_symbols_free(symbols);
}

QList<quint16> LvXcbKeyGrabber::lockStates() const
{
    // With NumLock on Mod2 these are 0, 2, 16 and 18.
    return { 0, XCB_MOD_MASK_LOCK, m_numLockMask, static_cast<quint16>(XCB_MOD_MASK_LOCK | m_numLockMask) };
}

LvXcbKeyGrabber::Result LvXcbKeyGrabber::grab(QKeyCombination combination, NativeKey *native)
{
    // The connection ends with the application, and the registry that owns the grabber is a static
    // that can outlive it.
    if (!qGuiApp)
        return Result::Refused;
    // Read anew for each grab, since the keyboard map may have changed.
    readModifierMasks();
    const xcb_keysym_t sym = keysymOf(combination.key());
    xcb_keycode_t keycode = 0;
    if (sym != 0) {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = symbols ? xcb_key_symbols_get_keycode(symbols, sym) : nullptr;
        // A symbol can sit on several keys; the first one listed is used.
        if (codes)
            keycode = codes[0];
        std::free(codes);
        if (symbols)
            xcb_key_symbols_free(symbols);
    }
    // Reached both by a key without a symbol and by a symbol that no key of this keyboard carries.
    if (keycode == 0)
        return Result::NoKeyCode;

    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    NativeKey key;
    key.keycode = keycode;
    if (mods & Qt::ShiftModifier)
        key.modifiers |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier)
        key.modifiers |= XCB_MOD_MASK_CONTROL;
    if (mods & Qt::AltModifier)
        key.modifiers |= m_altMask;
    if (mods & Qt::MetaModifier)
        key.modifiers |= m_metaMask;
    // Control and Alt on Mod1 make 4 | 8 = 12, grabbed as 12, 14, 28 and 30 when NumLock is Mod2.
    // The caller's native is filled in only once all of them are granted.
    if (!grabVariants(key))
        return Result::Refused;
    *native = key;
    return Result::Grabbed;
}

bool LvXcbKeyGrabber::grabVariants(const NativeKey &key)
{
    struct Pending {
        xcb_void_cookie_t cookie;
        quint16 lockState;
    };
    QList<Pending> pending;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // All requests are sent before the first answer is awaited, which saves a round trip per grab.
    // The asynchronous modes keep keyboard and pointer events flowing while a grabbed key is down.
    for (; it.rem; xcb_screen_next(&it)) {
        for (quint16 lock : lockStates()) {
            pending.append({ xcb_grab_key_checked(m_connection, 1, it.data->root,
                                                  static_cast<quint16>(key.modifiers | lock), key.keycode,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                             lock });
        }
    }
    // Each grab is checked: another client holding the combination answers
    // BadAccess, and then none of our variants may stay behind.
    QList<quint16> held;
    bool refused = false;
    for (const Pending &p : pending) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, p.cookie)) {
            refused = true;
            std::free(error);
        } else {
            held.append(p.lockState);
        }
    }
    if (refused)
        ungrabVariants(key, held);
    return !refused;
}

void LvXcbKeyGrabber::ungrab(const NativeKey &native)
{
    if (!qGuiApp)
        return;
    ungrabVariants(native, lockStates());
}

void LvXcbKeyGrabber::ungrabVariants(const NativeKey &key, const QList<quint16> &lockStates)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (; it.rem; xcb_screen_next(&it)) {
        for (quint16 lock : lockStates)
            xcb_ungrab_key(m_connection, key.keycode, it.data->root, static_cast<quint16>(key.modifiers | lock));
    }
    // Ungrabs wait for no answer, so without the flush they could sit in the output buffer while
    // the key stays grabbed.
    xcb_flush(m_connection);
}

bool LvXcbKeyGrabber::readKeyEvent(const void *message, KeyEvent *event) const
{
    const auto *generic = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks an event sent by a client through SendEvent; the type is in the rest.
    const quint8 type = generic->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout.
    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    bool onRoot = false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (; it.rem; xcb_screen_next(&it))
        onRoot = onRoot || key->event == it.data->root;
    // A press in one of our own windows is ordinary input. A release there is still passed on,
    // because the registry ends the key's pressed state with it.
    if (!onRoot && type == XCB_KEY_PRESS)
        return false;
    event->onRoot = onRoot;
    event->press = type == XCB_KEY_PRESS;
    event->keycode = key->detail;
    // State 30 (Control, Mod1, CapsLock and NumLock on Mod2) becomes 12, the value that grab()
    // stored.
    event->modifiers = key->state & RealModifiers & ~(XCB_MOD_MASK_LOCK | m_numLockMask);
    event->time = key->time;
    return true;
}
