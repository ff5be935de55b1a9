#include "zkfriendtree.h"

#include <algorithm>

#include <QTimer>
#include <QTreeWidget>

#include "kwglobal.h"
#include "kwpresence.h"
#include "zkfriendgroupwidget.h"
#include "zkfrienditemwidget.h"
#include "zkfriendrowitem.h"
#include "zkfriendsdatas.h"
#include "zkuimanager.h"

namespace {

QString qs(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

QString defaultGroup() { return kw::codec("我的好友"); }
QString blacklist() { return kw::codec("黑名单"); }

} // namespace

ZKFriendTree::ZKFriendTree(QTreeWidget *tree, QObject *parent)
    : QObject(parent)
    , m_tree(tree)
{
}

void ZKFriendTree::setSelfUser(const QString &user)
{
    m_selfKey = zkFriendsDatas::rosterKey(user);
}

ZKFriendRowItem *ZKFriendTree::newRow(int type, const QString &key)
{
    auto *row = new ZKFriendRowItem(type, key);
    // Rows without their entry yet keep the entry's height, so nothing
    // moves when the entries arrive.
    row->setSizeHint(0, QSize(0, EntryHeight));
    return row;
}

QTreeWidgetItem *ZKFriendTree::newGroup(const QString &name)
{
    Q_UNUSED(name);
    return new QTreeWidgetItem(GroupRow);
}

void ZKFriendTree::attachHeader(QTreeWidgetItem *group, const QString &name)
{
    auto *header = new zkFriendGroupWidget(-1);
    header->setTree(m_tree);
    header->setSelfKey(m_selfKey);
    header->setGroupName(name);
    m_tree->setItemWidget(group, 0, header);
}

QList<UserData> ZKFriendTree::serviceMembers(const MapStrToStr *statusByUser) const
{
    QHash<QString, QString> statuses;
    if (statusByUser) {
        for (auto it = statusByUser->cbegin(); it != statusByUser->cend(); ++it)
            statuses.insert(zkFriendsDatas::rosterKey(it.key()), it.value());
    }
    QList<UserData> members;
    for (UserData member : zkFriendsDatas::datasInstance()->getUsersOfGroup(kw::LORVA_NORMAL_SERVICE)) {
        const QString key = zkFriendsDatas::rosterKey(qs(member.name));
        if (key == m_selfKey)
            continue;
        if (statusByUser)
            member.status = statuses.value(key, QStringLiteral("Unavailable")).toStdString();
        members.append(member);
    }
    std::stable_sort(members.begin(), members.end(), [](const UserData &a, const UserData &b) {
        return !kw::isOfflineStatus(a.status) && kw::isOfflineStatus(b.status);
    });
    return members;
}

QStringList ZKFriendTree::build()
{
    m_tree->setColumnCount(2);
    m_tree->hideColumn(1);
    m_tree->clear();
    m_index.clear();
    m_groups.clear();
    m_pendingGroups.clear();
    m_changedGroups.clear();
    m_unsortedGroups.clear();
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    if (m_selfKey.isEmpty())
        m_selfKey = zkFriendsDatas::rosterKey(qs(datas->getSelfCard().username));

    const QStringList groups = datas->getGroups();
    QStringList shown = groups;
    shown.removeAll(kw::BroadcastUser);
    shown.removeAll(kw::LORVA_NORMAL_SERVICE);
    for (const QString &always : {defaultGroup(), blacklist()}) {
        if (!shown.contains(always))
            shown.append(always);
    }

    // All rows are made apart from the tree and handed to it at once.
    QList<QTreeWidgetItem *> top;
    const QList<UserData> services = serviceMembers();
    QList<ZKFriendRowItem *> serviceRows;
    for (const UserData &member : services) {
        const QString key = zkFriendsDatas::rosterKey(qs(member.name));
        ZKFriendRowItem *row = newRow(ServiceRow, key);
        m_index.addRow(key, row);
        m_index.setStatus(key, qs(member.status));
        serviceRows << row;
        top << row;
    }
    for (const QString &name : std::as_const(shown)) {
        QTreeWidgetItem *group = newGroup(name);
        QList<QTreeWidgetItem *> children;
        for (const UserData &member : datas->getUsersOfGroup(name)) {
            const QString key = zkFriendsDatas::rosterKey(qs(member.name));
            if (key == m_selfKey)
                continue;
            ZKFriendRowItem *row = newRow(FriendRow, key);
            m_index.addRow(key, row);
            m_index.setStatus(key, qs(member.status));
            children << row;
        }
        group->addChildren(children);
        m_unsortedGroups.insert(group);
        m_groups << group;
        top << group;
    }
    m_tree->addTopLevelItems(top);

    for (int i = 0; i < serviceRows.size(); ++i)
        makeEntry(serviceRows.at(i), services.at(i));
    for (int i = 0; i < m_groups.size(); ++i)
        attachHeader(m_groups.at(i), shown.at(i));
    return groups;
}

zkFriendItemWidget *ZKFriendTree::makeEntry(ZKFriendRowItem *row, UserData user)
{
    const QString key = row->key();
    user.status = m_index.status(key).toStdString();
    auto *entry = new zkFriendItemWidget(-1);
    entry->setUserData(user);
    if (row->type() == FriendRow) {
        connect(entry, &zkFriendItemWidget::signalDeleteSelf, this, &ZKFriendTree::signalDeleteFriend);
        connect(entry, &zkFriendItemWidget::signalGroupChanged, this, &ZKFriendTree::signalMoveFriend);
    }
    m_tree->setItemWidget(row, 0, entry);
    row->setEntry(entry);
    // A message that came before the entry existed still makes it blink.
    if (ZKUIManager::instance()->unreadList().contains(qs(user.name)))
        entry->startBlink();
    return entry;
}

zkFriendItemWidget *ZKFriendTree::makeEntry(ZKFriendRowItem *row)
{
    UserData user = zkFriendsDatas::datasInstance()->getUserData(row->key());
    if (user.name.empty())
        user.name = row->key().toStdString();
    return makeEntry(row, user);
}

int ZKFriendTree::makeEntries(QTreeWidgetItem *group, int count)
{
    int left = 0;
    for (int i = 0; i < group->childCount(); ++i) {
        auto *row = static_cast<ZKFriendRowItem *>(group->child(i));
        if (row->entry())
            continue;
        if (count > 0) {
            makeEntry(row);
            --count;
        } else {
            ++left;
        }
    }
    return left;
}

void ZKFriendTree::makePendingEntries()
{
    m_batchScheduled = false;
    while (!m_pendingGroups.isEmpty()) {
        QTreeWidgetItem *group = m_pendingGroups.first();
        if (!m_groups.contains(group) || makeEntries(group, EntryBatch) == 0)
            m_pendingGroups.removeFirst();
        break;
    }
    if (!m_pendingGroups.isEmpty() && !m_batchScheduled) {
        m_batchScheduled = true;
        QTimer::singleShot(0, this, &ZKFriendTree::makePendingEntries);
    }
}

void ZKFriendTree::groupCollapsed(QTreeWidgetItem *group)
{
    if (zkFriendGroupWidget *h = header(group))
        h->showOpen(false);
}

void ZKFriendTree::groupExpanded(QTreeWidgetItem *group)
{
    // However the group was opened (its header, a friend added or moved).
    if (zkFriendGroupWidget *h = header(group))
        h->showOpen(true);
    if (!group || group->type() != GroupRow || group->childCount() == 0)
        return;
    sortGroup(group, QString(), QString());
    if (makeEntries(group, ScreenfulEntries) > 0 && !m_pendingGroups.contains(group)) {
        m_pendingGroups.append(group);
        if (!m_batchScheduled) {
            m_batchScheduled = true;
            QTimer::singleShot(0, this, &ZKFriendTree::makePendingEntries);
        }
    }
}

void ZKFriendTree::sortGroup(QTreeWidgetItem *group, const QString &user, const QString &status)
{
    if (!group || group->type() != GroupRow)
        return;
    const QString userKey = user.isEmpty() ? QString() : zkFriendsDatas::rosterKey(user);
    bool changed = m_unsortedGroups.remove(group);
    for (int i = 0; i < group->childCount(); ++i) {
        auto *row = static_cast<ZKFriendRowItem *>(group->child(i));
        const QString rowStatus = !userKey.isEmpty() && row->key() == userKey ? status : m_index.status(row->key());
        changed |= row->setSortKey((kw::isOfflineStatus(rowStatus) ? QLatin1Char('Z') : QLatin1Char('A')) + row->key());
    }
    if (changed)
        group->sortChildren(1, Qt::AscendingOrder);
}

void ZKFriendTree::markChanged(QTreeWidgetItem *group)
{
    m_changedGroups.insert(group);
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QTimer::singleShot(0, this, &ZKFriendTree::flushChanges);
}

void ZKFriendTree::flushChanges()
{
    m_flushScheduled = false;
    if (m_changedGroups.isEmpty())
        return;
    for (QTreeWidgetItem *group : std::as_const(m_groups)) {
        if (!m_changedGroups.contains(group))
            continue;
        if (zkFriendGroupWidget *h = header(group))
            h->updateCount();
        if (group->isExpanded())
            sortGroup(group, QString(), QString());
    }
    m_changedGroups.clear();
}

void ZKFriendTree::userStatus(const QString &user, const QString &status)
{
    const QList<QTreeWidgetItem *> rows = m_index.rows(user);
    if (rows.isEmpty())
        return;
    m_index.setStatus(user, status);
    const std::string name = zkFriendsDatas::rosterKey(user).toStdString();
    const std::string text = status.toStdString();
    for (QTreeWidgetItem *row : rows) {
        if (zkFriendItemWidget *e = entry(row))
            e->slotUserStatus(name, text);
        if (row->parent())
            markChanged(row->parent());
    }
}

void ZKFriendTree::recMessage(const ZKMessage &msg)
{
    if (msg.type != ZKMessage::Sent && msg.type != ZKMessage::Received)
        return;
    for (QTreeWidgetItem *row : m_index.rows(qs(msg.msgfrom))) {
        if (zkFriendItemWidget *e = entry(row))
            e->slotRecMessage(msg);
    }
}

void ZKFriendTree::refreshUser(const QString &user)
{
    const QList<QTreeWidgetItem *> rows = m_index.rows(user);
    if (rows.isEmpty())
        return;
    UserData record = zkFriendsDatas::datasInstance()->getUserData(zkFriendsDatas::rosterKey(user));
    if (record.name.empty())
        return;
    record.status = m_index.status(user).toStdString();
    for (QTreeWidgetItem *row : rows) {
        if (zkFriendItemWidget *e = entry(row))
            e->setUserData(record);
    }
}

void ZKFriendTree::updateServiceStatus(const MapStrToStr &statusByUser)
{
    const QList<UserData> members = serviceMembers(&statusByUser);
    for (int i = 0; i < members.size(); ++i) {
        QTreeWidgetItem *top = m_tree->topLevelItem(i);
        if (!top || top->type() != ServiceRow)
            continue;
        auto *row = static_cast<ZKFriendRowItem *>(top);
        const UserData &member = members.at(i);
        const QString key = zkFriendsDatas::rosterKey(qs(member.name));
        if (row->key() != key) {
            m_index.removeRow(row->key(), row);
            row->setKey(key);
            m_index.addRow(key, row);
        }
        m_index.setStatus(key, qs(member.status));
        if (zkFriendItemWidget *e = row->entry())
            e->setUserData(member);
        else
            makeEntry(row, member);
    }
}

bool ZKFriendTree::isInFriendTree(const QString &user) const
{
    const QList<QTreeWidgetItem *> rows = m_index.rows(user);
    return std::any_of(rows.begin(), rows.end(), [](QTreeWidgetItem *row) { return row->type() == FriendRow; });
}

QTreeWidgetItem *ZKFriendTree::groupItem(const QString &name) const
{
    for (QTreeWidgetItem *group : m_groups) {
        zkFriendGroupWidget *h = header(group);
        if (h && h->groupName() == name)
            return group;
    }
    return nullptr;
}

zkFriendGroupWidget *ZKFriendTree::header(QTreeWidgetItem *group) const
{
    return group ? qobject_cast<zkFriendGroupWidget *>(m_tree->itemWidget(group, 0)) : nullptr;
}

zkFriendItemWidget *ZKFriendTree::entry(QTreeWidgetItem *row) const
{
    if (!row || (row->type() != ServiceRow && row->type() != FriendRow))
        return nullptr;
    return static_cast<ZKFriendRowItem *>(row)->entry();
}

void ZKFriendTree::reopen(QTreeWidgetItem *group)
{
    // The window's expand handling sorts the group and makes its entries.
    group->setExpanded(false);
    group->setExpanded(true);
}

void ZKFriendTree::addFriend(const UserData &user)
{
    QTreeWidgetItem *group = groupItem(defaultGroup());
    if (!group)
        return;
    const QString key = zkFriendsDatas::rosterKey(qs(user.name));
    ZKFriendRowItem *row = newRow(FriendRow, key);
    group->addChild(row);
    m_index.addRow(key, row);
    m_index.setStatus(key, qs(user.status));
    UserData record = user;
    record.name = key.toStdString();
    makeEntry(row, record);
    if (zkFriendGroupWidget *h = header(group))
        h->updateCount();
    m_unsortedGroups.insert(group);
    reopen(group);
}

QList<QTreeWidgetItem *> ZKFriendTree::removeFirstRows(const QString &key)
{
    // The first row of the user in each group; an entry removed here is
    // freed by the view later, never while its own code runs.
    QList<QTreeWidgetItem *> groups;
    QList<QTreeWidgetItem *> doomed;
    for (QTreeWidgetItem *row : m_index.rows(key)) {
        QTreeWidgetItem *group = row->parent();
        if (row->type() != FriendRow || !group)
            continue;
        const int at = group->indexOfChild(row);
        const int i = int(groups.indexOf(group));
        if (i < 0) {
            groups << group;
            doomed << row;
        } else if (at < group->indexOfChild(doomed.at(i))) {
            doomed[i] = row;
        }
    }
    for (QTreeWidgetItem *row : std::as_const(doomed)) {
        m_index.removeRow(key, row);
        delete row;
    }
    return groups;
}

void ZKFriendTree::removeFriend(const UserData &user)
{
    const QString key = zkFriendsDatas::rosterKey(qs(user.name));
    const QList<QTreeWidgetItem *> groups = removeFirstRows(key);
    zkFriendsDatas::datasInstance()->removeUser(key);
    for (QTreeWidgetItem *group : groups) {
        if (zkFriendGroupWidget *h = header(group))
            h->updateCount();
    }
}

void ZKFriendTree::moveFriend(const UserData &user, int direction)
{
    const QString key = zkFriendsDatas::rosterKey(qs(user.name));
    for (QTreeWidgetItem *group : removeFirstRows(key)) {
        if (zkFriendGroupWidget *h = header(group))
            h->updateCount();
    }
    QTreeWidgetItem *target = groupItem(direction == 0 ? blacklist() : defaultGroup());
    if (!target)
        return;
    UserData record = zkFriendsDatas::datasInstance()->getUserData(key);
    if (record.name.empty())
        record = user;
    ZKFriendRowItem *row = newRow(FriendRow, key);
    target->addChild(row);
    m_index.addRow(key, row);
    m_index.setStatus(key, qs(record.status));
    makeEntry(row, record);
    if (zkFriendGroupWidget *h = header(target))
        h->updateCount();
    m_unsortedGroups.insert(target);
    reopen(target);
}
