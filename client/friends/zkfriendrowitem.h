#pragma once

#include <QPointer>
#include <QString>
#include <QTreeWidgetItem>

#include "zkfrienditemwidget.h"

// A row of the friend tree that shows one user: a service account (top
// level) or a friend under a group. It knows the user's roster key, its sort
// key (also written into the hidden column 1) and its entry widget, which is
// made only when the row is first needed on screen.
class ZKFriendRowItem : public QTreeWidgetItem
{
public:
    ZKFriendRowItem(int type, const QString &key);

    QString key() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }

    QString sortKey() const { return m_sortKey; }
    // False when the key was already this one.
    bool setSortKey(const QString &sortKey);

    zkFriendItemWidget *entry() const { return m_entry.data(); }
    void setEntry(zkFriendItemWidget *entry) { m_entry = entry; }

    // Rows compare by their sort key, whatever column the view sorts by.
    bool operator<(const QTreeWidgetItem &other) const override;

private:
    QString m_key;
    QString m_sortKey;
    QPointer<zkFriendItemWidget> m_entry;
};
