#include "zkfriendrowitem.h"

#include "kwpresence.h"

ZKFriendRowItem::ZKFriendRowItem(int type, const QString &key)
    : QTreeWidgetItem(type)
    , m_key(key)
{
}

bool ZKFriendRowItem::isOnline() const
{
    return !kw::isOfflineStatus(m_status);
}

bool ZKFriendRowItem::setSortKey(const QString &status)
{
    const QChar mark = kw::isOfflineStatus(status) ? QLatin1Char('Z') : QLatin1Char('A');
    if (!m_sortKey.isEmpty() && m_sortKey.at(0) == mark)
        return false;
    m_sortKey = mark + m_key;
    setText(1, m_sortKey);
    return true;
}

bool ZKFriendRowItem::operator<(const QTreeWidgetItem &other) const
{
    // Only rows share a group; anything else compares as Qt does.
    if (other.type() == type() && (type() == ServiceRowType || type() == FriendRowType))
        return m_sortKey < static_cast<const ZKFriendRowItem &>(other).m_sortKey;
    return QTreeWidgetItem::operator<(other);
}
