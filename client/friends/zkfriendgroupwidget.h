#pragma once

#include <string>

#include <QString>

#include "kwwidget.h"
#include "zkmessage.h"

class QEvent;
class QTimer;
class QTreeWidget;

namespace Ui {
class zkFriendGroupWidget;
}

// The header of a group: its name, in the friend tree with the numbers of
// online and all members, an arrow that opens and closes the group, and a
// blink while a member has unread messages.
class zkFriendGroupWidget : public KWWidget
{
    Q_OBJECT

public:
    static constexpr int BlinkIntervalMs = 300;

    // mode -1: header in the friend tree (counts); 1: in the search tree (name only).
    explicit zkFriendGroupWidget(int mode, QWidget *parent = nullptr);
    ~zkFriendGroupWidget() override;

    void setTree(QTreeWidget *tree) { m_tree = tree; }
    QTreeWidget *tree() const { return m_tree; }
    void setGroupName(QString name);
    QString groupName() const;
    int mode() const { return m_mode; }
    // The own account's roster key, left out of the counts; without one the
    // own card's user name gives it.
    void setSelfKey(const QString &key) { m_selfKey = key; }
    void updateCount();
    // The text of updateCount from numbers counted by the caller.
    void showCount(int online, int total);
    // The arrow of an open (down) or closed (up) group.
    void showOpen(bool open);

    QString text() const;
    bool isBlinking() const;
    void setBlinkIntervalForTesting(int ms);

public slots:
    void slotUserStatus(std::string user, std::string status);
    void slotRecMessage(ZKMessage msg);
    void slotTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showLabels(bool shown);

    Ui::zkFriendGroupWidget *ui;
    QTreeWidget *m_tree = nullptr;
    QString m_name;
    QString m_selfKey;
    qint64 m_blinkCount = 0;
    int m_mode;
    QTimer *m_timer = nullptr;
};
