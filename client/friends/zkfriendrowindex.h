#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QTreeWidgetItem;

// From a user to the rows of the friend tree that show the user (one per
// group the user is in, or the service-account row). Every lookup of the tree goes through it, so
// a presence report or a card costs the same in a tree of 2,000 friends as in
// one of 3. Users are taken in any spelling and keyed by their roster key
// (zkFriendsDatas::rosterKey).
class ZKFriendRowIndex
{
public:
    void addRow(const QString &user, QTreeWidgetItem *row);
    void removeRow(const QString &user, QTreeWidgetItem *row);
    // In the order the rows were added; empty for a user without rows.
    QList<QTreeWidgetItem *> rows(const QString &user) const;
    bool hasRows(const QString &user) const;

    int userCount() const { return int(m_entries.size()); }
    // Every user with rows, by roster key.
    QStringList users() const { return m_entries.keys(); }
    void clear();

private:
    QHash<QString, QList<QTreeWidgetItem *>> m_entries;
};
