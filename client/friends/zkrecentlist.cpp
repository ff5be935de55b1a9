/*
 * Keeps one row per user in a tree widget: an entry widget in column 0 and the time of the last
 * talk as text in column 1, which is hidden and only serves for sorting. refresh() merges the
 * contacts collected from the history into the rows already there instead of building the list
 * anew. A message or card of a stranger changes its row at once, while the order is left to a
 * refresh in a later turn. Lookups by name go through m_rows, an index that is thrown away as soon
 * as rows leave the list.
 */
#include "zkrecentlist.h"

#include <QTreeWidget>

#include "zkchatframe.h"
#include "zkfrienditemwidget.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zkrecentcontacts.h"
#include "zkuimanager.h"

namespace {

// The chat window open for `user`, or null.
ZKChatFrame *chatOf(const QString &user)
{
    return qobject_cast<ZKChatFrame *>(ZKMessageManager::mmInstance()->getChatFrame(user));
}

} // namespace

ZKRecentList::ZKRecentList(QTreeWidget *list, QObject *parent)
    : QObject(parent)
    , m_list(list)
{
    // Rows leave the list only when it is cleared: its row index then
    // starts over.
    connect(m_list->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_rowsValid = false; });
    // Both signals come before the rows go, so the flag is down by the time the pointers in m_rows
    // dangle. The index itself is rebuilt only by the next item().
    connect(m_list->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_rowsValid = false; });
}

zkFriendItemWidget *ZKRecentList::entry(int row) const
{
    // topLevelItem() gives null for a row out of range, so the result is null then too.
    return entry(m_list->topLevelItem(row));
}

zkFriendItemWidget *ZKRecentList::entry(QTreeWidgetItem *item) const
{
    return item ? qobject_cast<zkFriendItemWidget *>(m_list->itemWidget(item, 0)) : nullptr;
}

// Unknown names give null. Call it again after the list may have been cleared rather than keeping
// the pointer.
QTreeWidgetItem *ZKRecentList::item(const QString &name)
{
    if (!m_rowsValid) {
        // Rows went away (the list was cleared): the index is made anew.
        m_rows.clear();
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = m_list->topLevelItem(i);
            if (zkFriendItemWidget *shown = entry(row)) {
                const QString key = QString::fromStdString(shown->userData().name);
                // Of two rows with the same name the upper one is kept; appendRow() follows the
                // same rule.
                if (!m_rows.contains(key))
                    m_rows.insert(key, row);
            }
        }
        m_rowsValid = true;
    }
    return m_rows.value(name);
}

bool ZKRecentList::find(const QString &name, int *row)
{
    QTreeWidgetItem *found = item(name);
    if (!found)
        return false;
    // Worked out at each call, because sorting moves rows; that is why the index holds items and
    // not row numbers. `row` may be null and stays untouched when nothing is found.
    if (row)
        *row = m_list->indexOfTopLevelItem(found);
    return true;
}

zkFriendItemWidget *ZKRecentList::appendRow(const UserData &user)
{
    // Made with the list as parent, the row goes to its end; refresh() counts on that when it
    // takes the last row as the new one.
    auto *row = new QTreeWidgetItem(m_list, 0);
    row->setSizeHint(0, QSize(m_list->width(), RowHeight));
    auto *shown = new zkFriendItemWidget(2);
    m_list->setItemWidget(row, 0, shown);
    shown->setUserData(user);
    const QString key = QString::fromStdString(user.name);
    // With a stale index nothing is entered: the next item() reads all rows, this one included.
    if (m_rowsValid && !m_rows.contains(key))
        m_rows.insert(key, row);
    return shown;
}

void ZKRecentList::refresh()
{
    m_list->hideColumn(1);
    QList<ZKRecentContacts::Contact> contacts;
    // Without a collected history the rows stay as they are.
    if (!ZKRecentContacts::collect(contacts))
        return;
    bool timesChanged = false;
    for (const ZKRecentContacts::Contact &contact : std::as_const(contacts)) {
        const UserData &record = contact.record;
        QTreeWidgetItem *row = item(QString::fromStdString(record.name));
        if (row) {
            // Only a row whose user changed is filled again.
            zkFriendItemWidget *shown = entry(row);
            if (shown && !shown->userData().sameAs(record))
                shown->setUserData(record);
        } else {
            appendRow(record);
            row = m_list->topLevelItem(m_list->topLevelItemCount() - 1);
            // A new row sits at the end whatever its time, so it calls for a sort even when its
            // time is empty.
            timesChanged = true;
        }
        // An empty time never wipes one shown before.
        if (!contact.lastTime.isEmpty() && row->text(1) != contact.lastTime) {
            row->setText(1, contact.lastTime);
            timesChanged = true;
        }
    }
    // Column 1 is compared as text, not as a date. The sort is left out when no time changed and
    // no row came.
    if (timesChanged)
        m_list->sortItems(1, Qt::DescendingOrder);
}

void ZKRecentList::recMessage(const ZKMessage &msg)
{
    const QString from = QString::fromStdString(msg.msgfrom);
    // The list never shows these, so they make no stranger row either.
    if (!ZKRecentContacts::isRecentContact(from))
        return;
    // An empty name means that the friend data has no such user; anyone found there needs only the
    // refresh.
    if (!zkFriendsDatas::datasInstance()->getUserData(from).name.empty()) {
        // A burst of messages refills the list once.
        m_refresh.request();
        return;
    }
    const UserData record = ZKRecentContacts::strangerFromMessage(msg);
    if (ZKChatFrame *chat = chatOf(from))
        chat->setUserData(record);
    // The row is made now and not by the refresh, because the blinking needs its entry widget.
    zkFriendItemWidget *shown = entry(item(QString::fromStdString(record.name)));
    if (shown)
        shown->setUserData(record);
    else
        shown = appendRow(record);
    shown->startBlink();
    m_refresh.request();
}

void ZKRecentList::strangerCard(const QString &user)
{
    const UserData record = zkFriendsDatas::datasInstance()->getStrangerUserData(user);
    // A stranger without a record or without a row ends the call here, before any blinking or
    // download.
    zkFriendItemWidget *shown = record.name.empty() ? nullptr : entry(item(QString::fromStdString(record.name)));
    if (!shown)
        return;
    shown->setUserData(record);
    shown->startBlink();
    ZKUIManager::instance()->downloadHeadPhotos();
    if (ZKChatFrame *chat = chatOf(user))
        chat->setUserData(record);
}

void ZKRecentList::refreshUser(const QString &user)
{
    int row = -1;
    if (!find(user, &row))
        return;
    const UserData fresh = ZKRecentContacts::currentRecord(user);
    // An empty record leaves the row with what it shows.
    if (!fresh.name.empty())
        entry(row)->setUserData(fresh);
}

void ZKRecentList::photoArrived(const QString &url)
{
    // Each row is looked at, since the index knows names and not photos, and several users may
    // share one photo: the loop does not stop at the first match.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        zkFriendItemWidget *shown = entry(i);
        if (!shown || !zkFriendsDatas::isPhotoOf(shown->userData().card.avatar, url))
            continue;
        const UserData fresh = ZKRecentContacts::currentRecord(QString::fromStdString(shown->userData().name));
        if (!fresh.name.empty())
            shown->setUserData(fresh);
    }
}
