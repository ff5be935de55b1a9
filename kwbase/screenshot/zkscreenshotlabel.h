#pragma once

#include <functional>

#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QVector>

#include "para.h"

class QTextEdit;
class QTimer;
class ZKScreenshotToolWidget;

// Full-screen capture surface, one per capture: shows the darkened screen
// picture with a magnifier, lets the user drag, move and resize a selection,
// draw on it with the tool bar's tools, and on finishing writes the selection
// as a JPEG into the temporary folder, copies it to the clipboard and names
// the file in signalPixFile.
class ZKScreenshotLabel : public QLabel
{
    Q_OBJECT
public:
    // Frame edge or corner under the pointer.
    enum Edge { Top = 0, Bottom, Left, Right, TopLeft, BottomLeft, BottomRight, TopRight, NoEdge };

    // The magnifier follows the cursor by polling, as moves over the mask
    // do not reach the surface before the first press.
    static constexpr int MagnifierPollInterval = 10;
    static constexpr int UndoDepth = 8;
    static const QColor FrameColor;

    explicit ZKScreenshotLabel(QWidget *parent = nullptr);
    ~ZKScreenshotLabel() override;

    void begin();
    // Writes the selection into a new file of the temporary folder, copies it
    // to the clipboard and emits signalPixFile. Nothing is announced when
    // there is no selection or the file could not be written. Returns the path
    // written, else an empty string.
    QString finish();
    // Writes the selection to `fileName` as JPEG, then ends the capture.
    bool savePixmapFile(QString fileName);
    void end();

    void setLightLabelEdited(bool edited);
    void setLightLabelPara(Para para);

    // The screen picture comes from the primary screen; tests hand their own.
    void setScreenGrabber(std::function<QPixmap()> grabber);
    // Tests drive the cursor poll and the move throttle's millisecond tick.
    void setCursorSourceForTesting(std::function<QPoint()> source);
    void setTickSourceForTesting(std::function<qint64()> source);

    // State that tests and the tool bar read.
    QRect selectRect() const { return m_selectRect; }
    bool isSelected() const { return m_selected; }
    bool isEditMode() const { return m_editMode; }
    int edge() const { return m_edge; }
    Para para() const { return m_para; }
    QPixmap selectPixmap() const { return m_selectPixmap; }
    int undoCount() const { return m_undoStack.size(); }
    ZKScreenshotToolWidget *toolWidget() const { return m_toolWidget; }
    QLabel *frameLabel() const { return m_frameLabel; }
    QLabel *magnifierLabel() const { return m_magnifierLabel; }
    QLabel *sizeLabel() const { return m_sizeLabel; }
    QLabel *maskLabel() const { return m_maskLabel; }
    QTextEdit *textEdit() const { return m_textEdit; }

    static void drawArrow(QPainter *painter, const QPoint &start, const QPoint &end);

Q_SIGNALS:
    void signalPixFile(QString fileName);
    void signalEnd();

public Q_SLOTS:
    void undo();
    void slotUpdateAutoSelectRect();
    void slotResizeTextInput();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap grabScreen();
    void redrawFrame();
    void placeToolWidget();
    void resizeSelection(const QPoint &g);
    int hoverEdge(const QPoint &g) const;
    bool hasSelection() const;
    QPixmap innerPicture() const;
    QPoint toFrame(const QPoint &surfacePos) const;
    void drawShape(QPainter &painter);
    void drawCustomOperatorTemp();
    void drawCustomOperatorInPixmap();
    void pressInEditMode(const QPoint &p);

    QPixmap m_fullPixmap;
    QLabel *m_maskLabel;
    QLabel *m_frameLabel;
    QLabel *m_magnifierLabel;
    QLabel *m_sizeLabel;
    QTimer *m_autoSelectTimer;
    QPoint m_lastCursorPos{-1, -1};
    QRect m_selectRect;
    bool m_selected = false;
    QPixmap m_selectPixmap;
    QPoint m_pressPos;
    QPoint m_movePressPos;
    bool m_moving = false;
    QPoint m_moveOrigin;
    int m_edge = NoEdge;
    bool m_resizing = false;
    qint64 m_lastMoveTick = -1;
    ZKScreenshotToolWidget *m_toolWidget;

    bool m_editMode = false;
    bool m_drawn = false;
    Para m_para;
    QPoint m_drawStart{-1, -1};
    QPoint m_drawEnd{-1, -1};
    bool m_drawing = false;
    QTextEdit *m_textEdit;
    QPoint m_textPos;
    QVector<QPoint> m_brushPoints;
    QVector<QPixmap> m_undoStack;

    std::function<QPixmap()> m_grabber;
    std::function<QPoint()> m_cursorSource;
    std::function<qint64()> m_tickSource;
};
