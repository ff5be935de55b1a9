#pragma once

#include <QString>

#include "kwwidget.h"
#include "userdata.h"
#include "zkmessage.h"

class QListWidgetItem;
class UnreadStore;
class ZKChatFrame;
class ZKMsgboxFriendWidget;

namespace Ui {
class ZKMsgboxWidget;
}

// The small box above the tray icon that lists up to five unread entries of
// the tray's store (one row per sender, one for all friend requests) and lets
// the user open one, open all, ignore one chat entry or ignore all of them.
class ZKMsgboxWidget : public KWWidget
{
    Q_OBJECT

public:
    static constexpr int MaxRows = 5;
    static constexpr int RowHeight = 32;
    static constexpr int TitleHeight = 36;
    static constexpr int BottomHeight = 28;

    explicit ZKMsgboxWidget(QWidget *parent = nullptr);
    ~ZKMsgboxWidget() override;

    void setUnreadStore(UnreadStore *store);
    void refresh();
    void moveNearTray();
    void ignoreOne(QString key);
    void viewAll();

    // The record a sender's row and chat window show: the roster's, else one
    // made from the message for a stranger.
    static UserData senderRecord(const ZKMessage &msg);
    // The sender's chat window (created and registered when none is), given
    // the sender's record and shown.
    static ZKChatFrame *openChat(const QString &key, const ZKMessage &msg, bool activate);

    Ui::ZKMsgboxWidget *form() const { return ui; }

public slots:
    void on_lwMsg_itemPressed(QListWidgetItem *item);
    void on_tbIgnoreAll_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Row `row` of the list shows the key at `index` of the store.
    void showRow(int row, int index, const ZKMessage &newest, int count);
    ZKMsgboxFriendWidget *newRow(int row, QListWidgetItem *item);

    Ui::ZKMsgboxWidget *ui;
    UnreadStore *m_unread = nullptr;
    bool m_laidOut = false;
};
