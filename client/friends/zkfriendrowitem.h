#pragma once

#include <QPointer>
#include <QString>
#include <QTreeWidgetItem>

#include "zkfrienditemwidget.h"

// A row of the friend tree that shows one user: a service account (top
// level) or a friend under a group. It knows the user's roster key and
// presence, its sort key (also written into the hidden column 1) and its
// entry widget, which exists only while the row is in or near the view.
class ZKFriendRowItem : public QTreeWidgetItem
{
public:
    // The item types of the two kinds of rows.
    enum { ServiceRowType = 1000, FriendRowType = 3000 };

    ZKFriendRowItem(int type, const QString &key);

    QString key() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }

    QString sortKey() const { return m_sortKey; }
    // The key of the group order: "A" (online) or "Z" (offline) and the user
    // name; false when it was already this one.
    bool setSortKey(const QString &status);

    // The presence the tree last heard for the row's user.
    QString status() const { return m_status; }
    void setStatus(const QString &status) { m_status = status; }
    bool isOnline() const;

    zkFriendItemWidget *entry() const { return m_entry.data(); }
    void setEntry(zkFriendItemWidget *entry) { m_entry = entry; }

    // Rows compare by their sort key, whatever column the view sorts by.
    bool operator<(const QTreeWidgetItem &other) const override;

private:
    QString m_key;
    QString m_sortKey;
    QString m_status = QStringLiteral("Unavailable");
    QPointer<zkFriendItemWidget> m_entry;
};
