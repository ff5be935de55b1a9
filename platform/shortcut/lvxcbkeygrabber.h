#pragma once

#include <QKeyCombination>
#include <QtGlobal>

struct xcb_connection_t;

// Key grabs on the X root windows through Qt's own xcb connection. Each
// combination is grabbed with every NumLock and CapsLock state, so the hot
// key works whatever the lock keys show.
class LvXcbKeyGrabber
{
public:
    struct NativeKey {
        quint8 keycode = 0;
        quint16 modifiers = 0;
    };
    enum class Result { Grabbed, Refused, NoKeyCode };

    // Null when the application does not run on X11 (offscreen, Wayland).
    static LvXcbKeyGrabber *create();

    // Resolves `combination` on the current keyboard map and grabs it. A key
    // without a key code grabs nothing: key code 0 is X's "any key".
    Result grab(QKeyCombination combination, NativeKey *native);
    void ungrab(const NativeKey &native);

    // A key event of the X server, stripped of the lock modifiers.
    struct KeyEvent {
        bool press = false;
        quint8 keycode = 0;
        quint16 modifiers = 0;
        quint32 time = 0;
        // Reported on a root window, that is for one of our grabs; a release
        // may come to the focused window of ours instead (the grabs report
        // owner events), and is read all the same.
        bool onRoot = false;
    };
    // True when `message` is a key press sent for one of our grabs, or any
    // key release.
    bool readKeyEvent(const void *message, KeyEvent *event) const;

private:
    explicit LvXcbKeyGrabber(xcb_connection_t *connection);
    void readModifierMasks();
    bool grabVariants(const NativeKey &key);
    void ungrabVariants(const NativeKey &key, const QList<quint16> &lockStates);
    QList<quint16> lockStates() const;

    xcb_connection_t *m_connection;
    quint16 m_numLockMask = 0;
    quint16 m_altMask = 0;
    quint16 m_metaMask = 0;
};
