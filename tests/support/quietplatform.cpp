#include "quietplatform.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler g_next = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg.contains(QLatin1String("does not support setting window masks")))
        return;
    if (g_next)
        g_next(type, context, msg);
}

} // namespace

namespace lvtest {

void silenceMaskWarnings()
{
    QtMessageHandler previous = qInstallMessageHandler(handler);
    if (previous != handler)
        g_next = previous;
}

} // namespace lvtest
