#pragma once

#include <functional>

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include "kwwindowdrag.h"

class QTimer;
class QWidget;

// Lets a frameless window be dragged by any point that passes its mouse events
// on; optionally docks it at the top screen edge, where it slides up out of
// sight when the cursor leaves it and slides down when the cursor touches the
// one pixel row left visible.
class ZKTitleFilter : public QObject
{
    Q_OBJECT
public:
    // The docking is driven by polling the cursor, not by enter/leave events.
    static constexpr int DockPollInterval = 500;
    static constexpr int SlideDuration = 200;

    ZKTitleFilter(QWidget *window, bool dockable);

    // Slides a docked window in or out, as a click on the tray icon does.
    void moveExpandOrCollapse();

    QString state() const { return m_state; }
    bool isPolling() const;

    // Tests drive the poll with a cursor of their own and shorter times; the
    // constants above stay what the program uses.
    void setCursorSourceForTesting(std::function<QPoint()> source);
    void setTimingForTesting(int pollInterval, int slideDuration);
    // The primary screen's work area and full area as the poll sees them.
    void setScreenAreasForTesting(const QRect &available, const QRect &full);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void slotTimeout();

private:
    void collapseAnimation();
    void expandAnimation();
    void animateTo(const QRect &end);
    QPoint topPoint() const;
    QPoint bottomPoint() const;
    QPoint cursorPos() const;

    QWidget *m_window;
    KWWindowDrag m_drag;
    int m_width;
    int m_height;
    bool m_dockable;
    QString m_state;
    QTimer *m_timer = nullptr;
    std::function<QPoint()> m_cursorSource;
    int m_pollInterval = DockPollInterval;
    int m_slideDuration = SlideDuration;
    QRect m_testAvailable;
    QRect m_testFull;
};
