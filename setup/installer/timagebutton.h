#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

// A button drawn from four pictures (normal, hover, pressed, disabled) with a
// caption over them, centred unless set otherwise. A state without its own
// picture shows the normal one; a disabled button shows the disabled picture
// and a greyed caption.
class TImageButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPixmap imgNormal READ imgNormal WRITE setImgNormal)
    Q_PROPERTY(QPixmap imgHover READ imgHover WRITE setImgHover)
    Q_PROPERTY(QPixmap imgPress READ imgPress WRITE setImgPress)
    Q_PROPERTY(QPixmap imgDisable READ imgDisable WRITE setImgDisable)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(bool Stretch READ stretch WRITE setStretch)
    Q_PROPERTY(Qt::Alignment Alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(Qt::Alignment Layout READ layout WRITE setLayout)
    Q_PROPERTY(Qt::TextElideMode EllipsisPosition READ ellipsisPosition WRITE setEllipsisPosition)
    Q_PROPERTY(bool ShowAccelChar READ showAccelChar WRITE setShowAccelChar)
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)

public:
    enum TButtonStatus { ibsNormal, ibsHover, ibsPressed, ibsDisable };
    Q_ENUM(TButtonStatus)

    explicit TImageButton(QWidget *parent = nullptr);

    QPixmap imgNormal() const { return m_imgNormal; }
    QPixmap imgHover() const { return m_imgHover; }
    QPixmap imgPress() const { return m_imgPress; }
    QPixmap imgDisable() const { return m_imgDisable; }
    void setImgNormal(const QPixmap &picture);
    void setImgHover(const QPixmap &picture);
    void setImgPress(const QPixmap &picture);
    void setImgDisable(const QPixmap &picture);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool stretch() const { return m_stretch; }
    void setStretch(bool stretch);
    // Horizontal placement of the caption.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // Vertical placement of the caption.
    Qt::Alignment layout() const { return m_layout; }
    void setLayout(Qt::Alignment layout);
    // Where a caption too wide for one line is cut, ElideNone for nowhere.
    Qt::TextElideMode ellipsisPosition() const { return m_ellipsisPosition; }
    void setEllipsisPosition(Qt::TextElideMode mode);
    // "&x" underlines x and "&&" shows one "&".
    bool showAccelChar() const { return m_showAccelChar; }
    void setShowAccelChar(bool show);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool wrap);

    TButtonStatus currentStatus() const { return m_currentStatus; }
    // The picture painting takes for the present state.
    QPixmap currentPicture() const;

Q_SIGNALS:
    void signalClick();
    void signalMouseEnter();
    void signalMouseLeave();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setStatus(TButtonStatus status);
    void drawCaption(QPainter &painter) const;

    QPixmap m_imgNormal;
    QPixmap m_imgHover;
    QPixmap m_imgPress;
    QPixmap m_imgDisable;
    QString m_text;
    bool m_stretch = false;
    bool m_wordWrap = false;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    Qt::Alignment m_layout = Qt::AlignVCenter;
    Qt::TextElideMode m_ellipsisPosition = Qt::ElideNone;
    bool m_showAccelChar = true;
    TButtonStatus m_currentStatus = ibsNormal;
    // A click is a left press and a left release on the button.
    bool m_leftDown = false;
};
