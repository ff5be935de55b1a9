#pragma once

#include <QKeySequence>
#include <QObject>

// A system-wide hot key: emits activated() when its combination is pressed,
// whichever window has the keyboard. One combination belongs to one shortcut
// of the process at a time; giving it to a second shortcut moves it there.
class QxtGlobalShortcut : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QKeySequence shortcut READ shortcut WRITE setShortcut)
public:
    explicit QxtGlobalShortcut(QObject *parent = nullptr);
    explicit QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent = nullptr);
    ~QxtGlobalShortcut() override;

    QKeySequence shortcut() const { return m_shortcut; }
    // Gives up the previous combination and takes the first key of
    // `shortcut`. False when it cannot be had: another program holds it, the
    // key has no key code on this keyboard, the sequence is empty, or a
    // desktop without X11 runs (no hot keys there). The combination is
    // remembered either way. On a platform without a keyboard (offscreen) it
    // is only recorded, for activateForTesting.
    bool setShortcut(const QKeySequence &shortcut);
    // Gives up the combination; true when this shortcut held one.
    bool unsetShortcut();
    // Whether the combination is held now (false after a refused one).
    bool isHeld() const;

    bool isEnabled() const { return m_enabled; }

    // Acts as if the combination had been pressed: the shortcut of this
    // process that holds it emits activated() (when enabled). For tests
    // without a keyboard; true when one fired.
    static bool activateForTesting(const QKeySequence &shortcut);

public Q_SLOTS:
    // A disabled shortcut keeps its combination but does not fire.
    void setEnabled(bool enabled = true);
    void setDisabled(bool disabled = true);

Q_SIGNALS:
    void activated();

private:
    friend class LvShortcutRegistry;
    // Emits activated() when enabled; true when it did.
    bool activate();

    QKeySequence m_shortcut;
    bool m_enabled = true;
};
