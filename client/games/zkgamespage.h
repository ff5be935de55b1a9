#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include "kwnextturn.h"
#include "zkalmanac.h"

class QListWidget;
class QListWidgetItem;
class ZKGameIconPool;
class zkGameItemWidget;

// The friends window's games page (`lwGame`). Every game has a row that
// carries the game (Qt::UserRole; its client_img becomes the local icon file
// once the icon is there), which the search page and the launch requests
// read. As in the friend tree, an entry widget exists only for the rows in
// and near the view; icons come through a small pool, the shown rows' first.
// A list of ten thousand games so costs a screenful of widgets and four
// requests at a time. GUI thread only.
class ZKGamesPage : public QObject
{
    Q_OBJECT

public:
    // Entries made at least, also before the view has a size.
    static constexpr int ScreenfulEntries = 24;
    // Entries for the rows in the view and this many on each side; freed
    // beyond a view height out of it.
    static constexpr int EntryMarginRows = 2;
    static constexpr int EntryHeight = 28;
    // Rows added per event-loop turn: a list of thousands is built without
    // holding the window up.
    static constexpr int RowsPerTurn = 1000;

    ZKGamesPage(QListWidget *list, QObject *parent = nullptr);

    void setAccount(const QString &uid, const QString &token);
    // The new token reaches the entries and every entry made later.
    void setToken(const QString &token);

    // Lists the games, rows `rowWidth` wide: the first RowsPerTurn at once,
    // the rest in the next event-loop turns. The list is built once, so
    // nothing happens while it has rows or is being built.
    void setGames(const QList<ZKAlmanac> &games, int rowWidth);
    bool isEmpty() const;
    int count() const;
    // The listed games in order, and the first of that name, as their rows
    // hold them.
    QList<ZKAlmanac> games() const;
    std::optional<ZKAlmanac> game(const QString &name) const;

    // The entry of a row, when it has one now.
    zkGameItemWidget *entry(int row) const;
    int entryCount() const { return m_entries.size(); }
    ZKGameIconPool *iconPool() const { return m_icons; }

    // Makes the entries of the rows in and near the view, frees those far
    // out of it, and asks the shown rows' icons first.
    void ensureEntries();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleEnsure();
    void addPendingRows();
    ZKAlmanac rowGame(int row) const;
    void makeEntry(int row);
    void iconReady(const QString &src, const QString &dest);

    QListWidget *m_list;
    // Held from the start: its last events come while the view is being
    // destroyed, when the view can no longer be asked for it.
    QObject *const m_viewport;
    ZKGameIconPool *m_icons;
    QString m_uid;
    QString m_token;
    QHash<int, zkGameItemWidget *> m_entries;
    // Rows by icon address (games may share one) and the first row by name.
    QHash<QString, QList<int>> m_rowsByIcon;
    QHash<QString, int> m_rowByName;
    kw::NextTurn m_ensureLater{this, [this] { ensureEntries(); }};
    QList<ZKAlmanac> m_pending;
    int m_nextPending = 0;
    QSize m_rowSize;
};
