#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

class QAction;
class QMenu;

// The login window's 60 x 60 head photo with the presence icon in its
// bottom-right corner; a press on that corner opens the presence menu.
class ZKLabelHead : public QLabel
{
    Q_OBJECT
public:
    // The corner that opens the menu, where the presence icon is drawn.
    static constexpr int MenuCorner = 20;
    static constexpr int PhotoSize = 60;
    static constexpr int IconPos = 44;

    explicit ZKLabelHead(QWidget *parent = nullptr);

    void setPhoto(QString path);
    QString photoPath();
    // The presence name handed to the friends window, e.g. "status_online.png".
    QString status();
    QMenu *presenceMenu() const { return m_menu; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

public Q_SLOTS:
    void actionTriggered(QAction *action);

private:
    void init();

    QPixmap m_photo;
    QString m_photoPath;
    QPixmap m_statusIcon;
    QMenu *m_menu = nullptr;
    QString m_status;
};
