/*
 * Filters Qt's log by putting a handler in front of the one already installed.
 */
#include "quietplatform.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler g_next = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_next)
        g_next(type, context, msg);
}

} // namespace

namespace lvtest {

void silencePlatformNotices()
{
    QtMessageHandler previous = qInstallMessageHandler(handler);
    // Without this test a second call would make the handler its own successor and recurse
    // endlessly.
    if (previous != handler)
        g_next = previous;
}

} // namespace lvtest
