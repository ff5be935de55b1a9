#include "zkfriendrowindex.h"

#include "zkfriendsdatas.h"

void ZKFriendRowIndex::addRow(const QString &user, QTreeWidgetItem *row)
{
    QList<QTreeWidgetItem *> &rows = m_entries[zkFriendsDatas::rosterKey(user)].rows;
    if (!rows.contains(row))
        rows.append(row);
}

void ZKFriendRowIndex::removeRow(const QString &user, QTreeWidgetItem *row)
{
    auto it = m_entries.find(zkFriendsDatas::rosterKey(user));
    if (it == m_entries.end())
        return;
    it->rows.removeAll(row);
    if (it->rows.isEmpty())
        m_entries.erase(it);
}

QList<QTreeWidgetItem *> ZKFriendRowIndex::rows(const QString &user) const
{
    auto it = m_entries.constFind(zkFriendsDatas::rosterKey(user));
    return it == m_entries.constEnd() ? QList<QTreeWidgetItem *>() : it->rows;
}

bool ZKFriendRowIndex::hasRows(const QString &user) const
{
    return m_entries.contains(zkFriendsDatas::rosterKey(user));
}

void ZKFriendRowIndex::setStatus(const QString &user, const QString &status)
{
    auto it = m_entries.find(zkFriendsDatas::rosterKey(user));
    if (it != m_entries.end())
        it->status = status;
}

QString ZKFriendRowIndex::status(const QString &user) const
{
    auto it = m_entries.constFind(zkFriendsDatas::rosterKey(user));
    return it == m_entries.constEnd() ? QStringLiteral("Unavailable") : it->status;
}

void ZKFriendRowIndex::clear()
{
    m_entries.clear();
}
