/*
 * Keeps the sum of charged pixels within a budget by choosing which pictures give way. A hash
 * finds an entry by holder and name, while a map sorted by a rising clock keeps the order of
 * showing. An entry's shownAt is its key in that map, so hash, map and sum must change together.
 */
#include "kwpictureaccount.h"

#include <QList>

namespace kw {

namespace {

qint64 pixelsOf(const QSize &size)
{
    // Widened before multiplying: 60,000 × 60,000 is past the range of int. A negative side counts
    // as 0.
    return qint64(qMax(0, size.width())) * qMax(0, size.height());
}

} // namespace

PictureAccount &PictureAccount::client()
{
    static PictureAccount account;
    return account;
}

bool PictureAccount::take(Holder *holder, const QString &name, const QSize &size)
{
    const Key key(holder, name);
    const qint64 pixels = pixelsOf(size);
    const qint64 already = m_entries.contains(key) ? m_entries.value(key).pixels : 0;
    // The old charge is replaced, so it comes off first: budget 16, used 15, already 1 and pixels
    // 3 leave 1 to free.
    qint64 missing = m_used - already + pixels - m_budget;

    // Chosen before anything is let go, so that a picture that cannot fit
    // costs no other picture its pixels.
    QList<Key> victims;
    for (auto it = m_order.cbegin(); missing > 0 && it != m_order.cend(); ++it) {
        const Entry &entry = m_entries[it->second];
        if (it->second == key || entry.holder->pictureOnScreen(entry.name))
            continue;
        victims << it->second;
        missing -= entry.pixels;
    }
    // An earlier charge of this picture stays as it was.
    if (missing > 0)
        return false;

    QList<Entry> gone;
    for (const Key &victim : std::as_const(victims)) {
        gone << m_entries.value(victim);
        remove(victim);
    }
    remove(key);
    Entry entry;
    entry.holder = holder;
    entry.name = name;
    entry.pixels = pixels;
    entry.shownAt = ++m_clock;
    m_entries.insert(key, entry);
    m_order.emplace(entry.shownAt, key);
    m_used += pixels;
    // Told last: a holder may well charge or look at pictures again from here.
    for (const Entry &victim : std::as_const(gone))
        victim.holder->letPictureGo(victim.name);
    return true;
}

void PictureAccount::shown(Holder *holder, const QString &name)
{
    const auto found = m_entries.find(Key(holder, name));
    // The newest entry already carries the current clock value and needs no move.
    if (found == m_entries.end() || found->shownAt == m_clock)
        return;
    m_order.erase(found->shownAt);
    found->shownAt = ++m_clock;
    m_order.emplace(found->shownAt, found.key());
}

void PictureAccount::giveBack(Holder *holder, const QString &name)
{
    remove(Key(holder, name));
}

void PictureAccount::forget(Holder *holder)
{
    // Collected first, because remove() erases from the hash being walked.
    QList<Key> keys;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->holder == holder)
            keys << it.key();
    }
    for (const Key &key : std::as_const(keys))
        remove(key);
}

bool PictureAccount::holds(const Holder *holder, const QString &name) const
{
    return m_entries.contains(Key(holder, name));
}

qint64 PictureAccount::usedBy(const Holder *holder) const
{
    qint64 used = 0;
    for (const Entry &entry : m_entries) {
        if (entry.holder == holder)
            used += entry.pixels;
    }
    return used;
}

void PictureAccount::remove(const Key &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    // The map goes first: erasing the hash entry invalidates `found`, which supplies the map key.
    m_order.erase(found->shownAt);
    m_used -= found->pixels;
    m_entries.erase(found);
}

} // namespace kw
