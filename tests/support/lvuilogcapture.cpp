/*
 * Diverts messages of one log category into a list by installing a process-wide Qt message
 * handler. The handler is a plain function, so its state is global and guarded by a mutex, as
 * messages can come from other threads.
 */
#include "lvuilogcapture.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QTest>

namespace lvtest {

namespace {

QMutex g_mutex;
QString g_category;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void keepCategoryLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&g_mutex);
        if (context.category && g_category == QLatin1String(context.category)) {
            g_lines.append(message);
            return;
        }
    }
    // Called with the mutex released, so the previous handler never runs under this lock.
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

UiLogCapture::UiLogCapture(const QString &category)
    : m_category(category)
{
    {
        // Category and list are set before the handler goes in, so its first message is already
        // sorted correctly.
        QMutexLocker lock(&g_mutex);
        g_category = category;
        g_lines.clear();
    }
    // This replaces rules set by an earlier setFilterRules call.
    QLoggingCategory::setFilterRules(category + QStringLiteral(".info=true"));
    g_previous = qInstallMessageHandler(keepCategoryLines);
}

UiLogCapture::~UiLogCapture()
{
    qInstallMessageHandler(g_previous);
    QMutexLocker lock(&g_mutex);
    g_category.clear();
}

QStringList UiLogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

int UiLogCapture::count(const QString &line) const
{
    return int(lines().count(line));
}

bool UiLogCapture::waitForLine(const QString &line, int timeoutMs, int seen) const
{
    // With seen at 1, a second equal line is needed.
    return QTest::qWaitFor([&] { return count(line) > seen; }, timeoutMs);
}

} // namespace lvtest
