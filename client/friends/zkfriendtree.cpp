/*
 * Keeps a tree widget of service accounts and grouped friends in step with the friend data.
 * Building makes all rows, indexes them by roster key and leaves the groups unsorted; entry
 * widgets follow for the service rows at once and for friends when their group is open and near
 * the view. A status report updates the row first, then its entry if there is one, and a change
 * between online and offline adjusts the group's count and marks it for a timed flush. The flush
 * shows counts, sorts open groups and then makes entries, in that order, because sorting decides
 * which rows are in view.
 */
#include "zkfriendtree.h"

#include <algorithm>

#include <QEvent>
#include <QScrollBar>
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

QString defaultGroup() { return kw::codec("我的好友"); }
QString blacklist() { return kw::codec("黑名单"); }

} // namespace

ZKFriendTree::ZKFriendTree(QTreeWidget *tree, QObject *parent)
    : QObject(parent)
    , m_tree(tree)
    , m_viewport(tree->viewport())
{
    // One height for every row: the view then lays out thousands of rows
    // without asking each for its size, at every re-sort.
    m_tree->setUniformRowHeights(true);
    // Rows coming into view get their entries before the view paints them.
    connect(m_tree->verticalScrollBar(), &QScrollBar::valueChanged, this, &ZKFriendTree::ensureEntries);
    // Resize events go to the viewport, not to the tree, so the filter has to sit there.
    m_viewport->installEventFilter(this);
}

bool ZKFriendTree::eventFilter(QObject *watched, QEvent *event)
{
    // A resized view shows other rows: their entries come before it paints.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        m_ensureLater.request();
    // The base class returns false, so the view still handles the event itself. The filter runs
    // before that handling, which is why the entries are only requested above and not made on the
    // spot.
    return QObject::eventFilter(watched, event);
}

void ZKFriendTree::setSelfUser(const QString &user)
{
    // Kept in roster key form because build compares it with the members' keys. Set it before
    // build: rows that already exist are not checked again.
    m_selfKey = zkFriendsDatas::rosterKey(user);
}

// The row belongs to no tree and no index yet; the caller has to add it to both, or reports for
// the user will not find it.
ZKFriendRowItem *ZKFriendTree::newRow(int type, const QString &key)
{
    auto *row = new ZKFriendRowItem(type, key);
    // Rows without their entry yet keep the entry's height, so nothing
    // moves when the entries arrive.
    row->setSizeHint(0, QSize(0, EntryHeight));
    return row;
}

// The item type is what tells a group from an account row. Code that casts children to
// ZKFriendRowItem relies on group items holding nothing else.
QTreeWidgetItem *ZKFriendTree::newGroup()
{
    auto *group = new QTreeWidgetItem(GroupRow);
    group->setSizeHint(0, QSize(0, EntryHeight));
    return group;
}

// The group must already be in the tree, since an item outside it cannot be given a widget. The
// header is also the only place the group's name is kept: groupItem finds groups by asking their
// headers.
void ZKFriendTree::attachHeader(QTreeWidgetItem *group, const QString &name)
{
    auto *header = new zkFriendGroupWidget(-1);
    header->setTree(m_tree);
    header->setSelfKey(m_selfKey);
    header->setGroupName(name);
    m_tree->setItemWidget(group, 0, header);
}

// Without a map the statuses in the friend data stand. With one, the map decides alone: an account
// it does not name becomes "Unavailable", even if the friend data has it online.
QList<UserData> ZKFriendTree::serviceMembers(const MapStrToStr *statusByUser) const
{
    QHash<QString, QString> statuses;
    if (statusByUser) {
        // Both sides of the lookup go through rosterKey, so an account matches even where the map
        // spells it differently from the friend data.
        for (auto it = statusByUser->cbegin(); it != statusByUser->cend(); ++it)
            statuses.insert(zkFriendsDatas::rosterKey(it.key()), it.value());
    }
    QList<UserData> members;
    // Each member is taken by value, so the status set below stays in this result and does not
    // reach the friend data.
    for (UserData member : zkFriendsDatas::datasInstance()->getUsersOfGroup(kw::LORVA_NORMAL_SERVICE)) {
        // A service account logged in here has its row too.
        const QString key = zkFriendsDatas::rosterKey(QString::fromStdString(member.name));
        if (statusByUser)
            member.status = statuses.value(key, QStringLiteral("Unavailable")).toStdString();
        members.append(member);
    }
    // A stable sort keeps the data's order within each part: A offline, B online, C offline, D
    // online becomes B, D, A, C. Rows are refilled by position, so accounts whose state did not
    // change do not trade places needlessly.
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
    // Clearing the tree deleted its items, and these containers hold bare pointers to them, so all
    // must be emptied before new rows are made.
    m_index.clear();
    m_groups.clear();
    m_changedGroups.clear();
    m_unsortedGroups.clear();
    m_online.clear();
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    // Only a fallback for when no account was set; a key given earlier is kept across rebuilds.
    if (m_selfKey.isEmpty())
        m_selfKey = zkFriendsDatas::rosterKey(QString::fromStdString(datas->getSelfCard().username));

    const QStringList groups = datas->getGroups();
    QStringList shown = groups;
    shown.removeAll(kw::BroadcastUser);
    shown.removeAll(kw::LORVA_NORMAL_SERVICE);
    // Both groups are shown even if the roster lacks them, because addFriend and moveFriend look
    // them up by name and do nothing when they are absent. The returned list stays the roster's
    // own, without these additions.
    for (const QString &always : {defaultGroup(), blacklist()}) {
        if (!shown.contains(always))
            shown.append(always);
    }

    // All rows are made apart from the tree and handed to it at once.
    QList<QTreeWidgetItem *> top;
    const QList<UserData> services = serviceMembers();
    QList<ZKFriendRowItem *> serviceRows;
    for (const UserData &member : services) {
        const QString key = zkFriendsDatas::rosterKey(QString::fromStdString(member.name));
        ZKFriendRowItem *row = newRow(ServiceRow, key);
        row->setStatus(QString::fromStdString(member.status));
        m_index.addRow(key, row);
        serviceRows << row;
        top << row;
    }
    for (const QString &name : std::as_const(shown)) {
        QTreeWidgetItem *group = newGroup();
        QList<QTreeWidgetItem *> children;
        for (const UserData &member : datas->getUsersOfGroup(name)) {
            const QString key = zkFriendsDatas::rosterKey(QString::fromStdString(member.name));
            // The own account is left out of the friend groups only; the service rows above are
            // not compared with it.
            if (key == m_selfKey)
                continue;
            ZKFriendRowItem *row = newRow(FriendRow, key);
            row->setStatus(QString::fromStdString(member.status));
            // Status and sort key are set separately: setting the status alone does not change
            // where the row sorts.
            row->setSortKey(row->status());
            m_index.addRow(key, row);
            children << row;
        }
        group->addChildren(children);
        // Sorting waits until the group is opened, so a group that stays closed costs no sort.
        m_unsortedGroups.insert(group);
        m_groups << group;
        top << group;
    }
    m_tree->addTopLevelItems(top);

    // Service rows get their entries here because ensureEntries walks only the groups. The two
    // lists were filled in step, so one index serves both.
    for (int i = 0; i < serviceRows.size(); ++i)
        makeEntry(serviceRows.at(i), services.at(i));
    // m_groups and shown run in step too. The header comes first because recount writes the
    // numbers into it.
    for (int i = 0; i < m_groups.size(); ++i) {
        attachHeader(m_groups.at(i), shown.at(i));
        recount(m_groups.at(i));
    }
    return groups;
}

zkFriendItemWidget *ZKFriendTree::makeEntry(ZKFriendRowItem *row, UserData user)
{
    // The row's status wins over the record's: reports update the row even while it has no entry,
    // so the record may be behind.
    user.status = row->status().toStdString();
    auto *entry = new zkFriendItemWidget(-1);
    entry->setUserData(user);
    if (row->type() == FriendRow) {
        connect(entry, &zkFriendItemWidget::signalDeleteSelf, this, &ZKFriendTree::signalDeleteFriend);
        connect(entry, &zkFriendItemWidget::signalGroupChanged, this, &ZKFriendTree::signalMoveFriend);
    }
    // The row must be in the tree by now, as with a group's header. The tree owns the widget from
    // here on; the row only keeps a pointer to it.
    m_tree->setItemWidget(row, 0, entry);
    row->setEntry(entry);
    // A message that came before the entry existed still makes it blink.
    if (ZKUIManager::instance()->unreadList().contains(QString::fromStdString(user.name)))
        entry->startBlink();
    return entry;
}

zkFriendItemWidget *ZKFriendTree::makeEntry(ZKFriendRowItem *row)
{
    UserData user = zkFriendsDatas::datasInstance()->getUserData(row->key());
    // With no record in the friend data, the roster key stands in as the name, so the entry still
    // has an account to act for.
    if (user.name.empty())
        user.name = row->key().toStdString();
    return makeEntry(row, user);
}

// With 100 rows, a view 340 high and firstTop -1700, from is (1700 - 68) / 34 = 48. The view needs
// rows up to 63, but 48 + 24 raises to to 72. keepFrom is (1700 - 340) / 34 = 40, and keepTo would
// be 71 but is raised to 72, so the rows that get entries always lie within those that keep them.
ZKFriendTree::EntrySpan ZKFriendTree::entrySpan(int firstTop, int viewHeight, int count)
{
    const int margin = EntryHeight * EntryMarginRows;
    const int keep = viewHeight * KeptMarginScreens;
    EntrySpan span;
    span.from = qBound(0, (-margin - firstTop) / EntryHeight, count);
    span.to = qBound(0, qMax((viewHeight + margin - firstTop) / EntryHeight + 1, span.from + ScreenfulEntries), count);
    span.keepFrom = qBound(0, (-keep - firstTop) / EntryHeight, count);
    span.keepTo = qMax(qBound(0, (viewHeight + keep - firstTop) / EntryHeight + 1, count), span.to);
    return span;
}

void ZKFriendTree::ensureEntries()
{
    const int height = m_tree->viewport()->height();
    for (QTreeWidgetItem *group : std::as_const(m_groups)) {
        const int count = group->childCount();
        if (!group->isExpanded() || count == 0)
            continue;
        const QRect header = m_tree->visualItemRect(group);
        if (!header.isValid())
            continue;
        // Every row of a group has the entry's height: the rows in view follow
        // from the header's place, without asking the view for each row.
        const EntrySpan span = entrySpan(header.bottom() + 1, height, count);
        // Rows between the two spans are left as they are, with or without an entry. This slack
        // keeps small scrolls back and forth from freeing and remaking the same widgets.
        for (int i = 0; i < count; ++i) {
            auto *row = static_cast<ZKFriendRowItem *>(group->child(i));
            if (i >= span.from && i < span.to) {
                if (!row->entry())
                    makeEntry(row);
            } else if (row->entry() && (i < span.keepFrom || i >= span.keepTo)) {
                // Far out of view: freed (later, by the view); made again when needed.
                m_tree->removeItemWidget(row, 0);
                // The row must forget the widget at once: the view deletes it later, and a report
                // reaching the row after that would use a dead pointer.
                row->setEntry(nullptr);
            }
        }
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
    // Sort first: entries made before it would belong to rows that the sort may then move out of
    // view. The empty user means no key is changed here, so a group not marked unsorted is left
    // alone.
    sortGroup(group, QString(), QString());
    ensureEntries();
}

void ZKFriendTree::sortGroup(QTreeWidgetItem *group, const QString &user, const QString &status)
{
    if (!group || group->type() != GroupRow)
        return;
    // The rows' keys follow every report; this sorts by them.
    if (!user.isEmpty()) {
        // A user may have rows in several groups; only the one in this group is touched, and the
        // group is marked only if the key really changed.
        for (QTreeWidgetItem *row : m_index.rows(user)) {
            if (row->parent() == group && static_cast<ZKFriendRowItem *>(row)->setSortKey(status))
                m_unsortedGroups.insert(group);
        }
    }
    // remove returns true only if the group was marked, so calling this again without changes
    // costs no sort. Column 1 is the one build hides.
    if (m_unsortedGroups.remove(group))
        group->sortChildren(1, Qt::AscendingOrder);
}

// Sets the base that userStatus then moves up or down by one, so it has to run after rows are
// added to or removed from a group.
void ZKFriendTree::recount(QTreeWidgetItem *group)
{
    int online = 0;
    for (int i = 0; i < group->childCount(); ++i)
        online += static_cast<ZKFriendRowItem *>(group->child(i))->isOnline() ? 1 : 0;
    m_online.insert(group, online);
    if (zkFriendGroupWidget *h = header(group))
        h->showCount(online, group->childCount());
}

void ZKFriendTree::markChanged(QTreeWidgetItem *group)
{
    m_changedGroups.insert(group);
    scheduleFlush();
}

void ZKFriendTree::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    // The first change after a quiet spell shows at the next turn; during a
    // burst the changed groups are brought up to date at most every
    // FlushSpacingMs: a header's new counts lay its label out again, and a
    // sort moves the rows in view, makes their entries and repaints them,
    // which at every turn of a burst would cost more than the reports.
    const qint64 since = m_lastFlush.isValid() ? m_lastFlush.elapsed() : FlushSpacingMs;
    // If the last flush was 30 ms ago the timer waits 70 ms; after 250 ms the difference is
    // negative and is raised to 0. Before any flush since counts as the full 100, which also gives
    // 0.
    QTimer::singleShot(int(qMax<qint64>(0, FlushSpacingMs - since)), this, &ZKFriendTree::flushChanges);
}

void ZKFriendTree::flushChanges()
{
    // Reset before the work, so a change reported while flushing can set a new timer.
    m_flushScheduled = false;
    m_lastFlush.start();
    // Walking m_groups, not the set, means that only groups of the present tree are used. Closed
    // groups get their new counts too, but keep their unsorted mark until they open.
    for (QTreeWidgetItem *group : std::as_const(m_groups)) {
        if (!m_changedGroups.contains(group))
            continue;
        if (zkFriendGroupWidget *h = header(group))
            h->showCount(m_online.value(group), group->childCount());
        if (group->isExpanded())
            sortGroup(group, QString(), QString());
    }
    m_changedGroups.clear();
    // Sorting, resizing and added or removed rows bring other rows into view.
    ensureEntries();
}

void ZKFriendTree::userStatus(const QString &user, const QString &status)
{
    const QList<QTreeWidgetItem *> rows = m_index.rows(user);
    if (rows.isEmpty())
        return;
    for (QTreeWidgetItem *row : rows) {
        auto *friendRow = static_cast<ZKFriendRowItem *>(row);
        const bool wasOnline = friendRow->isOnline();
        friendRow->setStatus(status);
        if (zkFriendItemWidget *e = friendRow->entry())
            e->slotUserStatus(e->userData().name, status.toStdString());
        QTreeWidgetItem *group = row->parent();
        // Service rows have no parent and stop here, after their status and entry are updated.
        if (!group || !friendRow->setSortKey(status))
            continue; // same side of the order: counts and order stay
        // Getting here means the row changed sides, so the count moves by exactly one: with 5
        // online, a friend going offline makes it 4, one coming back makes it 5 again.
        m_online[group] += friendRow->isOnline() && !wasOnline ? 1 : -1;
        m_unsortedGroups.insert(group);
        markChanged(group);
    }
}

void ZKFriendTree::setAllOffline()
{
    const QString offline = QStringLiteral("Unavailable");
    // Going through userStatus keeps rows, entries and counts in agreement. However many users
    // change, the groups share one pending flush.
    for (const QString &user : m_index.users())
        userStatus(user, offline);
}

void ZKFriendTree::recMessage(const ZKMessage &msg)
{
    if (msg.type != ZKMessage::Sent && msg.type != ZKMessage::Received)
        return;
    // Only existing entries are told. A row without one catches up in makeEntry, which looks the
    // user up in the unread list.
    for (QTreeWidgetItem *row : m_index.rows(QString::fromStdString(msg.msgfrom))) {
        if (zkFriendItemWidget *e = entry(row))
            e->slotRecMessage(msg);
    }
}

void ZKFriendTree::refreshUser(const QString &user)
{
    const QList<QTreeWidgetItem *> rows = m_index.rows(user);
    if (std::none_of(rows.begin(), rows.end(), [this](QTreeWidgetItem *row) { return entry(row); }))
        return; // entries made later read the friend data then
    UserData record = zkFriendsDatas::datasInstance()->getUserData(zkFriendsDatas::rosterKey(user));
    // Without a record the entries keep what they show and are not blanked.
    if (record.name.empty())
        return;
    for (QTreeWidgetItem *row : rows) {
        if (zkFriendItemWidget *e = entry(row)) {
            // The status comes from each row, as in makeEntry, so an arriving card cannot undo a
            // newer presence report.
            record.status = static_cast<ZKFriendRowItem *>(row)->status().toStdString();
            e->setUserData(record);
        }
    }
}

void ZKFriendTree::updateServiceStatus(const MapStrToStr &statusByUser)
{
    const QList<UserData> members = serviceMembers(&statusByUser);
    for (int i = 0; i < members.size(); ++i) {
        // Service rows lead the tree, so member i belongs to top-level item i. No rows are added
        // here: a member beyond the last service row meets a group item and is skipped.
        QTreeWidgetItem *top = m_tree->topLevelItem(i);
        if (!top || top->type() != ServiceRow)
            continue;
        auto *row = static_cast<ZKFriendRowItem *>(top);
        const UserData &member = members.at(i);
        const QString key = zkFriendsDatas::rosterKey(QString::fromStdString(member.name));
        // Rows stay put and change accounts. If the order goes from A, B to B, A, row 0 is filed
        // under B while row 1 still is, so removal from the index names the row as well as the
        // key.
        if (row->key() != key) {
            m_index.removeRow(row->key(), row);
            row->setKey(key);
            m_index.addRow(key, row);
        }
        row->setStatus(QString::fromStdString(member.status));
        if (zkFriendItemWidget *e = row->entry())
            e->setUserData(member);
        else
            makeEntry(row, member);
    }
}

bool ZKFriendTree::isInFriendTree(const QString &user) const
{
    const QList<QTreeWidgetItem *> rows = m_index.rows(user);
    // Service rows share the index, so finding a row is not enough; its type must be checked.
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
    // Group items are plain QTreeWidgetItems, so the type has to be checked before the cast below.
    if (!row || (row->type() != ServiceRow && row->type() != FriendRow))
        return nullptr;
    return static_cast<ZKFriendRowItem *>(row)->entry();
}

void ZKFriendTree::reopen(QTreeWidgetItem *group)
{
    // The window's expand handling sorts the group and makes its entries.
    group->setExpanded(false);
    // Opening an open group emits no signal, so it is closed first. The group ends up open even if
    // it was closed before.
    group->setExpanded(true);
}

void ZKFriendTree::addFriend(const UserData &user)
{
    QTreeWidgetItem *group = groupItem(defaultGroup());
    if (!group)
        return;
    const QString key = zkFriendsDatas::rosterKey(QString::fromStdString(user.name));
    ZKFriendRowItem *row = newRow(FriendRow, key);
    row->setStatus(QString::fromStdString(user.status));
    row->setSortKey(row->status());
    // The row joins the group before makeEntry, which needs it in the tree, and before recount,
    // which counts the children.
    group->addChild(row);
    m_index.addRow(key, row);
    UserData record = user;
    record.name = key.toStdString();
    makeEntry(row, record);
    recount(group);
    // Mark the group before reopening it, or the sort set off by the expansion would find nothing
    // to do and leave the new row last.
    m_unsortedGroups.insert(group);
    reopen(group);
}

QList<QTreeWidgetItem *> ZKFriendTree::removeFirstRows(const QString &key)
{
    // The first row of the user in each group; an entry removed here is
    // freed by the view later, never while its own code runs.
    QList<QTreeWidgetItem *> groups;
    QList<QTreeWidgetItem *> doomed;
    // groups and doomed run in step. The index may list rows in another order than the tree: with
    // rows at 7 and then 3 in one group, 7 is noted first and replaced by 3.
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
        // The index lets go of the row before it is deleted, otherwise later lookups would return
        // a dead pointer.
        m_index.removeRow(key, row);
        delete row;
    }
    return groups;
}

void ZKFriendTree::removeFriend(const UserData &user)
{
    const QString key = zkFriendsDatas::rosterKey(QString::fromStdString(user.name));
    const QList<QTreeWidgetItem *> groups = removeFirstRows(key);
    zkFriendsDatas::datasInstance()->removeUser(key);
    // Removal leaves the other rows in order, so a new count is enough and no sort is marked.
    for (QTreeWidgetItem *group : groups)
        recount(group);
}

void ZKFriendTree::moveFriend(const UserData &user, int direction)
{
    const QString key = zkFriendsDatas::rosterKey(QString::fromStdString(user.name));
    // The old rows go first, so the user's new row cannot be the one removed if the target is a
    // group the user was already in.
    for (QTreeWidgetItem *group : removeFirstRows(key))
        recount(group);
    QTreeWidgetItem *target = groupItem(direction == 0 ? blacklist() : defaultGroup());
    if (!target)
        return;
    // The friend data's record is preferred; the one passed in serves only when the data has none.
    UserData record = zkFriendsDatas::datasInstance()->getUserData(key);
    if (record.name.empty())
        record = user;
    ZKFriendRowItem *row = newRow(FriendRow, key);
    row->setStatus(QString::fromStdString(record.status));
    row->setSortKey(row->status());
    target->addChild(row);
    m_index.addRow(key, row);
    makeEntry(row, record);
    recount(target);
    m_unsortedGroups.insert(target);
    reopen(target);
}
