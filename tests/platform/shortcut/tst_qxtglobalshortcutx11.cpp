#include <cstdlib>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "lvxdotool.h"
#include "lvxkeyboard.h"
#include "moverows.h"
#include "qxtglobalshortcut.h"

// Real key grabs on an Xvfb display, pressed with xdotool: the shortcut fires
// whatever NumLock and CapsLock show, a combination another X client holds is
// refused, a key without key code grabs nothing, a combination moves between
// two shortcuts, and a held key fires once.
namespace {

using lvtest::XWaitMs;

bool xdotool(const QStringList &args)
{
    int code = -1;
    lvtest::xdotool(args, &code, XWaitMs);
    return code == 0;
}

xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

quint8 keycodeOf(xcb_keysym_t sym)
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection());
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
    const quint8 code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

constexpr quint16 CapsLockMask = lvtest::XCapsLockMask;
constexpr quint16 NumLockMask = lvtest::XNumLockMask;

using KeyHolder = lvtest::XKeyHolder;

// Counts the X server's key events for one key code before anyone else sees them.
class KeyEventCounter : public QAbstractNativeEventFilter
{
public:
    explicit KeyEventCounter(quint8 keycode)
        : m_keycode(keycode)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~KeyEventCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *ev = static_cast<xcb_key_press_event_t *>(message);
        const quint8 type = ev->response_type & ~0x80;
        if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && ev->detail == m_keycode)
        {
            down = type == XCB_KEY_PRESS;
            ++(down ? presses : releases);
        }
        return false;
    }
    int presses = 0;
    int releases = 0;
    bool down = false;

private:
    quint8 m_keycode;
};

} // namespace

class TestQxtGlobalShortcutX11 : public QObject
{
    Q_OBJECT

private:
    void setLocks(quint16 wanted)
    {
        QVERIFY(lvtest::setXLocks(wanted));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void cleanup()
    {
        setLocks(0);
    }

    void firesWhateverTheLockKeysShow_data()
    {
        QTest::addColumn<quint16>("locks");
        QTest::newRow("no lock") << quint16(0);
        QTest::newRow("NumLock") << NumLockMask;
        QTest::newRow("CapsLock") << CapsLockMask;
        QTest::newRow("NumLock and CapsLock") << quint16(NumLockMask | CapsLockMask);
    }

    void firesWhateverTheLockKeysShow()
    {
        QFETCH(quint16, locks);
        QxtGlobalShortcut shortcut;
        QSignalSpy fired(&shortcut, &QxtGlobalShortcut::activated);
        QVERIFY(shortcut.setShortcut(QKeySequence("Ctrl+Shift+K")));
        setLocks(locks);
        QVERIFY(xdotool({ "key", "ctrl+shift+k" }));
        QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 1, XWaitMs);
    }

    void functionKeyAndAltCombinationFire_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("F11") << "F11" << "F11";
        QTest::newRow("Alt+X") << "Alt+X" << "alt+x";
        QTest::newRow("Shift+Alt+Z") << "Shift+Alt+Z" << "shift+alt+z";
    }

    void functionKeyAndAltCombinationFire()
    {
        QFETCH(QString, keys);
        QFETCH(QString, pressed);
        QxtGlobalShortcut shortcut;
        QSignalSpy fired(&shortcut, &QxtGlobalShortcut::activated);
        QVERIFY(shortcut.setShortcut(QKeySequence(keys)));
        QVERIFY(xdotool({ "key", pressed }));
        QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 1, XWaitMs);
    }

    void combinationHeldByAnotherClientIsRefused()
    {
        const quint16 ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        QxtGlobalShortcut shortcut;
        QSignalSpy fired(&shortcut, &QxtGlobalShortcut::activated);
        {
            KeyHolder other;
            QVERIFY(other.start('j', ctrlAlt));
            QCOMPARE(other.answer(), QByteArray("grabbed"));
            QVERIFY(!shortcut.setShortcut(QKeySequence("Ctrl+Alt+J")));
            // None of the lock variants stays behind: a third client gets one.
            KeyHolder third;
            QVERIFY(third.start('j', ctrlAlt | XCB_MOD_MASK_LOCK));
            QCOMPARE(third.answer(), QByteArray("grabbed"));

            QVERIFY(xdotool({ "key", "ctrl+alt+j" }));
            QVERIFY(other.sawPress());
            QCOMPARE(fired.count(), 0);
        }
        // Once the other program let go, the combination can be had.
        QVERIFY(shortcut.setShortcut(QKeySequence("Ctrl+Alt+J")));
        QVERIFY(xdotool({ "key", "ctrl+alt+j" }));
        QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 1, XWaitMs);
    }

    // "无" has no key code on the keyboard: grabbing key code 0 would take
    // every key of the keyboard from every other program.
    void keyWithoutKeyCodeGrabsNothing()
    {
        QxtGlobalShortcut shortcut;
        QVERIFY(!shortcut.setShortcut(QKeySequence(QString::fromUtf8("无"))));
        QCOMPARE(shortcut.shortcut(), QKeySequence(QString::fromUtf8("无")));
        KeyHolder other;
        QVERIFY(other.start('a', 0));
        QCOMPARE(other.answer(), QByteArray("grabbed"));
        QVERIFY(xdotool({ "key", "a" }));
        QVERIFY(other.sawPress());
    }

    void combinationMovesBetweenTwoShortcutsInOneApply_data()
    {
        addMoveColumnsAndRows();
    }

    void combinationMovesBetweenTwoShortcutsInOneApply()
    {
        QFETCH(QString, firstBefore);
        QFETCH(QString, secondBefore);
        QFETCH(QString, firstAfter);
        QFETCH(QString, secondAfter);
        QxtGlobalShortcut first { QKeySequence(firstBefore) };
        QxtGlobalShortcut second { QKeySequence(secondBefore) };
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(firstBefore)));
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(secondBefore)));
        QSignalSpy firstFired(&first, &QxtGlobalShortcut::activated);
        QSignalSpy secondFired(&second, &QxtGlobalShortcut::activated);

        QVERIFY(first.setShortcut(QKeySequence(firstAfter)));
        QVERIFY(second.setShortcut(QKeySequence(secondAfter)));

        // Each press is seen by exactly the shortcut that now holds it.
        QVERIFY(xdotool({ "key", QKeySequence(firstAfter).toString().toLower() }));
        QTRY_COMPARE_WITH_TIMEOUT(firstFired.count(), 1, XWaitMs);
        QVERIFY(xdotool({ "key", QKeySequence(secondAfter).toString().toLower() }));
        QTRY_COMPARE_WITH_TIMEOUT(secondFired.count(), 1, XWaitMs);
        QCOMPARE(firstFired.count(), 1);
    }

    void heldKeyFiresOncePerPress()
    {
        QxtGlobalShortcut shortcut;
        QSignalSpy fired(&shortcut, &QxtGlobalShortcut::activated);
        QVERIFY(shortcut.setShortcut(QKeySequence("Ctrl+Alt+R")));
        KeyEventCounter raw(keycodeOf('r'));
        QVERIFY(xdotool({ "keydown", "ctrl+alt+r" }));
        // The X server repeats a held key: wait until it did a few times.
        QTRY_VERIFY_WITH_TIMEOUT(raw.presses >= 4, XWaitMs);
        QVERIFY(xdotool({ "keyup", "ctrl+alt+r" }));
        QTRY_VERIFY_WITH_TIMEOUT(raw.releases >= 1 && !raw.down, XWaitMs);
        QCOMPARE(fired.count(), 1);
        // The next press is a press of its own.
        QVERIFY(xdotool({ "key", "ctrl+alt+r" }));
        QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 2, XWaitMs);
    }
};

QTEST_MAIN(TestQxtGlobalShortcutX11)
#include "tst_qxtglobalshortcutx11.moc"
