#pragma once

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

#include "kwwindowdrag.h"

class QWidget;

// Event filter of fixed-size frameless windows and dialogs: drags the window and
// paints its background picture, unscaled or as a nine-patch built once, when
// the window is first painted. Any
// widget can be watched: frameless windows and dialogs alike.
class ZKunsizeableWidgetFilter : public QObject
{
    Q_OBJECT
public:
    ZKunsizeableWidgetFilter(QWidget *window, bool mouseTracking);

    void setBackgroundPath(QString imagePath, int top, int left, int right, int bottom, bool ninePatch);

    static QPixmap ninePatch(const QString &imagePath, int top, int left, int right, int bottom, QWidget *w);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    KWWindowDrag m_drag;
    QString m_imagePath;
    QPixmap m_background;
    bool m_useNinePatch = false;
    // The nine-patch is built at the first paint, for the size the window
    // had when it was asked for: a window never shown keeps no picture.
    struct NinePatch
    {
        int top, left, right, bottom;
        QSize size;
    };
    NinePatch m_patch{};
    bool m_patchPending = false;
};
