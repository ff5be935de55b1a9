#include "zkfriendrowitem.h"

ZKFriendRowItem::ZKFriendRowItem(int type, const QString &key)
    : QTreeWidgetItem(type)
    , m_key(key)
{
}

bool ZKFriendRowItem::setSortKey(const QString &sortKey)
{
    if (sortKey == m_sortKey)
        return false;
    m_sortKey = sortKey;
    setText(1, sortKey);
    return true;
}

bool ZKFriendRowItem::operator<(const QTreeWidgetItem &other) const
{
    if (const auto *row = dynamic_cast<const ZKFriendRowItem *>(&other))
        return m_sortKey < row->m_sortKey;
    return QTreeWidgetItem::operator<(other);
}
