#pragma once

#include <functional>

#include <QObject>

// Follows whether a chat window is visible, on the window's own thread, and
// reports each change, so that other threads ask the message manager instead
// of the window. It is a child of the window and goes with it.
class ZKChatFrameWatcher : public QObject
{
    Q_OBJECT

public:
    using Report = std::function<void(QObject *frame, bool visible)>;

    // Watches `frame` (once, however often it is registered) and reports its
    // present visibility at once when called on the frame's thread, otherwise
    // as soon as that thread gets to it.
    static void watch(QObject *frame, Report report);

    // The window is going: it counts as hidden from now on.
    ~ZKChatFrameWatcher() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZKChatFrameWatcher(QObject *frame, Report report);
    static void install(QObject *frame, const Report &report);
    void reportNow();

    QObject *m_frame;
    Report m_report;
};
