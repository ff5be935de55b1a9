#pragma once

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QString>

class KWWidget;
class QWidget;

// Event filter of resizable frameless windows: drags the window, resizes it by
// its left, right and bottom borders and bottom corners, reports a double click
// on the title strip, keeps a maximised window on the work area, paints the
// background picture as a nine-patch and rounds the outline.
class ZKSizeableWidgetFilter : public QObject
{
    Q_OBJECT
public:
    // Border zones under the cursor; 6 means inside (a press starts a move).
    enum Direction {
        Bottom = 1,
        Left = 2,
        Right = 3,
        LeftBottom = 4,
        RightBottom = 5,
        None = 6
    };

    // Width in pixels of every resize zone, counted inward from the outer pixel.
    static constexpr int BorderZone = 6;
    // Width of the piece just right of the top-left corner that is never stretched.
    static constexpr int FixedTopPieceWidth = 77;
    // Corner radius of the window's outline.
    static constexpr double BorderRadius = 2.5;

    explicit ZKSizeableWidgetFilter(KWWidget *window);

    void setNinePara(int top, int left, int right, int bottom, QString imagePath);
    // -1: move, resize and double click; 0: double click only; 1: move and
    // resize only. Other values act like -1.
    void setCanModify(int value);
    int canModify() const { return m_canModify; }
    Direction direction() const { return m_direction; }

    // The window's rounded outline as its mask; none over the whole screen.
    static void setWidgetBorder(QWidget *w);
    // The background picture stretched to the widget's size with a fixed piece
    // in the top band; public so that windows and tests can compose it alone.
    static QPixmap ninePatch(const QString &imagePath, int top, int left, int right, int bottom, QWidget *w);

Q_SIGNALS:
    void signalMaxOrNormal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Direction region(const QPoint &globalPos);
    bool isOnWorkArea() const;

    bool m_pressed = false;
    QPoint m_dragOffset;
    Direction m_direction = None;
    KWWidget *m_window;
    int m_left = 0;
    int m_right = 0;
    int m_bottom = 0;
    int m_top = 0;
    QString m_imagePath;
    int m_canModify = -1;
};
