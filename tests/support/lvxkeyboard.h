#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// The X keyboard of a test under Xvfb: pressing keys (lvxdotool), the lock
// keys' state, and another X client holding one combination.
namespace lvtest {

// How long X round trips and helper programs may take.
inline constexpr int XWaitMs = 10000;

// Presses and releases `keys` ("ctrl+shift+k"); true when xdotool ended well.
bool pressXKeys(const QString &keys);

// X modifier masks of the lock keys (Xvfb's keyboard map).
inline constexpr quint16 XCapsLockMask = 0x0002; // Lock
inline constexpr quint16 XNumLockMask = 0x0010;  // Mod2
// Modifier and lock state of the core keyboard, as the X server has it.
quint16 xKeyboardState();
// Switches NumLock and CapsLock to the state of `locks` and waits until the
// server shows it; false when it did not.
bool setXLocks(quint16 locks);

// Another X client holding one combination (bin/lvkeyholder): grabs it on
// the root window at start and reports each press it receives.
class XKeyHolder
{
public:
    XKeyHolder() = default;
    XKeyHolder(const XKeyHolder &) = delete;
    XKeyHolder &operator=(const XKeyHolder &) = delete;
    ~XKeyHolder();

    // `keysym`: an X key symbol ('a', 'j'); `modifiers`: an X modifier mask.
    // False when the holder did not start or answer.
    bool start(quint32 keysym, quint16 modifiers);
    // "grabbed" or "refused".
    QByteArray answer() const { return m_answer; }
    // Waits for the holder to report a press of its combination.
    bool sawPress();

private:
    QProcess m_process;
    QByteArray m_answer;
};

} // namespace lvtest
