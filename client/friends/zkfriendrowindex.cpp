#include "zkfriendrowindex.h"

#include "zkfriendsdatas.h"

void ZKFriendRowIndex::addRow(const QString &user, QTreeWidgetItem *row)
{
    QList<QTreeWidgetItem *> &rows = m_entries[zkFriendsDatas::rosterKey(user)];
    if (!rows.contains(row))
        rows.append(row);
}

void ZKFriendRowIndex::removeRow(const QString &user, QTreeWidgetItem *row)
{
    auto it = m_entries.find(zkFriendsDatas::rosterKey(user));
    if (it == m_entries.end())
        return;
    it->removeAll(row);
    if (it->isEmpty())
        m_entries.erase(it);
}

QList<QTreeWidgetItem *> ZKFriendRowIndex::rows(const QString &user) const
{
    return m_entries.value(zkFriendsDatas::rosterKey(user));
}

bool ZKFriendRowIndex::hasRows(const QString &user) const
{
    return m_entries.contains(zkFriendsDatas::rosterKey(user));
}

void ZKFriendRowIndex::clear()
{
    m_entries.clear();
}
