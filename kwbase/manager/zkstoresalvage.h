#pragma once

#include <QString>

// A message store that SQLite finds damaged is never written again: it is
// set aside under a name of its own, and what can still be read of it is
// carried into a fresh store under the old name. All of it works on plain
// SQLite handles of its own, opened read-only on the damaged file.
namespace kw::storesalvage {

enum class Health {
    Sound,      // reads as a database and passes SQLite's quick check (or is empty)
    Damaged,    // not a database, or its pages do not hold together
    Unreadable, // could not be opened at all (rights, a busy lock): no judgement
};

// Looks at `file` without writing it (a read-only connection that never copies
// its log back); `why` gets SQLite's words for what it found.
Health check(const QString &file, QString *why = nullptr);

struct Outcome
{
    QString aside;      // where the damaged file lies now; empty when it could not be moved
    qint64 rowsKept = 0;
};

// Copies every row of `file` that can still be read into a new store beside
// it, moves `file` and its log files aside (a name never used before; nothing
// is overwritten), and puts the new store in its place. The damaged bytes are
// not changed. Leaves `file` where it was when it cannot be moved. `schema`
// makes the new store's tables.
Outcome salvage(const QString &file, const QString &schema);

// The name a damaged store is moved to: "<file>.damaged-<date>-<time>", with
// "-2", "-3"... when such a file (or one of its log files) is there already.
QString asideName(const QString &file);

} // namespace kw::storesalvage
