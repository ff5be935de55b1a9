#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "kwmetatypes.h"
#include "kwnextturn.h"
#include "userdata.h"
#include "zkfriendrowindex.h"
#include "zkfriendrowitem.h"
#include "zkmessage.h"

class QTreeWidget;
class QTreeWidgetItem;
class zkFriendGroupWidget;
class zkFriendItemWidget;

// The friend tree of the friends window (`twFriends`): service accounts on
// top, then one item per roster group with its friends. Built for thousands
// of friends: every row is made at once, but an entry widget only for the
// rows of open groups in and near the view: a screenful when a group opens,
// more as rows scroll or sort into view, and entries far out of view are
// freed (a view with thousands of entry widgets moves and repaints all of
// them at every re-sort). Presence, cards and unread messages reach the rows
// through the row index; each changed group is recounted and, when open,
// re-sorted at the next event-loop turn, during a burst at most every
// FlushSpacingMs. The window forwards its tree's
// itemExpanded and itemCollapsed signals to
// groupExpanded and groupCollapsed. GUI thread only.
class ZKFriendTree : public QObject
{
    Q_OBJECT

public:
    enum RowType {
        ServiceRow = ZKFriendRowItem::ServiceRowType,
        GroupRow = 2000,
        FriendRow = ZKFriendRowItem::FriendRowType,
    };

    // Entries made at least when a group opens (also before the view has a size).
    static constexpr int ScreenfulEntries = 24;
    // Entries are made for the rows in the view and this many more on each
    // side, and freed beyond a view height out of it.
    static constexpr int EntryMarginRows = 2;
    static constexpr int KeptMarginScreens = 1;
    static constexpr int EntryHeight = 34;
    // Least time between two updates of the changed groups during a burst.
    static constexpr int FlushSpacingMs = 100;

    ZKFriendTree(QTreeWidget *tree, QObject *parent = nullptr);

    // The account as typed at login; its rows are never listed.
    void setSelfUser(const QString &user);
    QString selfKey() const { return m_selfKey; }

    // Rebuilds the tree from the friend data. Returns the roster's groups.
    QStringList build();

    void groupExpanded(QTreeWidgetItem *group);
    void groupCollapsed(QTreeWidgetItem *group);
    // Sorts a group: online friends first, each part by user name; `user`
    // is taken with `status` (an empty user takes every known status).
    void sortGroup(QTreeWidgetItem *group, const QString &user, const QString &status);

    // The one presence path of the tree.
    void userStatus(const QString &user, const QString &status);
    // Every friend shown offline, as when the connection is lost.
    void setAllOffline();
    void recMessage(const ZKMessage &msg);
    // Refills the user's entries from the friend data (a card arrived).
    void refreshUser(const QString &user);
    void updateServiceStatus(const MapStrToStr &statusByUser);
    // Service accounts other than the own account, online ones first.
    QList<UserData> serviceMembers(const MapStrToStr *statusByUser = nullptr) const;

    bool isInFriendTree(const QString &user) const;
    // A friend's row under "我的好友", made at once with its entry.
    void addFriend(const UserData &user);
    void removeFriend(const UserData &user);
    // direction 0: into "黑名单"; 1: out of it, into "我的好友".
    void moveFriend(const UserData &user, int direction);

    QTreeWidgetItem *groupItem(const QString &name) const;
    QList<QTreeWidgetItem *> groupItems() const { return m_groups; }
    zkFriendGroupWidget *header(QTreeWidgetItem *group) const;
    zkFriendItemWidget *entry(QTreeWidgetItem *row) const;
    const ZKFriendRowIndex &index() const { return m_index; }

    // Makes the entries of the rows in and near the view, frees those far out.
    void ensureEntries();

    // For `count` rows of the entry's height shown one under the other, the
    // first at `firstTop` in a view `viewHeight` high: the rows that get an
    // entry [from, to) and those that keep one [keepFrom, keepTo).
    struct EntrySpan {
        int from, to, keepFrom, keepTo;
    };
    static EntrySpan entrySpan(int firstTop, int viewHeight, int count);

    // Counts, order or entries still to be brought up to date.
    bool hasPendingChanges() const { return m_flushScheduled || m_ensureLater.isPending(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // An entry's menu deleted the friend or moved it (0 into "黑名单", 1 out of it).
    void signalDeleteFriend(UserData data);
    void signalMoveFriend(UserData data, int type);

private slots:
    void flushChanges();

private:
    ZKFriendRowItem *newRow(int type, const QString &key);
    QTreeWidgetItem *newGroup();
    void attachHeader(QTreeWidgetItem *group, const QString &name);
    zkFriendItemWidget *makeEntry(ZKFriendRowItem *row, UserData user);
    zkFriendItemWidget *makeEntry(ZKFriendRowItem *row);
    // Removes the user's first row in each group; returns those groups.
    QList<QTreeWidgetItem *> removeFirstRows(const QString &key);
    void reopen(QTreeWidgetItem *group);
    void markChanged(QTreeWidgetItem *group);
    // Counts the group's online rows anew and shows the counts.
    void recount(QTreeWidgetItem *group);
    void scheduleFlush();

    QTreeWidget *m_tree;
    // Held from the start: its last events come while the view is being
    // destroyed, when the view can no longer be asked for it.
    QObject *const m_viewport;
    ZKFriendRowIndex m_index;
    QString m_selfKey;
    QList<QTreeWidgetItem *> m_groups;
    QSet<QTreeWidgetItem *> m_changedGroups;
    QSet<QTreeWidgetItem *> m_unsortedGroups;
    // Online rows per group, kept as reports arrive: a header's counts cost
    // nothing per report, whatever the size of its group.
    QHash<QTreeWidgetItem *, int> m_online;
    bool m_flushScheduled = false;
    // Entries for rows that came into view, made once per turn.
    kw::NextTurn m_ensureLater{this, [this] { ensureEntries(); }};
    QElapsedTimer m_lastFlush;
};
