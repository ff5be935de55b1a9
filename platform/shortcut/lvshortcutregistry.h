#pragma once

#include <memory>

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QKeyCombination>
#include <QString>

#include "lvxcbkeygrabber.h"

class QxtGlobalShortcut;

// The one table of the process's hot keys: which shortcut holds which
// combination, and the X grab behind it. A combination that a second
// shortcut of the process takes moves to it without leaving the X server, so
// two functions can trade combinations one call after the other.
class LvShortcutRegistry : public QAbstractNativeEventFilter
{
public:
    static LvShortcutRegistry &instance();
    ~LvShortcutRegistry() override;

    // Makes `owner` the holder of `combination`; false when the system
    // refuses it or the key has no key code.
    bool take(QxtGlobalShortcut *owner, QKeyCombination combination);
    // Gives the combination up when `owner` holds it; true when it did.
    bool release(QxtGlobalShortcut *owner, QKeyCombination combination);
    // Whether `owner` holds `combination` now.
    bool holds(const QxtGlobalShortcut *owner, QKeyCombination combination) const;
    // The holder of `combination` fires as if it had been pressed.
    bool trigger(QKeyCombination combination);

    // Whether a platform without X11 only records combinations: true where
    // it has no keyboard of its own (offscreen, minimal), so nobody can miss
    // a hot key there and tests trigger them; false on a desktop (Wayland and
    // others), where a hot key that never fires is refused.
    static bool recordsWithoutX11(const QString &platformName);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    LvShortcutRegistry() = default;

    struct Entry {
        QxtGlobalShortcut *owner = nullptr;
        LvXcbKeyGrabber::NativeKey native;
        bool grabbed = false;   // held from the X server
        bool down = false;      // pressed and not yet released
        quint32 releasedAt = 0; // X time of the last release
    };

    LvXcbKeyGrabber *grabber();

    QHash<int, Entry> m_entries; // by QKeyCombination::toCombined()
    std::unique_ptr<LvXcbKeyGrabber> m_grabber;
    bool m_filterInstalled = false;
};
