/*
 * Draws a picture button and turns mouse events into signals. The mouse, enter and leave handlers
 * change the status through setStatus, which schedules a repaint; paintEvent then draws
 * currentPicture() and the caption over it. Being disabled is read from isEnabled() at paint time
 * and not from the status, as nothing here sets ibsDisable. The property setters likewise store
 * their value and ask for a repaint.
 */
#include "timagebutton.h"

#include <QMouseEvent>
#include <QPainter>

TImageButton::TImageButton(QWidget *parent)
    : QWidget(parent)
{
    // Hover follows the pointer without a button held.
    setMouseTracking(true);
}

void TImageButton::setImgNormal(const QPixmap &picture) { m_imgNormal = picture; update(); }
void TImageButton::setImgHover(const QPixmap &picture) { m_imgHover = picture; update(); }
void TImageButton::setImgPress(const QPixmap &picture) { m_imgPress = picture; update(); }
void TImageButton::setImgDisable(const QPixmap &picture) { m_imgDisable = picture; update(); }

void TImageButton::setText(const QString &text)
{
    m_text = text;
    update();
}

void TImageButton::setStretch(bool stretch)
{
    m_stretch = stretch;
    update();
}

void TImageButton::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TImageButton::setLayout(Qt::Alignment layout)
{
    m_layout = layout;
    update();
}

void TImageButton::setEllipsisPosition(Qt::TextElideMode mode)
{
    m_ellipsisPosition = mode;
    update();
}

void TImageButton::setShowAccelChar(bool show)
{
    m_showAccelChar = show;
    update();
}

void TImageButton::setWordWrap(bool wrap)
{
    m_wordWrap = wrap;
    update();
}

// A missing picture falls back to the normal one; the result is null only when that is missing
// too, and paintEvent then draws just the caption.
QPixmap TImageButton::currentPicture() const
{
    QPixmap picture;
    if (!isEnabled()) {
        picture = m_imgDisable;
    } else {
        switch (m_currentStatus) {
        case ibsNormal: picture = m_imgNormal; break;
        case ibsHover: picture = m_imgHover; break;
        case ibsPressed: picture = m_imgPress; break;
        case ibsDisable: picture = m_imgDisable; break;
        }
    }
    return picture.isNull() ? m_imgNormal : picture;
}

void TImageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap picture = currentPicture();
    if (!picture.isNull()) {
        if (m_stretch)
            p.drawPixmap(rect(), picture);
        else
            p.drawPixmap(0, 0, picture);
    }
    if (!m_text.isEmpty())
        drawCaption(p);
}

void TImageButton::drawCaption(QPainter &p) const
{
    p.setFont(font());
    // Only the horizontal bits of one value and the vertical bits of the other are taken, so a
    // combined flag in either cannot shift the other axis.
    int flags = int(m_alignment & Qt::AlignHorizontal_Mask) | int(m_layout & Qt::AlignVertical_Mask);
    flags |= m_wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    flags |= m_showAccelChar ? Qt::TextShowMnemonic : 0;
    QString caption = m_text;
    if (m_ellipsisPosition != Qt::ElideNone && !m_wordWrap)
        caption = p.fontMetrics().elidedText(caption, m_ellipsisPosition, width(), flags);
    if (isEnabled()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), flags, caption);
        return;
    }
    // Embossed grey, as a disabled label shows its caption.
    p.setPen(QColor(255, 255, 255));
    // The white copy, one pixel right and down, goes first so that the grey text lies on top of
    // it.
    p.drawText(rect().translated(1, 1), flags, caption);
    p.setPen(QColor(160, 160, 160));
    p.drawText(rect(), flags, caption);
}

void TImageButton::setStatus(TButtonStatus status)
{
    m_currentStatus = status;
    update();
}

void TImageButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_leftDown = true;
    setStatus(ibsPressed);
}

void TImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Decided before m_leftDown is cleared: a release outside, or without a press here, is no
    // click.
    const bool click = m_leftDown && rect().contains(event->position().toPoint());
    m_leftDown = false;
    // The state is reset before the signal so that a slot sees the button released.
    setStatus(ibsNormal);
    if (click)
        Q_EMIT signalClick();
}

// After a click the status is normal though the pointer is still here; the next move restores the
// hover picture. A pressed button stays pressed while dragged.
void TImageButton::mouseMoveEvent(QMouseEvent *)
{
    if (m_currentStatus == ibsNormal)
        setStatus(ibsHover);
}

void TImageButton::enterEvent(QEnterEvent *)
{
    Q_EMIT signalMouseEnter();
    if (isEnabled())
        setStatus(ibsHover);
}

void TImageButton::leaveEvent(QEvent *)
{
    Q_EMIT signalMouseLeave();
    if (isEnabled())
        setStatus(ibsNormal);
}

void TImageButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}
