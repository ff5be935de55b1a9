#pragma once

#include <QString>

#include "kwwidget.h"

class QAction;
class QMenu;
class QMouseEvent;

namespace Ui {
class zkNickWidget;
}

// The own nick beside the own presence icon at the top of the friends
// window. A left click offers the five presences; the chosen one is sent to
// the server as the status of an available presence and shown in the tray.
class zkNickWidget : public KWWidget
{
    Q_OBJECT

public:
    explicit zkNickWidget(QWidget *parent = nullptr);
    ~zkNickWidget() override;

    void setNick(QString nick);
    QString nick() const { return m_nick; }
    // iconName: a presence picture name such as "status_online.png".
    void setStatusIcon(QString iconName);
    QString statusIcon() const { return m_iconName; }
    // The status text of the current icon; "Unavailable" for none of the five.
    QString statusText() const;
    // Announces the current presence again; nothing for none of the five.
    void sendPresence();

    QMenu *presenceMenu() const { return m_menu; }

public slots:
    void actionTriggered(QAction *action);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    Ui::zkNickWidget *ui;
    QString m_iconName;
    QString m_nick;
    QMenu *m_menu = nullptr;
};
