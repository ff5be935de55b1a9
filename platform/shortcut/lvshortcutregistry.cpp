#include "lvshortcutregistry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include "qxtglobalshortcut.h"

LvShortcutRegistry &LvShortcutRegistry::instance()
{
    static LvShortcutRegistry registry;
    return registry;
}

LvShortcutRegistry::~LvShortcutRegistry()
{
    // The grabs end with the X connection; only the filter is ours to remove.
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

LvXcbKeyGrabber *LvShortcutRegistry::grabber()
{
    if (!m_grabber) {
        m_grabber.reset(LvXcbKeyGrabber::create());
        if (m_grabber && !m_filterInstalled) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            m_filterInstalled = true;
        }
    }
    return m_grabber.get();
}

bool LvShortcutRegistry::take(QxtGlobalShortcut *owner, QKeyCombination combination)
{
    const int id = combination.toCombined();
    auto it = m_entries.find(id);
    if (it != m_entries.end()) {
        // Held by another shortcut of this process: it moves, the grab stays.
        it->owner = owner;
        it->down = false;
        return true;
    }
    Entry entry;
    entry.owner = owner;
    if (LvXcbKeyGrabber *x = grabber()) {
        if (x->grab(combination, &entry.native) != LvXcbKeyGrabber::Result::Grabbed)
            return false;
        entry.grabbed = true;
    } else if (!recordsWithoutX11(QGuiApplication::platformName())) {
        return false;
    }
    m_entries.insert(id, entry);
    return true;
}

bool LvShortcutRegistry::recordsWithoutX11(const QString &platformName)
{
    return platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal");
}

bool LvShortcutRegistry::release(QxtGlobalShortcut *owner, QKeyCombination combination)
{
    auto it = m_entries.find(combination.toCombined());
    if (it == m_entries.end() || it->owner != owner)
        return false;
    if (it->grabbed && m_grabber)
        m_grabber->ungrab(it->native);
    m_entries.erase(it);
    return true;
}

bool LvShortcutRegistry::holds(const QxtGlobalShortcut *owner, QKeyCombination combination) const
{
    const auto it = m_entries.constFind(combination.toCombined());
    return it != m_entries.constEnd() && it->owner == owner;
}

bool LvShortcutRegistry::trigger(QKeyCombination combination)
{
    auto it = m_entries.find(combination.toCombined());
    if (it == m_entries.end())
        return false;
    return it->owner->activate();
}

bool LvShortcutRegistry::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_grabber || eventType != "xcb_generic_event_t")
        return false;
    LvXcbKeyGrabber::KeyEvent key;
    if (!m_grabber->readKeyEvent(message, &key))
        return false;
    QPointer<QxtGlobalShortcut> fire;
    for (Entry &entry : m_entries) {
        if (!entry.grabbed || entry.native.keycode != key.keycode)
            continue;
        if (!key.press) {
            // The modifiers may be let go first: the key alone ends the press.
            entry.down = false;
            entry.releasedAt = key.time;
            continue;
        }
        if (entry.native.modifiers != key.modifiers)
            continue;
        // A held key repeats: as presses only (detectable repeat), or as a
        // release and a press with the same time stamp. Either way once.
        const bool repeat = entry.down || (entry.releasedAt != 0 && entry.releasedAt == key.time);
        entry.down = true;
        if (!repeat)
            fire = entry.owner;
    }
    // Emitted after the walk: a receiver may change the table.
    if (fire)
        fire->activate();
    // A release on one of our windows is that window's key event too.
    return key.onRoot;
}
