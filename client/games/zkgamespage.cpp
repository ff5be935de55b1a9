/*
 * Fills a list widget with one row per game and keeps entry widgets only around the visible rows.
 * setGames queues the games, addPendingRows moves them into the list batch by batch, and the last
 * batch calls ensureEntries, which scrolling and resizing run again later. The item data is the
 * shared record: makeEntry and iconReady write local icon paths into it, and rowGame reads it
 * back. Three hashes refer to games by row number, so rows must keep their positions once added.
 */
#include "zkgamespage.h"

#include <QEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>

#include "zkgameiconpool.h"
#include "zkgameitemwidget.h"
#include "zkmessagemanager.h"

ZKGamesPage::ZKGamesPage(QListWidget *list, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_viewport(list->viewport())
    , m_icons(new ZKGameIconPool(this))
{
    // One height for every row: the view lays out thousands without asking each.
    m_list->setUniformItemSizes(true);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ZKGamesPage::ensureEntries);
    m_viewport->installEventFilter(this);
    connect(m_icons, &ZKGameIconPool::iconReady, this, &ZKGamesPage::iconReady);
}

bool ZKGamesPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        scheduleEnsure();
    return QObject::eventFilter(watched, event);
}

void ZKGamesPage::scheduleEnsure()
{
    // After the view has laid out its rows.
    m_ensureLater.request();
}

void ZKGamesPage::setAccount(const QString &uid, const QString &token)
{
    // The uid is read only when an entry is made, so the account has to be set before setGames for
    // the first entries to carry it.
    m_uid = uid;
    setToken(token);
}

void ZKGamesPage::setToken(const QString &token)
{
    m_token = token;
    for (zkGameItemWidget *entry : std::as_const(m_entries))
        entry->setToken(token);
}

bool ZKGamesPage::isEmpty() const
{
    return m_list->count() == 0;
}

int ZKGamesPage::count() const
{
    return m_list->count();
}

void ZKGamesPage::setGames(const QList<ZKAlmanac> &games, int rowWidth)
{
    // After an empty `games` a later call still gets through: no row was added and nothing is
    // pending.
    if (!isEmpty() || m_nextPending < m_pending.size())
        return;
    m_pending = games;
    m_nextPending = 0;
    m_rowSize = QSize(rowWidth, EntryHeight);
    addPendingRows();
}

void ZKGamesPage::addPendingRows()
{
    // 2500 games take three turns: rows 0 to 999, 1000 to 1999 and 2000 to 2499.
    const int end = qMin(m_nextPending + RowsPerTurn, int(m_pending.size()));
    QStringList icons;
    icons.reserve(end - m_nextPending);
    for (; m_nextPending < end; ++m_nextPending) {
        const ZKAlmanac &game = m_pending.at(m_nextPending);
        const int row = m_list->count();
        // Filled before it joins the list: no change signal per field.
        auto *item = new QListWidgetItem();
        item->setSizeHint(m_rowSize);
        item->setData(Qt::UserRole, QVariant::fromValue(game));
        m_list->addItem(item);
        if (!m_rowByName.contains(game.name))
            m_rowByName.insert(game.name, row);
        if (!game.client_img.isEmpty()) {
            // Keyed by the address as it came, which stays the key after the item's client_img
            // turns into a local path, so iconReady still finds the row.
            m_rowsByIcon[game.client_img].append(row);
            icons.append(game.client_img);
        }
    }
    m_icons->add(icons);
    if (m_nextPending < m_pending.size()) {
        QTimer::singleShot(0, this, &ZKGamesPage::addPendingRows);
        return;
    }
    m_pending.clear();
    m_nextPending = 0;
    // Entries only once every row is in: each row joining a view that has
    // entry widgets would lay the whole view out again. The rows shown are
    // preferred here; the rest of the icons follow in order.
    ensureEntries();
}

ZKAlmanac ZKGamesPage::rowGame(int row) const
{
    const QListWidgetItem *item = m_list->item(row);
    return item ? item->data(Qt::UserRole).value<ZKAlmanac>() : ZKAlmanac();
}

QList<ZKAlmanac> ZKGamesPage::games() const
{
    QList<ZKAlmanac> list;
    list.reserve(m_list->count());
    for (int row = 0; row < m_list->count(); ++row)
        list.append(rowGame(row));
    return list;
}

std::optional<ZKAlmanac> ZKGamesPage::game(const QString &name) const
{
    const auto it = m_rowByName.constFind(name);
    if (it != m_rowByName.constEnd()) {
        // The row is checked against the name, since a list changed from outside can hold another
        // game at that position.
        const ZKAlmanac found = rowGame(it.value());
        if (found.name == name)
            return found;
    }
    // Rows that were put into the list some other way are looked through.
    for (int row = 0; row < m_list->count(); ++row) {
        const ZKAlmanac listed = rowGame(row);
        if (listed.name == name)
            return listed;
    }
    return std::nullopt;
}

zkGameItemWidget *ZKGamesPage::entry(int row) const
{
    return m_entries.value(row, nullptr);
}

void ZKGamesPage::makeEntry(int row)
{
    QListWidgetItem *item = m_list->item(row);
    ZKAlmanac game = rowGame(row);
    // An icon already on disk is shown at once; the pool reports it later.
    int iconState = -1;
    const QString local = kw::getNameByUrl(game.client_img);
    // An address that is itself a local file is kept; another is replaced only when its local copy
    // exists.
    if (!game.client_img.isEmpty() && !QFileInfo(game.client_img).isFile() && QFileInfo(local).isFile()) {
        game.client_img = local;
        item->setData(Qt::UserRole, QVariant::fromValue(game));
    }
    if (QFileInfo(game.client_img).isFile())
        iconState = 0;
    auto *entry = new zkGameItemWidget(m_list);
    entry->setData(game, m_uid, m_token, iconState);
    m_list->setItemWidget(item, entry);
    m_entries.insert(row, entry);
}

void ZKGamesPage::ensureEntries()
{
    const int count = m_list->count();
    if (count == 0)
        return;
    // Rows are equally high, so the top of row 0 gives the scroll offset: 0 at the start, -2800
    // once 100 rows have scrolled past.
    const QRect first = m_list->visualItemRect(m_list->item(0));
    const int firstTop = first.isValid() ? first.top() : 0;
    const int viewHeight = m_list->viewport()->height();
    const int margin = EntryHeight * EntryMarginRows;
    // At -2800 in a long list with a 560 pixel view, rows 98 to 122 get entries, while rows 80 to
    // 140 keep theirs. The gap between the two ranges spares small scroll movements from freeing
    // and remaking widgets.
    const int from = qBound(0, (-margin - firstTop) / EntryHeight, count);
    const int to = qBound(0, qMax((viewHeight + margin - firstTop) / EntryHeight + 1, from + ScreenfulEntries), count);
    const int keepFrom = qBound(0, (-viewHeight - firstTop) / EntryHeight, count);
    // Not below `to`: in a view without height the 24 minimum entries would otherwise be freed on
    // the next pass and made again.
    const int keepTo = qMax(qBound(0, (2 * viewHeight - firstTop) / EntryHeight + 1, count), to);

    // Freed later by the view; made again when the row comes back.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it.key() < keepFrom || it.key() >= keepTo) {
            m_list->removeItemWidget(m_list->item(it.key()));
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    QStringList shown;
    for (int row = from; row < to; ++row) {
        if (!m_entries.contains(row))
            makeEntry(row);
        shown.append(rowGame(row).client_img);
    }
    m_icons->prefer(shown);
}

void ZKGamesPage::iconReady(const QString &src, const QString &dest)
{
    for (int row : m_rowsByIcon.value(src)) {
        ZKAlmanac game = rowGame(row);
        // Skips rows where makeEntry has already stored the local path; their entries are still
        // told below.
        if (game.client_img == src) {
            game.client_img = dest;
            m_list->item(row)->setData(Qt::UserRole, QVariant::fromValue(game));
        }
        if (zkGameItemWidget *e = entry(row))
            e->slotUpdateGameIcon(src, dest);
    }
}
