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

// What was found at a store's name before it is opened, and what was done.
struct Prepared
{
    enum Kind {
        Fine,       // a plain writable file, or none yet: opened as it is
        Damaged,    // set aside; what read of it is in a fresh store in its place
        WrongKind,  // not a plain writable file (a folder, FIFO, link, device, a
                    // file that refuses writes): set aside; a fresh store in its place
        Unmovable,  // a plain file that refuses writes and cannot be moved either:
                    // what read of it is in a store of its own beside it
        Refused,    // none of that could be done: nothing is opened
    };
    Kind kind = Fine;
    QString store;  // the file to open
    QString aside;  // where the old file lies now (Damaged, WrongKind), or the store beside it (Unmovable)
    qint64 rowsKept = 0;
    QString why;    // for the log
};

// Looks at `file` and its log names without opening anything that could block
// (FIFO, device) or grow without bound, and sets aside what SQLite must not
// open: anything but a plain file, a file that refuses writes, a damaged file.
// `spare` is where the store lives when `file` refuses writes and cannot be
// moved (an immutable file); a sound store there is taken as it is.
Prepared prepare(const QString &file, const QString &spare, const QString &schema);

// The name a damaged store is moved to: "<file>.damaged-<date>-<time>", with
// "-2", "-3"... when such a file (or one of its log files) is there already.
QString asideName(const QString &file);

} // namespace kw::storesalvage
