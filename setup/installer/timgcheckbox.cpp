/*
 * Draws a tick box from pictures with a line of text and flips it on a left release. Enter and
 * leave events only switch the hover flag, which currentPicture() reads together with the tick.
 */
#include "timgcheckbox.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The text begins this far after the picture's right edge.
constexpr int TextGap = 10;
} // namespace

TImgCheckBox::TImgCheckBox(QWidget *parent)
    : QWidget(parent)
{
}

QPixmap TImgCheckBox::currentPicture() const
{
    const QPixmap &hover = m_checked ? m_imgCheckedHover : m_imgUncheckedHover;
    const QPixmap &plain = m_checked ? m_imgChecked : m_imgUnchecked;
    // Without a hover picture the plain one stays, which may itself be null.
    return m_hovered && !hover.isNull() ? hover : plain;
}

// A picture 16 pixels wide with no offsets puts the text at x = 26. The picture's own offset is
// not counted in, so moving the picture leaves the text in place.
QPoint TImgCheckBox::textOrigin() const
{
    const QPixmap picture = currentPicture();
    const int w = picture.isNull() ? 0 : picture.width();
    return QPoint(w + TextGap + m_textOffsetX, m_textOffsetY);
}

void TImgCheckBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap picture = currentPicture();
    if (!picture.isNull())
        p.drawPixmap(m_imgOffsetX, m_imgOffsetY, picture);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    // One line, its top at the origin: the baseline lies one ascent below.
    p.drawText(textOrigin() + QPoint(0, metrics.ascent()), m_text);
}

void TImgCheckBox::toggle()
{
    m_checked = !m_checked;
    Q_EMIT signalChange(this);
    update();
}

void TImgCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

void TImgCheckBox::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void TImgCheckBox::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}
