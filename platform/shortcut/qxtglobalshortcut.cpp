/*
 * Keeps a shortcut's key sequence and enabled flag, and leaves the holding of the key to
 * LvShortcutRegistry, which calls activate() when it is pressed.
 */
#include "qxtglobalshortcut.h"

#include "lvshortcutregistry.h"

QxtGlobalShortcut::QxtGlobalShortcut(QObject *parent)
    : QObject(parent)
{
}

QxtGlobalShortcut::QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent)
    : QObject(parent)
{
    setShortcut(shortcut);
}

QxtGlobalShortcut::~QxtGlobalShortcut()
{
    // The registry keeps a bare pointer to this object, so the entry must go first.
    unsetShortcut();
}

bool QxtGlobalShortcut::setShortcut(const QKeySequence &shortcut)
{
    // Must come before the assignment: the old combination is found through m_shortcut.
    unsetShortcut();
    m_shortcut = shortcut;
    if (shortcut.isEmpty())
        return false;
    return LvShortcutRegistry::instance().take(this, shortcut[0]);
}

bool QxtGlobalShortcut::unsetShortcut()
{
    if (m_shortcut.isEmpty())
        return false;
    // m_shortcut is kept, so a second call finds no entry of ours and returns false.
    return LvShortcutRegistry::instance().release(this, m_shortcut[0]);
}

bool QxtGlobalShortcut::isHeld() const
{
    return !m_shortcut.isEmpty() && LvShortcutRegistry::instance().holds(this, m_shortcut[0]);
}

bool QxtGlobalShortcut::activateForTesting(const QKeySequence &shortcut)
{
    if (shortcut.isEmpty())
        return false;
    return LvShortcutRegistry::instance().trigger(shortcut[0]);
}

void QxtGlobalShortcut::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

void QxtGlobalShortcut::setDisabled(bool disabled)
{
    m_enabled = !disabled;
}

bool QxtGlobalShortcut::activate()
{
    if (!m_enabled)
        return false;
    Q_EMIT activated();
    return true;
}
