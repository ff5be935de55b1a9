#include "kwstoresalvage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include <QDateTime>
#include <QFile>
#include <QList>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zkstorelog.h"

namespace kw::storesalvage {
namespace {

const char *const LogSuffixes[] = {"-wal", "-shm", "-journal"};

struct Handle
{
    sqlite3 *db = nullptr;
    ~Handle()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

struct Statement
{
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
    bool prepare(sqlite3 *db, const char *sql)
    {
        return sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
    }
};

bool isDamage(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// Reads `path` and its log without writing either: closing does not copy the
// log back into the file, as the last connection of a database otherwise does.
int openReadOnly(const QByteArray &path, Handle &h)
{
    const int rc = sqlite3_open_v2(path.constData(), &h.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (h.db) {
        sqlite3_extended_result_codes(h.db, 1);
        sqlite3_db_config(h.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    return rc;
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// Moves `from` to `to` unless something is there already.
bool moveNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that flag: a second link, then the old name goes.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    return ::unlink(from.constData()) == 0;
}

enum class Probe { Row, End, Broken };

// The first row at or after `at` whose key can be read.
Probe probeAt(sqlite3_stmt *probe, qint64 at, qint64 *rowid)
{
    sqlite3_reset(probe);
    sqlite3_bind_int64(probe, 1, at);
    const int rc = sqlite3_step(probe);
    if (rc == SQLITE_ROW) {
        *rowid = sqlite3_column_int64(probe, 0);
        return Probe::Row;
    }
    return rc == SQLITE_DONE ? Probe::End : Probe::Broken;
}

// Copies every row of the message table of `from` that can be read into
// `to`, in the order of their row ids. A row that cannot be read is passed
// over; a page that cannot be read is stepped over by finding the first row
// id after it whose place in the table reads again (doubling the step, then
// halving back), so one bad page costs at most some 130 look-ups.
qint64 copyRows(sqlite3 *from, sqlite3 *to, qint64 *highestId)
{
    Statement scan;
    Statement probe;
    Statement insert;
    if (!scan.prepare(from, "select rowid,* from message where rowid>=?1 order by rowid")
        || !probe.prepare(from, "select rowid from message where rowid>=?1 order by rowid limit 1"))
        return 0;
    // The current layout, or the older one without the read flag and colour.
    const int columns = sqlite3_column_count(scan.st) - 1;
    if (columns != 16 && columns != 14)
        return 0;
    if (!insert.prepare(to, "insert or ignore into message values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)"))
        return 0;

    constexpr qint64 Last = std::numeric_limits<qint64>::max();
    qint64 kept = 0;
    qint64 next = std::numeric_limits<qint64>::min();
    for (;;) {
        sqlite3_reset(scan.st);
        sqlite3_bind_int64(scan.st, 1, next);
        bool any = false;
        qint64 last = next;
        int rc;
        while ((rc = sqlite3_step(scan.st)) == SQLITE_ROW) {
            const qint64 rowid = sqlite3_column_int64(scan.st, 0);
            any = true;
            if (rowid > last)
                last = rowid;
            for (int c = 1; c <= columns; ++c)
                sqlite3_bind_value(insert.st, c, sqlite3_column_value(scan.st, c));
            if (columns == 14) {
                // As the older layout is brought up to date at login.
                sqlite3_bind_text(insert.st, 15, "true", -1, SQLITE_STATIC);
                sqlite3_bind_text(insert.st, 16, "#000000", -1, SQLITE_STATIC);
            }
            if (sqlite3_step(insert.st) == SQLITE_DONE && sqlite3_changes(to) > 0) {
                ++kept;
                const qint64 id = sqlite3_column_int64(scan.st, 1);
                if (id > *highestId)
                    *highestId = id;
            }
            sqlite3_reset(insert.st);
        }
        if (rc == SQLITE_DONE)
            break;
        // The row after `last` could not be read.
        if (any && last == Last)
            break;
        const qint64 at = any ? last + 1 : next;
        qint64 rowid = 0;
        Probe p = probeAt(probe.st, at, &rowid);
        if (p == Probe::End)
            break;
        if (p == Probe::Row) {
            // Its key reads but the row does not (an overflow page, say).
            if (rowid == Last)
                break;
            next = std::max(rowid, at) + 1;
            continue;
        }
        qint64 lo = at;
        qint64 hi = at;
        bool found = false;
        for (qint64 gap = 1;; gap = gap > Last / 2 ? Last : gap * 2) {
            hi = at > Last - gap ? Last : at + gap;
            if (probeAt(probe.st, hi, &rowid) != Probe::Broken) {
                found = true;
                break;
            }
            lo = hi;
            if (hi == Last)
                break;
        }
        if (!found)
            break;
        while (hi - lo > 1) {
            const qint64 mid = lo + (hi - lo) / 2;
            if (probeAt(probe.st, mid, &rowid) == Probe::Broken)
                lo = mid;
            else
                hi = mid;
        }
        next = hi;
    }
    return kept;
}

// Keys of messages already taken, as far as they read.
void copyKeys(sqlite3 *from, sqlite3 *to)
{
    Statement keys;
    Statement insert;
    if (!keys.prepare(from, "select key from received_keys")
        || !insert.prepare(to, "insert or ignore into received_keys values(?1)"))
        return;
    while (sqlite3_step(keys.st) == SQLITE_ROW) {
        sqlite3_bind_value(insert.st, 1, sqlite3_column_value(keys.st, 0));
        sqlite3_step(insert.st);
        sqlite3_reset(insert.st);
    }
}

qint64 userVersion(sqlite3 *db)
{
    Statement v;
    if (!v.prepare(db, "pragma user_version") || sqlite3_step(v.st) != SQLITE_ROW)
        return 0;
    return sqlite3_column_int64(v.st, 0);
}

bool exec(sqlite3 *db, const QByteArray &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    qCWarning(lvStore, "Salvaging the message store: %s", error ? error : "failed");
    sqlite3_free(error);
    return false;
}

} // namespace

Health check(const QString &file, QString *why)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat st;
    // A missing or empty file is a new store; anything but a plain file is
    // refused by the store itself.
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return Health::Sound;
    Handle h;
    auto verdict = [&](int rc) {
        if (why)
            *why = QString::fromUtf8(h.db ? sqlite3_errmsg(h.db) : sqlite3_errstr(rc));
        return isDamage(rc) ? Health::Damaged : Health::Unreadable;
    };
    int rc = openReadOnly(path, h);
    if (rc != SQLITE_OK)
        return verdict(rc);
    Statement q;
    if (!q.prepare(h.db, "pragma quick_check"))
        return verdict(sqlite3_errcode(h.db));
    QString found;
    while ((rc = sqlite3_step(q.st)) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q.st, 0)));
        if (line != QLatin1String("ok") && found.size() < 4096)
            found += line + QLatin1Char('\n');
    }
    if (rc != SQLITE_DONE)
        return verdict(rc);
    if (found.isEmpty())
        return Health::Sound;
    if (why)
        *why = found.trimmed();
    return Health::Damaged;
}

QString asideName(const QString &file)
{
    const QString stem =
        file + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        const QByteArray path = QFile::encodeName(name);
        bool free = !exists(path);
        for (const char *suffix : LogSuffixes)
            free = free && !exists(path + suffix);
        if (free)
            return name;
    }
    return QString();
}

namespace {

// Makes `fresh` (0600, never through a link, never over a file) with the
// current tables and every row of `path` that reads. False when it could not
// be made; nothing is left behind then.
bool copyInto(const QByteArray &path, const QByteArray &fresh, const QString &schema, qint64 *kept)
{
    const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lvStore, "Salvaging the message store: cannot make %s", fresh.constData());
        return false;
    }
    ::close(fd);
    auto dropFresh = [&] {
        ::unlink(fresh.constData());
        ::unlink((fresh + "-journal").constData());
    };
    Handle to;
    if (sqlite3_open_v2(fresh.constData(), &to.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr)
            != SQLITE_OK
        || !exec(to.db, schema.toUtf8()) || !exec(to.db, "begin")) {
        dropFresh();
        return false;
    }
    qint64 highestId = -1;
    qint64 reserved = 0;
    Handle from;
    if (openReadOnly(path, from) == SQLITE_OK) {
        // A file cut short is otherwise refused whole: its header counts
        // more pages than it holds. Only relaxes reading; nothing is written.
        exec(from.db, "pragma writable_schema=on");
        reserved = userVersion(from.db);
        *kept = copyRows(from.db, to.db, &highestId);
        copyKeys(from.db, to.db);
    }
    // Ids handed out before stay used.
    const qint64 next =
        std::clamp<qint64>(std::max(reserved, highestId + 1), 0, std::numeric_limits<qint32>::max());
    if (!exec(to.db, "pragma user_version=" + QByteArray::number(next)) || !exec(to.db, "commit")) {
        dropFresh();
        return false;
    }
    return true;
}

void dropFile(const QByteArray &fresh)
{
    ::unlink(fresh.constData());
    ::unlink((fresh + "-journal").constData());
}

} // namespace

Outcome salvage(const QString &file, const QString &schema)
{
    Outcome out;
    const QByteArray path = QFile::encodeName(file);
    const QByteArray fresh = path + ".salvage";
    // What an earlier salvage left unfinished is ours and goes.
    dropFile(fresh);
    qint64 kept = 0;
    if (!copyInto(path, fresh, schema, &kept))
        return out;

    const QString aside = asideName(file);
    const QByteArray asidePath = QFile::encodeName(aside);
    if (aside.isEmpty() || !moveNoReplace(path, asidePath)) {
        qCWarning(lvStore, "The message store %s could not be set aside.", path.constData());
        dropFile(fresh);
        return out;
    }
    for (const char *suffix : LogSuffixes) {
        if (exists(path + suffix) && !moveNoReplace(path + suffix, asidePath + suffix))
            qCWarning(lvStore, "%s%s could not be set aside.", path.constData(), suffix);
    }
    out.aside = aside;
    if (!moveNoReplace(fresh, path)) {
        qCWarning(lvStore, "The rows read from the message store could not be put in its place.");
        dropFile(fresh);
        return out;
    }
    out.rowsKept = kept;
    qCWarning(lvStore, "The message store was set aside as %s; %lld rows were kept.", asidePath.constData(),
              static_cast<long long>(kept));
    return out;
}

Prepared prepare(const QString &file, const QString &spare, const QString &schema)
{
    Prepared out;
    out.store = file;
    const QByteArray path = QFile::encodeName(file);
    struct stat st;
    const bool there = ::lstat(path.constData(), &st) == 0;
    const bool plain = there && S_ISREG(st.st_mode);
    QList<const char *> oddLogs;
    for (const char *suffix : LogSuffixes) {
        struct stat log;
        if (::lstat((path + suffix).constData(), &log) == 0 && !S_ISREG(log.st_mode))
            oddLogs.append(suffix);
    }
    bool writable = true;
    if (plain) {
        // Opened without following a link and without waiting: it is a plain
        // file, and this only asks whether it takes writes.
        const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        else if (errno == EACCES || errno == EPERM || errno == EROFS)
            writable = false;
    }

    if (there && !plain) {
        // Nothing of it is read: a FIFO would wait for a writer, a device
        // may never end. It goes aside as it is (a link stays a link), with
        // every log name, which no fresh store may take for its own.
        const QString aside = asideName(file);
        const QByteArray asidePath = QFile::encodeName(aside);
        if (aside.isEmpty() || !moveNoReplace(path, asidePath)) {
            out.kind = Prepared::Refused;
            out.why = QStringLiteral("not a plain file, and it cannot be moved");
            return out;
        }
        for (const char *suffix : LogSuffixes) {
            if (exists(path + suffix) && !moveNoReplace(path + suffix, asidePath + suffix))
                qCWarning(lvStore, "%s%s could not be set aside.", path.constData(), suffix);
        }
        out.kind = Prepared::WrongKind;
        out.aside = aside;
        out.why = QStringLiteral("not a plain file");
        qCWarning(lvStore, "The message store %s is not a plain file; it was set aside as %s.", path.constData(),
                  asidePath.constData());
        return out;
    }

    if (plain && !writable) {
        out.why = QStringLiteral("the file refuses writes");
        const Outcome saved = salvage(file, schema);
        if (!saved.aside.isEmpty()) {
            out.kind = Prepared::WrongKind;
            out.aside = saved.aside;
            out.rowsKept = saved.rowsKept;
            return out;
        }
        // It cannot be moved either (an immutable file): the store lives
        // beside it, made once with what reads of it.
        if (spare.isEmpty()) {
            out.kind = Prepared::Refused;
            return out;
        }
        const QByteArray sparePath = QFile::encodeName(spare);
        struct stat sp;
        if (::lstat(sparePath.constData(), &sp) == 0) {
            if (!S_ISREG(sp.st_mode)) {
                out.kind = Prepared::Refused;
                out.why = QStringLiteral("the file refuses writes, and the store beside it is not a plain file");
                return out;
            }
            out.store = spare;
            qCWarning(lvStore, "The message store %s refuses writes; %s is used in its place.", path.constData(),
                      sparePath.constData());
            // The store beside it may be damaged in turn: looked at below.
            Prepared inner = prepare(spare, QString(), schema);
            inner.store = spare;
            if (inner.kind == Prepared::Fine)
                return out;
            return inner;
        }
        const QByteArray fresh = sparePath + ".salvage";
        dropFile(fresh);
        qint64 kept = 0;
        if (!copyInto(path, fresh, schema, &kept) || !moveNoReplace(fresh, sparePath)) {
            dropFile(fresh);
            out.kind = Prepared::Refused;
            return out;
        }
        out.kind = Prepared::Unmovable;
        out.store = spare;
        out.aside = spare;
        out.rowsKept = kept;
        qCWarning(lvStore, "The message store %s refuses writes and cannot be moved; %lld rows were copied to %s.",
                  path.constData(), static_cast<long long>(kept), sparePath.constData());
        return out;
    }

    if (!oddLogs.isEmpty()) {
        // The store itself is a plain file; only what stands at a log name
        // goes aside (a log that is not a file holds nothing of the store).
        const QString aside = asideName(file);
        const QByteArray asidePath = QFile::encodeName(aside);
        for (const char *suffix : std::as_const(oddLogs)) {
            if (aside.isEmpty() || !moveNoReplace(path + suffix, asidePath + suffix)) {
                out.kind = Prepared::Refused;
                out.why = QStringLiteral("a log name is not a plain file, and it cannot be moved");
                return out;
            }
        }
        out.kind = Prepared::WrongKind;
        out.aside = aside + QString::fromLatin1(oddLogs.first());
        out.why = QStringLiteral("a log name is not a plain file");
        qCWarning(lvStore, "A log name of the message store %s is not a plain file; it was set aside as %s%s.",
                  path.constData(), asidePath.constData(), oddLogs.first());
    }

    // A damaged file is never written: it goes aside, and the store goes on
    // in a fresh file with what could still be read of it.
    QString why;
    if (check(file, &why) == Health::Damaged) {
        qCWarning(lvStore) << "The message store is damaged:" << why;
        const Outcome saved = salvage(file, schema);
        if (saved.aside.isEmpty()) {
            out.kind = Prepared::Refused;
            out.why = why;
            return out;
        }
        out.kind = Prepared::Damaged;
        out.aside = saved.aside;
        out.rowsKept = saved.rowsKept;
        out.why = why;
    }
    return out;
}

} // namespace kw::storesalvage
