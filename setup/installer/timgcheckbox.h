#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

// A check box drawn from pictures (ticked, unticked, and a hover picture of
// each) with a one-line text beside it. Only a click by the user toggles it,
// repaints it and reports the change; setting it from code only stores.
class TImgCheckBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPixmap imgUnchecked READ imgUnchecked WRITE setImgUnchecked)
    Q_PROPERTY(QPixmap imgChecked READ imgChecked WRITE setImgChecked)
    Q_PROPERTY(QPixmap imgUncheckedHover READ imgUncheckedHover WRITE setImgUncheckedHover)
    Q_PROPERTY(QPixmap imgCheckedHover READ imgCheckedHover WRITE setImgCheckedHover)
    Q_PROPERTY(bool Checked READ checked WRITE setChecked)
    Q_PROPERTY(int imgOffsetX READ imgOffsetX WRITE setImgOffsetX)
    Q_PROPERTY(int imgOffsetY READ imgOffsetY WRITE setImgOffsetY)
    Q_PROPERTY(int textOffsetX READ textOffsetX WRITE setTextOffsetX)
    Q_PROPERTY(int textOffsetY READ textOffsetY WRITE setTextOffsetY)
    Q_PROPERTY(QString Text READ text WRITE setText)

public:
    explicit TImgCheckBox(QWidget *parent = nullptr);

    QPixmap imgUnchecked() const { return m_imgUnchecked; }
    QPixmap imgChecked() const { return m_imgChecked; }
    QPixmap imgUncheckedHover() const { return m_imgUncheckedHover; }
    QPixmap imgCheckedHover() const { return m_imgCheckedHover; }
    void setImgUnchecked(const QPixmap &picture) { m_imgUnchecked = picture; }
    void setImgChecked(const QPixmap &picture) { m_imgChecked = picture; }
    void setImgUncheckedHover(const QPixmap &picture) { m_imgUncheckedHover = picture; }
    void setImgCheckedHover(const QPixmap &picture) { m_imgCheckedHover = picture; }

    bool checked() const { return m_checked; }
    void setChecked(bool checked) { m_checked = checked; }
    int imgOffsetX() const { return m_imgOffsetX; }
    int imgOffsetY() const { return m_imgOffsetY; }
    int textOffsetX() const { return m_textOffsetX; }
    int textOffsetY() const { return m_textOffsetY; }
    void setImgOffsetX(int value) { m_imgOffsetX = value; }
    void setImgOffsetY(int value) { m_imgOffsetY = value; }
    void setTextOffsetX(int value) { m_textOffsetX = value; }
    void setTextOffsetY(int value) { m_textOffsetY = value; }
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }

    bool hovered() const { return m_hovered; }
    // The picture painting takes for the present state (may be empty).
    QPixmap currentPicture() const;
    // Where the text's top-left corner goes.
    QPoint textOrigin() const;

Q_SIGNALS:
    // After each toggle by the user, with the new value already set.
    void signalChange(TImgCheckBox *sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void toggle();

    QPixmap m_imgUnchecked;
    QPixmap m_imgChecked;
    QPixmap m_imgUncheckedHover;
    QPixmap m_imgCheckedHover;
    bool m_checked = false;
    bool m_hovered = false;
    int m_imgOffsetX = 0;
    int m_imgOffsetY = 0;
    int m_textOffsetX = 0;
    int m_textOffsetY = 0;
    QString m_text;
};
