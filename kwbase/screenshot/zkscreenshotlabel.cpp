/*
 * Covers the screen with a frozen grab of itself and lets the user drag out a selection, move or
 * resize it, draw on it and export it. begin() takes the grab and resets the state; mouse events
 * then pass through selecting, adjusting and, once m_editMode is set, drawing. m_selectPixmap is
 * the working picture: the selection plus a one-pixel frame, rebuilt by redrawFrame() while the
 * selection changes and painted on in edit mode. finish() and savePixmapFile() strip that frame
 * before writing. end() closes the capture and schedules the object's deletion, so an instance
 * serves one capture.
 */
#include "zkscreenshotlabel.h"

#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QUuid>

#include "kwpicturedownload.h"
#include "zkmessagemanager.h"
#include "zkscreenshottoolwidget.h"

const QColor ZKScreenshotLabel::FrameColor(QStringLiteral("#0178c9"));

namespace {

const QColor MaskColor(27, 27, 27, 125);
constexpr int HandleSize = 4;
constexpr int MagnifierSize = 122;
constexpr int SizeLabelWidth = 80;
constexpr int SizeLabelHeight = 22;
constexpr int TextEditorWidth = 40;
constexpr int TextEditorHeight = 22;
const QPoint TextEditorOffset(3, 15);
const QString TextEditorStyle = QStringLiteral("border-style:dotted;border-color:darkGreen;border-width:2px;");

// Milliseconds since the first call, from an elapsed timer that starts itself then.
qint64 systemTick()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

ZKScreenshotLabel::ZKScreenshotLabel(QWidget *parent)
    : QLabel(parent)
{
    // Sibling widgets stack in creation order, so the frame lies above the mask, and the magnifier
    // and size label above both.
    m_maskLabel = new QLabel(this);
    m_frameLabel = new QLabel(this);
    // Both the frame and the surface need tracking: without it a widget gets moves only while a
    // button is held, and hovering over an edge would not change the cursor.
    m_frameLabel->setMouseTracking(true);
    setMouseTracking(true);
    m_magnifierLabel = new QLabel(this);
    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setFixedSize(SizeLabelWidth, SizeLabelHeight);
    m_sizeLabel->setAlignment(Qt::AlignCenter);
    m_maskLabel->hide();
    m_frameLabel->hide();
    m_magnifierLabel->hide();
    m_sizeLabel->hide();

    m_autoSelectTimer = new QTimer(this);
    connect(m_autoSelectTimer, &QTimer::timeout, this, &ZKScreenshotLabel::slotUpdateAutoSelectRect);

    m_toolWidget = new ZKScreenshotToolWidget(this);

    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setFocusPolicy(Qt::ClickFocus);

    // The editor is a child of the frame, so its position uses the same coordinates as the drawing
    // on m_selectPixmap.
    m_textEdit = new QTextEdit(m_frameLabel);
    m_textEdit->setLineWrapMode(QTextEdit::NoWrap);
    m_textEdit->setTextInteractionFlags(Qt::TextEditorInteraction);
    m_textEdit->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_textEdit->document()->setDocumentMargin(0);
    m_textEdit->hide();
    connect(m_textEdit, &QTextEdit::textChanged, this, &ZKScreenshotLabel::slotResizeTextInput);
}

ZKScreenshotLabel::~ZKScreenshotLabel() = default;

void ZKScreenshotLabel::setScreenGrabber(std::function<QPixmap()> grabber)
{
    m_grabber = std::move(grabber);
}

void ZKScreenshotLabel::setCursorSourceForTesting(std::function<QPoint()> source)
{
    m_cursorSource = std::move(source);
}

void ZKScreenshotLabel::setTickSourceForTesting(std::function<qint64()> source)
{
    m_tickSource = std::move(source);
}

// An injected grabber takes precedence over the real screen. Without a primary screen the result
// is a null pixmap.
QPixmap ZKScreenshotLabel::grabScreen()
{
    if (m_grabber)
        return m_grabber();
    // The primary screen from its top-left corner; screens left of or above
    // it lie outside the picture.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QPixmap();
    const QRect g = screen->geometry();
    return screen->grabWindow(0, 0, 0, g.width(), g.height());
}

void ZKScreenshotLabel::begin()
{
    // A position the cursor is not expected to have, so that the first timer tick sees a change
    // and draws the magnifier.
    m_lastCursorPos = QPoint(-1, -1);
    m_selected = false;
    m_moving = false;
    m_resizing = false;
    m_edge = NoEdge;
    m_editMode = false;
    m_drawn = false;
    m_drawing = false;
    m_drawStart = QPoint(-1, -1);
    m_drawEnd = QPoint(-1, -1);
    m_brushPoints.clear();
    m_textEdit->resize(100, 30);
    m_textEdit->hide();
    m_textEdit->setStyleSheet(TextEditorStyle);
    m_textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_para = Para();
    m_para.color = QColor(Qt::red);
    // Zero width and height make hasSelection() false until the first drag.
    m_selectRect = QRect(-1, -1, 0, 0);

    m_toolWidget->init();

    m_fullPixmap = grabScreen();
    setPixmap(m_fullPixmap);
    const int w = m_fullPixmap.width();
    const int h = m_fullPixmap.height();

    // The translucent mask darkens the whole grab. The selection looks bright because the frame
    // label above the mask shows an unmasked copy of it.
    QPixmap mask(w, h);
    mask.fill(MaskColor);
    m_maskLabel->setPixmap(mask);
    m_maskLabel->setGeometry(0, 0, w, h);
    m_maskLabel->show();

    m_frameLabel->hide();
    m_magnifierLabel->hide();
    m_sizeLabel->hide();
    m_autoSelectTimer->start(MagnifierPollInterval);

    setCursor(Qt::ArrowCursor);
    setGeometry(0, 0, w, h);
    show();
    activateWindow();
}

// Runs on the timer and works only when the cursor has moved since the last run. Once a selection
// is made, the next movement hides the magnifier and stops the timer.
void ZKScreenshotLabel::slotUpdateAutoSelectRect()
{
    const QPoint c = m_cursorSource ? m_cursorSource() : QCursor::pos();
    if (c == m_lastCursorPos)
        return;
    m_lastCursorPos = c;
    if (m_selected) {
        m_magnifierLabel->hide();
        m_autoSelectTimer->stop();
        return;
    }
    // 29 x 21 screen pixels become 116 x 84, four times the size on both axes. The fast
    // transformation keeps hard pixel edges instead of blurring them.
    const QPixmap area = m_fullPixmap.copy(c.x() - 15, c.y() - 10, 29, 21)
                             .scaled(116, 84, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPixmap pic(MagnifierSize, MagnifierSize);
    pic.fill(QColor(0, 0, 0, 150));
    QPainter p(&pic);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(0, 0, 121, 121);
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(2, 2, 118, 86);
    p.drawPixmap(3, 3, area);
    p.drawPixmap(3, 3, QPixmap(QStringLiteral(":/img/screenshot/cross.png")));
    p.setPen(QPen(QColor(QStringLiteral("#f1f1f1")), 1));
    // Two 16-pixel rows under the picture: a small font keeps each on one line.
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    const int w = qMax(0, m_selectRect.width());
    const int h = qMax(0, m_selectRect.height());
    p.drawText(QRect(1, 93, 120, 16), QStringLiteral("  %1 x %2").arg(w).arg(h));
    const QColor pixel = m_fullPixmap.copy(c.x(), c.y(), 1, 1).toImage().pixelColor(0, 0);
    p.drawText(QRect(1, 106, 120, 16),
               QStringLiteral("  RGB:(%1,%2,%3)").arg(pixel.red()).arg(pixel.green()).arg(pixel.blue()));
    p.end();
    m_magnifierLabel->setPixmap(pic);
    // Placed to the lower right of the cursor, so that it does not cover the point being aimed at.
    m_magnifierLabel->setGeometry(c.x() + 10, c.y() + 20, MagnifierSize, MagnifierSize);
    m_magnifierLabel->show();
}

bool ZKScreenshotLabel::hasSelection() const
{
    return m_selectRect.width() > 0 && m_selectRect.height() > 0;
}

// Rebuilds the framed picture from the untouched grab, which discards whatever was drawn on
// m_selectPixmap. That is why it must not run in edit mode, and mouseMoveEvent() returns before
// reaching it there.
void ZKScreenshotLabel::redrawFrame()
{
    if (!hasSelection())
        return;
    const QRect s = m_selectRect;
    const QPixmap area = m_fullPixmap.copy(s);
    // One pixel of frame on each side: a selection of 100 x 60 at (10,40) gives a 102 x 62 picture
    // placed at (9,39), with the screen content starting at (1,1).
    const int W = s.width() + 2;
    const int H = s.height() + 2;
    QPixmap pic(W, H);
    pic.fill(Qt::transparent);
    {
        QPainter p(&pic);
        QPen pen(FrameColor, 1, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
        p.setPen(pen);
        p.drawRect(0, 0, W - 1, H - 1);
        p.drawPixmap(1, 1, area);
    }
    // Copied before the handles are painted, so they show on screen but not in the picture that is
    // drawn on and saved.
    m_selectPixmap = pic.copy();
    {
        QPainter p(&pic);
        const int hw = W / 2;
        const int hh = H / 2;
        // With W = 102, hw is 51 and the handle columns start at 0, 49 and 98; the last one covers
        // 98 to 101 and ends flush with the frame.
        const QPoint handles[] = {{0, 0},
                                  {hw - 2, 0},
                                  {2 * hw - 4, 0},
                                  {0, hh - 2},
                                  {2 * hw - 4, hh - 2},
                                  {0, 2 * hh - 4},
                                  {hw - 2, 2 * hh - 4},
                                  {2 * hw - 4, 2 * hh - 4}};
        for (const QPoint &h : handles)
            p.fillRect(QRect(h, QSize(HandleSize, HandleSize)), FrameColor);
    }
    m_frameLabel->setPixmap(pic);
    m_frameLabel->setGeometry(s.left() - 1, s.top() - 1, W, H);
    m_frameLabel->show();

    QPixmap readout(SizeLabelWidth, 30);
    readout.fill(QColor(0, 0, 0, 200));
    {
        QPainter p(&readout);
        p.setPen(Qt::white);
        p.drawText(readout.rect(), Qt::AlignCenter, QStringLiteral("%1 x %2").arg(s.width()).arg(s.height()));
    }
    m_sizeLabel->setPixmap(readout);
    // The readout sits above the frame if there is room: for a selection top of 40 it moves to y
    // 17 and its 22 rows end at 38, just above the frame at 39. Near the screen's top it goes
    // inside the frame instead.
    if (s.top() - 1 >= SizeLabelHeight)
        m_sizeLabel->move(s.left() - 1, s.top() - 23);
    else
        m_sizeLabel->move(s.left() - 1, s.top() - 1);
    m_sizeLabel->show();

    if (m_selected)
        placeToolWidget();
}

// Aligns the bar's right end with the frame's and puts it directly below. If its minimum height
// does not fit between there and the bottom of the grab, it goes above the frame.
void ZKScreenshotLabel::placeToolWidget()
{
    const int L = m_selectRect.left() - 1;
    const int T = m_selectRect.top() - 1;
    const int R = m_selectRect.right() + 1;
    const int B = m_selectRect.bottom() + 1;
    Q_UNUSED(L);
    int x = R + 1 - m_toolWidget->minimumWidth();
    int y = B + 1;
    m_toolWidget->setStyleWidget(false);
    if (y > m_fullPixmap.height() - m_toolWidget->minimumHeight())
        y = T - m_toolWidget->maximumHeight();
    m_toolWidget->setGeometry(x, y, m_toolWidget->minimumWidth(), m_toolWidget->height());
    m_toolWidget->show();
}

int ZKScreenshotLabel::hoverEdge(const QPoint &g) const
{
    const int L = m_selectRect.left() - 1;
    const int T = m_selectRect.top() - 1;
    const int R = m_selectRect.right() + 1;
    const int B = m_selectRect.bottom() + 1;
    const int x = g.x();
    const int y = g.y();
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    // Corners are tested before sides, because a corner point also lies in the bands of two sides
    // and would otherwise be taken for one of them.
    if (in(x, R - 1, R) && in(y, B - 1, B))
        return BottomRight;
    if (in(x, L, L + 1) && in(y, B - 1, B))
        return BottomLeft;
    if (in(x, L, L + 1) && in(y, T, T + 1))
        return TopLeft;
    if (in(x, R - 1, R) && in(y, T, T + 1))
        return TopRight;
    // The band is two pixels wide, the frame line and the first selected column: for a selection
    // starting at x 10, both 9 and 10 count.
    if (in(x, L, L + 1))
        return Left;
    if (in(x, R - 1, R))
        return Right;
    if (in(y, B - 1, B))
        return Bottom;
    if (in(y, T - 1, T))
        return Top;
    return NoEdge;
}

static Qt::CursorShape edgeCursor(int edge)
{
    switch (edge) {
    case ZKScreenshotLabel::BottomRight:
    case ZKScreenshotLabel::TopLeft:
        return Qt::SizeFDiagCursor;
    case ZKScreenshotLabel::BottomLeft:
    case ZKScreenshotLabel::TopRight:
        return Qt::SizeBDiagCursor;
    case ZKScreenshotLabel::Left:
    case ZKScreenshotLabel::Right:
        return Qt::SizeHorCursor;
    case ZKScreenshotLabel::Top:
    case ZKScreenshotLabel::Bottom:
        return Qt::SizeVerCursor;
    default:
        // Without an edge the cursor shows that the selection can be moved.
        return Qt::SizeAllCursor;
    }
}

void ZKScreenshotLabel::resizeSelection(const QPoint &g)
{
    // Frame edges before the move. Every edge stops short of the opposite
    // one, so the selection never loses its last row or column.
    const int L = m_selectRect.left() - 1;
    const int T = m_selectRect.top() - 1;
    const int R = m_selectRect.right() + 1;
    const int B = m_selectRect.bottom() + 1;
    QRect s = m_selectRect;
    auto moveTop = [&] {
        // B is one below the last selected row, so with the bottom at 99 the top can go down to
        // 99, leaving a height of 1. Past that the edge keeps its place. The other three lambdas
        // follow the same rule.
        if (g.y() < B)
            s.setTop(g.y());
    };
    auto moveBottom = [&] {
        if (g.y() > T)
            s.setBottom(g.y());
    };
    auto moveLeft = [&] {
        if (g.x() < R)
            s.setLeft(g.x());
    };
    auto moveRight = [&] {
        if (g.x() > L)
            s.setRight(g.x());
    };
    // A corner applies its two sides independently: one can stop at its limit while the other
    // still follows the cursor.
    switch (m_edge) {
    case Top:
        moveTop();
        break;
    case Bottom:
        moveBottom();
        break;
    case Left:
        moveLeft();
        break;
    case Right:
        moveRight();
        break;
    case TopLeft:
        moveLeft();
        moveTop();
        break;
    case BottomLeft:
        moveLeft();
        moveBottom();
        break;
    case BottomRight:
        moveRight();
        moveBottom();
        break;
    case TopRight:
        moveRight();
        moveTop();
        break;
    default:
        break;
    }
    m_selectRect = s;
}

// The frame label and m_selectPixmap have the same size and origin, so the result is also a pixel
// position in the picture. The selection's top-left pixel maps to (1,1), as the frame takes row
// and column 0.
QPoint ZKScreenshotLabel::toFrame(const QPoint &surfacePos) const
{
    return surfacePos - m_frameLabel->pos();
}

void ZKScreenshotLabel::mouseMoveEvent(QMouseEvent *event)
{
    // Moves are handled at most once per tick of the millisecond counter.
    const qint64 tick = m_tickSource ? m_tickSource() : systemTick();
    if (tick == m_lastMoveTick)
        return;
    m_lastMoveTick = tick;

    const QPoint g = event->position().toPoint();
    if (m_editMode) {
        if (m_drawing) {
            m_drawEnd = toFrame(g);
            // Points are gathered for whichever tool is set, but drawShape() uses them for the
            // brush alone; the release clears them.
            m_brushPoints.append(m_drawEnd);
            if (m_para.tool != Para::Text)
                drawCustomOperatorTemp();
        }
        event->accept();
        return;
    }
    if (!m_selected) {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // Sorting the coordinates lets the drag go in any direction. Both corners are inclusive: a
        // press at (10,10) and a move to (20,15) select 11 x 6 pixels.
        m_selectRect = QRect(QPoint(qMin(m_pressPos.x(), g.x()), qMin(m_pressPos.y(), g.y())),
                             QPoint(qMax(m_pressPos.x(), g.x()), qMax(m_pressPos.y(), g.y())));
        m_frameLabel->setCursor(Qt::ArrowCursor);
        redrawFrame();
    } else if (m_moving) {
        const int w = m_selectRect.width();
        const int h = m_selectRect.height();
        // Adds the distance dragged to the old top-left corner, so the grabbed point stays under
        // the cursor. The clamps below keep the size: on a surface 1920 wide, a selection of 200
        // stops at x 1720.
        QPoint p = g - m_movePressPos + m_moveOrigin;
        if (p.x() < 0)
            p.setX(0);
        if (p.y() < 0)
            p.setY(0);
        if (p.x() + w > width())
            p.setX(width() - w);
        if (p.y() + h > height())
            p.setY(height() - h);
        m_selectRect = QRect(p, QSize(w, h));
        redrawFrame();
    } else if (m_edge != NoEdge && m_resizing) {
        resizeSelection(g);
        redrawFrame();
    } else {
        // The edge found while hovering is kept in m_edge, and the next press decides from it
        // whether a resize begins.
        m_edge = hoverEdge(g);
        m_frameLabel->setCursor(edgeCursor(m_edge));
    }
}

void ZKScreenshotLabel::mousePressEvent(QMouseEvent *event)
{
    // The right button cancels the capture at whatever stage it is, edit mode included.
    if (event->button() == Qt::RightButton) {
        event->accept();
        end();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint g = event->position().toPoint();
    if (m_editMode) {
        pressInEditMode(toFrame(g));
        event->accept();
        return;
    }
    if (!m_selected) {
        m_frameLabel->setCursor(Qt::ArrowCursor);
        m_pressPos = g;
        m_autoSelectTimer->start(MagnifierPollInterval);
        return;
    }
    const int L = m_selectRect.left() - 1;
    const int T = m_selectRect.top() - 1;
    const int R = m_selectRect.right() + 1;
    const int B = m_selectRect.bottom() + 1;
    // Strictly inside the edge bands: for selected columns 10 to 109 a move can start at 11 to
    // 108, and the outermost columns are left to resizing.
    if (L + 1 < g.x() && g.x() < R - 1 && T + 1 < g.y() && g.y() < B - 1) {
        m_moving = true;
        m_movePressPos = g;
        m_moveOrigin = m_selectRect.topLeft();
    } else {
        m_resizing = (m_edge != NoEdge);
    }
}

void ZKScreenshotLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_editMode) {
        m_drawEnd = toFrame(event->position().toPoint());
        m_drawing = false;
        if (m_para.tool != Para::Text)
            drawCustomOperatorInPixmap();
        // Cleared after the stroke is committed, since the brush is drawn from these points; the
        // next stroke then starts empty.
        m_brushPoints.clear();
        event->accept();
        return;
    }
    m_moving = false;
    m_resizing = false;
    // A click without a drag selects nothing: the capture goes on.
    if (!hasSelection())
        return;
    m_selected = true;
    placeToolWidget();
}

void ZKScreenshotLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    // Exports first, so that signalPixFile, if the file was written, goes out before signalEnd.
    finish();
    end();
}

void ZKScreenshotLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        end();
        return;
    }
    // The modifiers must be exactly Ctrl; Ctrl+Shift+Z goes on to QLabel.
    if (event->key() == Qt::Key_Z && event->modifiers() == Qt::ControlModifier) {
        undo();
        return;
    }
    QLabel::keyPressEvent(event);
}

// Cuts the one-pixel frame off again. A framed picture is at least 3 x 3 when it holds one
// selected pixel; anything smaller yields a null pixmap.
QPixmap ZKScreenshotLabel::innerPicture() const
{
    if (!hasSelection() || m_selectPixmap.width() < 3 || m_selectPixmap.height() < 3)
        return QPixmap();
    return m_selectPixmap.copy(1, 1, m_selectPixmap.width() - 2, m_selectPixmap.height() - 2);
}

// Returns the path of the written file, or an empty string without a selection or when writing
// fails. In those cases the clipboard stays as it was and no signal is sent.
QString ZKScreenshotLabel::finish()
{
    const QPixmap picture = innerPicture();
    if (picture.isNull())
        return QString();
    const QString fileName = ZKMessageManager::mmInstance()->tempDir() + QUuid::createUuid().toString()
                             + QStringLiteral(".jpg");
    m_selectPixmap = picture;
    // Announce only a file that exists: the chat window inserts what it gets.
    if (!kw::saveImageFile(picture.toImage(), fileName, "JPEG"))
        return QString();
    QApplication::clipboard()->setPixmap(picture);
    Q_EMIT signalPixFile(fileName);
    return fileName;
}

// Writes to a path given by the caller, without touching the clipboard or sending signalPixFile.
// The capture ends whether or not the file was written; only the return value tells the
// difference.
bool ZKScreenshotLabel::savePixmapFile(QString fileName)
{
    const QPixmap picture = innerPicture();
    bool written = false;
    if (!picture.isNull()) {
        m_selectPixmap = picture;
        written = picture.save(fileName, "JPEG", -1);
    }
    end();
    return written;
}

void ZKScreenshotLabel::end()
{
    hide();
    m_magnifierLabel->hide();
    m_maskLabel->hide();
    m_autoSelectTimer->stop();
    m_frameLabel->hide();
    m_sizeLabel->hide();
    m_toolWidget->hide();
    m_undoStack.clear();
    m_frameLabel->setCursor(Qt::ArrowCursor);
    // The text editor may still hold the keyboard grab from pressInEditMode(), which would keep
    // keys from reaching other widgets.
    m_textEdit->releaseKeyboard();
    // Deletion waits for the event loop, so the object is still valid while the slots of signalEnd
    // run. Callers must not keep the pointer after that.
    deleteLater();
    Q_EMIT signalEnd();
}

void ZKScreenshotLabel::setLightLabelEdited(bool edited)
{
    // Once something is drawn the selection stays frozen.
    m_editMode = m_drawn ? true : edited;
    // While this is set, presses and moves draw inside the frame and no longer move or resize it.
    // The cross cursor has its hot spot in the middle of the image.
    if (m_editMode) {
        const QPixmap cross(QStringLiteral(":/img/screenshot/crosscursor.png"));
        m_frameLabel->setCursor(QCursor(cross, cross.width() / 2, cross.height() / 2));
    } else {
        m_frameLabel->setCursor(Qt::ArrowCursor);
    }
}

void ZKScreenshotLabel::setLightLabelPara(Para para)
{
    m_para = para;
    if (m_textEdit->isVisible()) {
        const QString text = m_textEdit->toPlainText();
        QFont font = m_textEdit->font();
        font.setPixelSize(m_para.fontSize);
        m_textEdit->setFont(font);
        m_textEdit->setTextColor(m_para.color);
        // Setting the text again emits textChanged, so slotResizeTextInput() fits the editor to
        // the new font size.
        m_textEdit->setPlainText(text);
    }
}

// Starts a stroke at `p`, in frame coordinates. With the text tool, presses alternate: one opens
// the editor, and the next commits its text to the picture and closes it.
void ZKScreenshotLabel::pressInEditMode(const QPoint &p)
{
    if (!m_drawing) {
        m_drawing = true;
        m_drawStart = p;
        m_brushPoints.append(p);
    }
    if (m_para.tool != Para::Text)
        return;
    QFont font = m_textEdit->font();
    font.setPixelSize(m_para.fontSize);
    m_textEdit->setFont(font);
    m_textEdit->setTextColor(m_para.color);
    if (m_textEdit->isVisible()) {
        drawCustomOperatorInPixmap();
        m_textEdit->releaseKeyboard();
        return;
    }
    // Clearing can trigger slotResizeTextInput(), which still uses the old position, so the new
    // position and size are set afterwards.
    m_textEdit->clear();
    // A press at (50,60) puts the editor's corner at (47,45).
    m_textPos = p - TextEditorOffset;
    m_textEdit->setGeometry(QRect(m_textPos, QSize(TextEditorWidth, TextEditorHeight)));
    m_textEdit->show();
    m_textEdit->grabKeyboard();
}

// Paints the current tool's shape for both the preview and the final picture. Shapes set m_drawn,
// so the first preview already freezes the selection.
void ZKScreenshotLabel::drawShape(QPainter &painter)
{
    QPen pen(m_para.color, m_para.penWidth, Qt::SolidLine);
    const QRect box(m_drawStart, m_drawEnd);
    switch (m_para.tool) {
    case Para::Rect:
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawRect(box);
        m_drawn = true;
        break;
    case Para::Ellipse:
        painter.setPen(pen);
        painter.drawEllipse(box);
        m_drawn = true;
        break;
    case Para::Arrow:
        // Arrows ignore the chosen pen width and use a one-pixel line.
        pen.setWidth(1);
        painter.setPen(pen);
        drawArrow(&painter, m_drawStart, m_drawEnd);
        m_drawn = true;
        break;
    case Para::Brush:
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawPolyline(m_brushPoints.constData(), int(m_brushPoints.size()));
        m_drawn = true;
        break;
    default:
        // The text tool gets just its pen here; drawCustomOperatorInPixmap() paints the lines with
        // it.
        painter.setPen(pen);
        break;
    }
}

void ZKScreenshotLabel::drawCustomOperatorTemp()
{
    // Drawing on a copy makes each move start from the last committed picture, so earlier previews
    // of the same drag leave no trace.
    QPixmap preview = m_selectPixmap.copy();
    if (preview.isNull())
        return;
    {
        QPainter painter(&preview);
        drawShape(painter);
    }
    m_frameLabel->setPixmap(preview);
}

void ZKScreenshotLabel::drawCustomOperatorInPixmap()
{
    // The state before the change is pushed, which is what undo() restores. Beyond UndoDepth the
    // oldest state is dropped.
    m_undoStack.append(m_selectPixmap.copy());
    if (m_undoStack.size() > UndoDepth)
        m_undoStack.removeFirst();
    if (m_selectPixmap.isNull())
        return;
    {
        QPainter painter(&m_selectPixmap);
        drawShape(painter);
        if (m_para.tool == Para::Text) {
            const QFont font = m_textEdit->font();
            const QFontMetrics metrics(font);
            painter.setFont(font);
            int y = m_textPos.y();
            const QStringList lines = m_textEdit->toPlainText().split(QLatin1Char('\n'));
            for (const QString &line : lines) {
                // drawText() takes the baseline, so y advances by a line height before the first
                // line as well; otherwise that line would sit above the editor's position.
                y += metrics.height();
                painter.drawText(QPoint(m_textPos.x(), y), line);
            }
            m_drawn = true;
            m_textEdit->clear();
            // Hiding the editor marks the text as committed: pressInEditMode() tells from its
            // visibility whether to open a new one.
            m_textEdit->hide();
        }
    }
    m_frameLabel->setPixmap(m_selectPixmap);
}

void ZKScreenshotLabel::drawArrow(QPainter *painter, const QPoint &start, const QPoint &end)
{
    painter->drawLine(start, end);
    // A rounded pi, kept so that the arrow head's pixels stay as drawn.
    const float pi = 3.1415f;
    const float a = std::atan2(float(end.y() - start.y()), float(end.x() - start.x()));
    const float degrees = a * 180 / pi;
    painter->save();
    painter->translate(int(end.x()), int(end.y()));
    // Turns the head to point back along the line from its tip. For a line running left to right
    // the angle is 0 and the rotation 180, so positive x in the head lies left of the tip.
    painter->rotate(degrees + 180);
    const double h = 20 * 3.1415 / 180;
    // Sides of length 12 at 20 degrees to the line, cut to whole pixels: the points are (0,0),
    // (11,4) and (11,-4).
    const QPoint head[] = {QPoint(0, 0), QPoint(int(12 * std::cos(h)), int(12 * std::sin(h))),
                           QPoint(int(12 * std::cos(h)), int(-12 * std::sin(h)))};
    painter->setBrush(QBrush(painter->pen().color(), Qt::SolidPattern));
    painter->drawPolygon(head, 3, Qt::OddEvenFill);
    painter->restore();
}

// Goes back one committed step. m_drawn stays set, so the selection remains frozen even when the
// first drawing is undone.
void ZKScreenshotLabel::undo()
{
    activateWindow();
    if (m_undoStack.isEmpty())
        return;
    m_selectPixmap = m_undoStack.last().copy();
    m_frameLabel->setPixmap(m_selectPixmap);
    m_undoStack.removeLast();
}

void ZKScreenshotLabel::slotResizeTextInput()
{
    const QFontMetrics metrics(m_textEdit->font());
    const int lh = metrics.height() + 2;
    const QString text = m_textEdit->toPlainText();
    // One line more than the text has: two lines at a metrics height of 14 give lh 16 and a height
    // of 48.
    const int height = (int(text.count(QLatin1Char('\n'))) + 1) * lh + lh;
    int width = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        int w = 0;
        for (const QChar ch : line)
            w += metrics.horizontalAdvance(ch);
        // The editor does not wrap, so the longest line sets its width.
        width = qMax(width, w);
    }
    m_textEdit->setGeometry(m_textPos.x(), m_textPos.y(), width, height);
}
