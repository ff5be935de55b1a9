#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "kwnextturn.h"
#include "zkalmanac.h"
#include "zkfriendrowindex.h"

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class ZKFriendRowItem;
class zkFriendItemWidget;

// The search page of the friends window (`twSearch`): "联系人" with every
// contact of the roster and "游戏" with every game of the games list,
// filtered as the user types by plain text or by pinyin initials. Built once
// per search: each contact's text and its initials are worked out then and
// kept, so a keypress only shows and hides rows. As in the friend tree,
// contact rows get their entry widget only while they are in or near the
// view. GUI thread only.
class ZKSearchTree : public QObject
{
    Q_OBJECT

public:
    enum RowType { ContactGroupRow = 4000, ContactRow = 5000, GameGroupRow = 8000, GameRow = 9000 };

    // The entry widget of a game row (the games list's own kind of entry).
    using GameEntryFactory = std::function<QWidget *(const ZKAlmanac &game)>;

    ZKSearchTree(QTreeWidget *tree, QObject *parent = nullptr);

    // Without a factory a game row shows the game's name as its text.
    void setGameEntryFactory(GameEntryFactory factory) { m_gameFactory = std::move(factory); }

    // Rebuilds the page from the friend data and `games`; every row shown.
    void build(const QList<ZKAlmanac> &games);
    // Empties the page (the connection was lost).
    void clear();
    // Shows the rows whose text contains `text`, or whose initials contain
    // the initials of `text` in lower case; the empty text shows every row.
    void filter(const QString &text);
    // The rule of filter for one row: its text and its (cached) initials.
    static bool matches(const QString &candidate, const QString &initials, const QString &text);

    QTreeWidgetItem *contactGroup() const { return m_contacts; }
    QTreeWidgetItem *gameGroup() const { return m_games; }
    zkFriendItemWidget *entry(QTreeWidgetItem *row) const;
    const ZKFriendRowIndex &index() const { return m_index; }
    // Roster keys of the contact rows shown, and names of the games shown.
    QStringList shownContacts() const;
    QStringList shownGames() const;
    // Contact entry widgets that exist now.
    int entryCount() const;

    // Makes the entries of the contact and game rows in and near the view,
    // frees those far out of it and those of hidden rows.
    void ensureEntries();

signals:
    // A found contact was double-clicked: its chat opened, the search ends.
    void signalSwitchToFriendsFrame();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Candidate {
        QTreeWidgetItem *row;
        QString text;
        QString initials;
    };

    QTreeWidgetItem *addGroup(int type, const QString &name);
    void makeEntry(ZKFriendRowItem *row);
    void ensureGroupEntries(QTreeWidgetItem *group, const std::function<bool(QTreeWidgetItem *)> &hasEntry,
                            const std::function<void(QTreeWidgetItem *)> &make,
                            const std::function<void(QTreeWidgetItem *)> &dropped);
    void scheduleEnsure();

    QTreeWidget *m_tree;
    // Held from the start: its last events come while the view is being
    // destroyed, when the view can no longer be asked for it.
    QObject *const m_viewport;
    GameEntryFactory m_gameFactory;
    QTreeWidgetItem *m_contacts = nullptr;
    QTreeWidgetItem *m_games = nullptr;
    ZKFriendRowIndex m_index;
    QVector<Candidate> m_candidates;
    kw::NextTurn m_ensureLater{this, [this] { ensureEntries(); }};
};
