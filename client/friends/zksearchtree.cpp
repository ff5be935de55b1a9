/*
 * Fills a tree with a contact group and a game group, hides the rows that do not match the typed
 * text, and gives rows their entry widgets only around the visible part. build() makes the rows
 * and a candidate for each; filter() then works on the candidates alone. Whatever moves rows has
 * to end in ensureEntries(): building, filtering and scrolling call it directly, resizing and
 * expanding ask for it in a later turn. The groups and candidates are plain pointers to items that
 * the tree owns, so they are given up together with the tree's rows.
 */
#include "zksearchtree.h"

#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include "kwglobal.h"
#include "zkfriendgroupwidget.h"
#include "zkfrienditemwidget.h"
#include "zkfriendrowitem.h"
#include "zkfriendsdatas.h"
#include "zkfriendtree.h"

namespace {

// The whole game is kept in its row, because its entry may be made long after build() and
// shownGames() reads the name from here.
const int GameRole = Qt::UserRole;

// `typedInitials`: the initials of `text` in lower case.
bool shownFor(const QString &candidate, const QString &initials, const QString &text, const QString &typedInitials)
{
    // The plain comparison heeds case: `ann` is not found in `Anna` this way. The initials are the
    // second way to a match.
    return text.isEmpty() || candidate.contains(text) || initials.contains(typedInitials);
}

} // namespace

ZKSearchTree::ZKSearchTree(QTreeWidget *tree, QObject *parent)
    : QObject(parent)
    , m_tree(tree)
    , m_viewport(tree->viewport())
{
    // ensureGroupEntries() works out a row's place by counting rows, which holds only while all
    // have the same height.
    m_tree->setUniformRowHeights(true);
    connect(m_tree->verticalScrollBar(), &QScrollBar::valueChanged, this, &ZKSearchTree::ensureEntries);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &ZKSearchTree::scheduleEnsure);
    m_viewport->installEventFilter(this);
}

bool ZKSearchTree::eventFilter(QObject *watched, QEvent *event)
{
    // A taller view uncovers rows without the scroll bar's value having to change, so scrolling
    // alone would not notice them.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        scheduleEnsure();
    return QObject::eventFilter(watched, event);
}

void ZKSearchTree::scheduleEnsure()
{
    // After the view has laid out its rows.
    m_ensureLater.request();
}

void ZKSearchTree::clear()
{
    m_tree->clear();
    // An ensureEntries() asked for earlier may still run after this; with null groups it returns
    // at once.
    m_contacts = nullptr;
    m_games = nullptr;
    m_index.clear();
    m_candidates.clear();
}

// The group goes below those already there, so the order of the calls in build() is the order on
// the page.
QTreeWidgetItem *ZKSearchTree::addGroup(int type, const QString &name)
{
    auto *group = new QTreeWidgetItem(m_tree, type);
    group->setSizeHint(0, QSize(0, ZKFriendTree::EntryHeight));
    auto *header = new zkFriendGroupWidget(1);
    header->setTree(m_tree);
    header->setGroupName(name);
    m_tree->setItemWidget(group, 0, header);
    return group;
}

// All rows start out shown: a text typed before has to be passed to filter() again.
void ZKSearchTree::build(const QList<ZKAlmanac> &games)
{
    clear();
    m_tree->setColumnCount(1);
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();

    m_contacts = addGroup(ContactGroupRow, kw::codec("联系人"));
    QList<QTreeWidgetItem *> rows;
    for (const QString &name : datas->allUsers()) {
        const UserData user = datas->getUserData(name);
        // Being in either of these two groups is enough to keep a user off the page.
        if (user.groups.contains(kw::BroadcastUser) || user.groups.contains(kw::LORVA_NORMAL_SERVICE))
            continue;
        // The own account, where the roster lists it, is a contact like any other.
        const QString key = zkFriendsDatas::rosterKey(name);
        auto *row = new ZKFriendRowItem(ContactRow, key);
        row->setSizeHint(0, QSize(0, ZKFriendTree::EntryHeight));
        row->setStatus(QString::fromStdString(user.status));
        m_index.addRow(key, row);
        rows << row;
        // A contact without a nick is found by its roster name.
        const QString text = user.card.nick_name.empty() ? name : QString::fromStdString(user.card.nick_name);
        // With a nick, only the nick is searched: the roster name no longer finds the contact.
        m_candidates.append({row, text, kw::getPinyin1Astr(text)});
    }
    // Added in one go, so the view hears of one insertion and not of one for each contact.
    m_contacts->addChildren(rows);
    m_contacts->setExpanded(true);

    m_games = addGroup(GameGroupRow, kw::codec("游戏"));
    QList<QTreeWidgetItem *> gameRows;
    for (const ZKAlmanac &game : games) {
        auto *row = new QTreeWidgetItem(GameRow);
        row->setData(0, GameRole, QVariant::fromValue(game));
        // With a factory the entry comes when the row is near the view.
        if (!m_gameFactory)
            row->setText(0, game.name);
        gameRows << row;
        m_candidates.append({row, game.name, kw::getPinyin1Astr(game.name)});
    }
    m_games->addChildren(gameRows);
    m_games->setExpanded(true);
    ensureEntries();
}

bool ZKSearchTree::matches(const QString &candidate, const QString &initials, const QString &text)
{
    // Works out the typed initials at every call; filter() does that once for all rows and so
    // calls shownFor() itself.
    return shownFor(candidate, initials, text, kw::getPinyin1Astr(text).toLower());
}

void ZKSearchTree::filter(const QString &text)
{
    // The typed text's initials once, the rows' from the build.
    const QString typedInitials = kw::getPinyin1Astr(text).toLower();
    for (const Candidate &c : std::as_const(m_candidates)) {
        const bool shown = shownFor(c.text, c.initials, text, typedInitials);
        // Rows already in the right state are left alone, since each change makes the view lay out
        // its rows again.
        if (c.row->isHidden() == shown)
            c.row->setHidden(!shown);
    }
    // Rows that moved up into the view may have no entry yet, and rows just hidden still have
    // theirs.
    ensureEntries();
}

void ZKSearchTree::makeEntry(ZKFriendRowItem *row)
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    UserData user = datas->getUserData(row->key());
    // A contact no longer in the friend data still gets an entry, named by its key.
    if (user.name.empty())
        user.name = row->key().toStdString();
    auto *entry = new zkFriendItemWidget(1);
    entry->setUserData(user);
    // Its double click has opened the chat; the window leaves the search.
    connect(entry, &zkFriendItemWidget::signalSwitchToFriendsFrame, this, &ZKSearchTree::signalSwitchToFriendsFrame,
            Qt::DirectConnection);
    // The view owns the widget from here on; the row only remembers it, so whoever removes it must
    // also reset the row's pointer.
    m_tree->setItemWidget(row, 0, entry);
    row->setEntry(entry);
}

void ZKSearchTree::ensureEntries()
{
    // The casts hold because build() puts nothing but ZKFriendRowItem rows under the contact
    // group. Game rows are plain items, so for them the view is asked whether an entry exists.
    ensureGroupEntries(
        m_contacts, [](QTreeWidgetItem *row) { return static_cast<ZKFriendRowItem *>(row)->entry() != nullptr; },
        [this](QTreeWidgetItem *row) { makeEntry(static_cast<ZKFriendRowItem *>(row)); },
        [](QTreeWidgetItem *row) { static_cast<ZKFriendRowItem *>(row)->setEntry(nullptr); });
    if (!m_gameFactory)
        return;
    // A list of thousands of games makes as few entries as the contacts.
    ensureGroupEntries(
        m_games, [this](QTreeWidgetItem *row) { return m_tree->itemWidget(row, 0) != nullptr; },
        [this](QTreeWidgetItem *row) {
            m_tree->setItemWidget(row, 0, m_gameFactory(row->data(0, GameRole).value<ZKAlmanac>()));
        },
        [](QTreeWidgetItem *) {});
}

void ZKSearchTree::ensureGroupEntries(QTreeWidgetItem *group, const std::function<bool(QTreeWidgetItem *)> &hasEntry,
                                      const std::function<void(QTreeWidgetItem *)> &make,
                                      const std::function<void(QTreeWidgetItem *)> &dropped)
{
    // A collapsed group is left as it is, with the entries it already has.
    if (!group || !group->isExpanded())
        return;
    const QRect header = m_tree->visualItemRect(group);
    if (!header.isValid())
        return;
    const int count = group->childCount();
    // Hidden rows take no room: the k-th row shown lies k entry heights
    // below the header.
    int shownCount = 0;
    for (int i = 0; i < count; ++i)
        shownCount += group->child(i)->isHidden() ? 0 : 1;
    // The header's bottom is relative to the view and turns negative once the header is scrolled
    // out at the top.
    const ZKFriendTree::EntrySpan span =
        ZKFriendTree::entrySpan(header.bottom() + 1, m_tree->viewport()->height(), shownCount);
    int k = 0;
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *row = group->child(i);
        const bool hidden = row->isHidden();
        // Counts shown rows only: of three rows with the middle one hidden, the first is at 0 and
        // the third at 1.
        const int at = hidden ? -1 : k++;
        // Upper bounds are exclusive. Rows outside from..to but inside keepFrom..keepTo keep an
        // entry they have and get no new one, so scrolling to and fro does not remake them. With
        // 10..20 and 5..30, row 22 keeps its entry and row 30 loses it.
        if (!hidden && at >= span.from && at < span.to) {
            if (!hasEntry(row))
                make(row);
        } else if (hasEntry(row) && (hidden || at < span.keepFrom || at >= span.keepTo)) {
            // Freed later by the view; made again when the row comes back.
            m_tree->removeItemWidget(row, 0);
            // Without this the row would go on pointing to a widget that the view is about to
            // delete.
            dropped(row);
        }
    }
}

zkFriendItemWidget *ZKSearchTree::entry(QTreeWidgetItem *row) const
{
    // The type is checked before the cast: group and game rows are not ZKFriendRowItem objects.
    if (!row || row->type() != ContactRow)
        return nullptr;
    return static_cast<ZKFriendRowItem *>(row)->entry();
}

QStringList ZKSearchTree::shownContacts() const
{
    QStringList keys;
    // After clear() the group is null and the list comes out empty. Shown means not hidden by the
    // filter; a row scrolled out of view counts as well.
    for (int i = 0; m_contacts && i < m_contacts->childCount(); ++i) {
        if (!m_contacts->child(i)->isHidden())
            keys << static_cast<ZKFriendRowItem *>(m_contacts->child(i))->key();
    }
    return keys;
}

QStringList ZKSearchTree::shownGames() const
{
    QStringList names;
    for (int i = 0; m_games && i < m_games->childCount(); ++i) {
        // Read from the stored game, as a row has no text of its own when a factory makes the
        // entries.
        if (!m_games->child(i)->isHidden())
            names << m_games->child(i)->data(0, GameRole).value<ZKAlmanac>().name;
    }
    return names;
}

int ZKSearchTree::entryCount() const
{
    int n = 0;
    // Walks all contact rows and relies on their pointers being reset when an entry is removed.
    for (int i = 0; m_contacts && i < m_contacts->childCount(); ++i)
        n += static_cast<ZKFriendRowItem *>(m_contacts->child(i))->entry() ? 1 : 0;
    return n;
}
