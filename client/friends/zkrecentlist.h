#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include "kwnextturn.h"
#include "userdata.h"
#include "zkmessage.h"

class QTreeWidget;
class QTreeWidgetItem;
class zkFriendItemWidget;

// The recent-contacts page (lwNear): a row per user of the message history,
// newest conversation first, whose record ZKRecentContacts gives. Rows are
// only added and refilled; clearing the list is the window's.
class ZKRecentList : public QObject
{
    Q_OBJECT

public:
    // Height of a row.
    static constexpr int RowHeight = 28;

    ZKRecentList(QTreeWidget *list, QObject *parent);

    // Refills the list from the message history.
    void refresh();
    // The list refills once at the next turn, however often asked before.
    void requestRefresh() { m_refresh.request(); }
    // True, with its row in `row`, when the list shows `name`.
    bool find(const QString &name, int *row);
    // A chat message, sent or received: a stranger's gets a record and a
    // blinking row; every one refills the list once.
    void recMessage(const ZKMessage &msg);
    // A stranger's card arrived: its row and chat window show it.
    void strangerCard(const QString &user);
    // The row of `user`, when there is one, refilled from the friend data.
    void refreshUser(const QString &user);
    // The rows whose head photo is `url` (or its small form) refilled.
    void photoArrived(const QString &url);

private:
    zkFriendItemWidget *entry(int row) const;
    zkFriendItemWidget *entry(QTreeWidgetItem *item) const;
    // The row showing `name`, or null.
    QTreeWidgetItem *item(const QString &name);
    // A new row showing `user`.
    zkFriendItemWidget *appendRow(const UserData &user);

    QTreeWidget *m_list;
    // The rows by user name; made anew after rows went away.
    QHash<QString, QTreeWidgetItem *> m_rows;
    bool m_rowsValid = true;
    // Messages refill the list once per event-loop turn, however many came in it.
    kw::NextTurn m_refresh{this, [this] { refresh(); }};
};
