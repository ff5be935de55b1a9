/*
 * Turns Show and Hide events of a window into calls of a report function, through an event filter
 * that lives as the window's child. Registration from another thread is queued to the window's
 * thread, and each report reads the window's visibility anew.
 */
#include "zkchatframewatcher.h"

#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QVariant>

#include "kwthreadcheck.h"

ZKChatFrameWatcher::ZKChatFrameWatcher(QObject *frame, Report report)
    : QObject(frame)
    , m_frame(frame)
    , m_report(std::move(report))
{
    frame->installEventFilter(this);
}

// Runs while the frame deletes its children, so the pointer passed on serves as an identity only
// and must not be used as a window.
ZKChatFrameWatcher::~ZKChatFrameWatcher()
{
    m_report(m_frame, false);
}

void ZKChatFrameWatcher::watch(QObject *frame, Report report)
{
    if (!frame)
        return;
    if (frame->thread() == QThread::currentThread()) {
        install(frame, report);
        return;
    }
    QPointer<QObject> guard(frame);
    QMetaObject::invokeMethod(frame, [guard, report] {
        if (guard)
            install(guard, report);
    }, Qt::QueuedConnection);
}

void ZKChatFrameWatcher::install(QObject *frame, const Report &report)
{
    // A second registration keeps the first watcher and its report function; the new one is
    // dropped.
    auto *watcher = frame->findChild<ZKChatFrameWatcher *>(QString(), Qt::FindDirectChildrenOnly);
    if (!watcher)
        watcher = new ZKChatFrameWatcher(frame, report);
    watcher->reportNow();
}

bool ZKChatFrameWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // A minimised window gets a hide event and still counts as visible, so
    // the answer is the window's own, read again at each change.
    if (watched == m_frame && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        reportNow();
    return false;
}

void ZKChatFrameWatcher::reportNow()
{
    if (!kw::onObjectThread(m_frame, "chat window visibility"))
        return;
    m_report(m_frame, m_frame->property("visible").toBool());
}
