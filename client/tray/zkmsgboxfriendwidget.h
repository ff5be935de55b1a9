#pragma once

#include <QList>

#include "kwwidget.h"
#include "userdata.h"
#include "zkmessage.h"

class ZKMsgboxWidget;

namespace Ui {
class ZKMsgboxFriendWidget;
}

// One row of the message box: a sender with the number of unread messages
// (its count turns into an ignore button under the pointer), or the one row
// of all friend requests and add-friend answers.
class ZKMsgboxFriendWidget : public KWWidget
{
    Q_OBJECT

public:
    explicit ZKMsgboxFriendWidget(ZKMsgboxWidget *parent);
    ~ZKMsgboxFriendWidget() override;

    void setRequests(QList<ZKMessage> messages);
    void setUserData(UserData user, int count);
    UserData userData() const { return m_user; }
    int count() const { return m_count; }

    Ui::ZKMsgboxFriendWidget *form() const { return ui; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString countText() const;

    Ui::ZKMsgboxFriendWidget *ui;
    UserData m_user;
    int m_count = 0;
    ZKMsgboxWidget *m_msgbox;
};
