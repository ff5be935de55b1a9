#pragma once

#include <QLabel>
#include <QString>

class QPaintEvent;

// The 22-pixel head photo of a friend entry: grey while the friend is
// offline, with a small presence overlay in its lower right corner, and
// hidden during the dark phase of a blink.
class zkHeadItem : public QLabel
{
    Q_OBJECT

public:
    static constexpr int PhotoSize = 22;
    static constexpr int OverlaySize = 10;

    explicit zkHeadItem(QWidget *parent = nullptr);

    void setData(QString photoPath, QString status);
    void setStatus(QString status);
    void setPhotoVisible(bool visible);

    QString photoPath() const { return m_photoPath; }
    QString status() const { return m_status; }
    bool photoVisible() const { return m_photoVisible; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyGreyLook();

    QString m_photoPath;
    QString m_status;
    bool m_photoVisible = true;
};
