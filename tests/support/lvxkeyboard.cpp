/*
 * Presses keys through xdotool, reads the resulting modifier state over the application's own X
 * connection, and drives a helper process that holds a key combination. The state functions need a
 * running QGuiApplication on the xcb platform, since they borrow its connection.
 */
#include "lvxkeyboard.h"

#include <cstdlib>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>

#include "lvxdotool.h"

namespace lvtest {

bool pressXKeys(const QString &keys)
{
    int code = -1;
    xdotool({QStringLiteral("key"), keys}, &code, XWaitMs);
    return code == 0;
}

quint16 xKeyboardState()
{
    xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The pointer query's reply also carries the modifier mask. The reply is the caller's to free;
    // without one the state reads as 0.
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const quint16 mask = reply ? reply->mask : 0;
    std::free(reply);
    return mask;
}

bool setXLocks(quint16 locks)
{
    const std::pair<quint16, const char *> keys[] = {{XCapsLockMask, "Caps_Lock"}, {XNumLockMask, "Num_Lock"}};
    for (const auto &[mask, key] : keys) {
        // Lock keys toggle, so only a differing one is pressed. With CapsLock on and locks at
        // 0x0010, both are pressed: one goes off, the other on.
        if ((xKeyboardState() & mask) == (locks & mask))
            continue;
        if (!pressXKeys(QLatin1String(key)))
            return false;
        if (!QTest::qWaitFor([&] { return (xKeyboardState() & mask) == (locks & mask); }, XWaitMs))
            return false;
    }
    return true;
}

bool XKeyHolder::start(quint32 keysym, quint16 modifiers)
{
    m_process.start(qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/lvkeyholder"),
                    {QString::number(keysym), QString::number(modifiers)});
    if (!m_process.waitForStarted(XWaitMs))
        return false;
    QDeadlineTimer deadline(XWaitMs);
    // Ends on a full line, the helper's exit or the shared deadline.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    m_answer = m_process.readLine().trimmed();
    // A refused grab is an answer too, so true does not mean the combination is held; check
    // answer().
    return !m_answer.isEmpty();
}

bool XKeyHolder::sawPress()
{
    QDeadlineTimer deadline(XWaitMs);
    while (!deadline.hasExpired()) {
        // Each call consumes one report, so two presses take two calls.
        if (m_process.canReadLine() && m_process.readLine().trimmed() == "pressed")
            return true;
        m_process.waitForReadyRead(100);
    }
    return false;
}

XKeyHolder::~XKeyHolder()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Its standard input closing ends it.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(XWaitMs))
        m_process.kill();
}

} // namespace lvtest
