#include "zkmessagestore.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kwglobal.h"
#include "kwstoresalvage.h"
#include "lvsettingsfile.h"
#include "zkstorelog.h"

namespace {

const QString CreateTable = QStringLiteral(
    "create table message(id int primary key,name varchar, type int, msgfrom varchar, msgto varchar, "
    "msgbody varchar,msgformat varchar,msgtime varchar,nick varchar,fontfamily varchar,fontsize int,"
    "fontitalic bool,fontbold bool,filenames varchar,isread bool,color varchar)");

const QString InsertRow = QStringLiteral(
    "insert into message(id,name,type,msgfrom,msgto,msgbody,msgformat,msgtime,nick,fontfamily,fontsize,"
    "fontitalic,fontbold,filenames,isread,color)values(:id,:name,:type,:msgfrom,:msgto,:msgbody,:msgformat,"
    ":msgtime,:nick,:fontfamily,:fontsize,:fontitalic,:fontbold,:filenames,:isread,:color)");

const QString MarkKey = QStringLiteral("RevertSqlite");

// Keys of received messages already taken, so that one delivered twice (sent
// again after a lost receipt, or handed out again by the server after a
// broken connection) is stored and shown once. A table of its own: readers
// of the message table see nothing of it.
const QString CreateKeys = QStringLiteral(
    "create table if not exists received_keys(key blob primary key) without rowid");

// SQLite's code for a broken constraint (an id or key that is there already).
constexpr int SqliteConstraint = 19;

bool brokeConstraint(const QSqlQuery &q)
{
    bool ok = false;
    const int code = q.lastError().nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == SqliteConstraint;
}

// Every live store, so that all of them close before the application object goes.
QMutex g_storesLock;
QList<ZKMessageStore *> g_stores;
int g_storeCount = 0;
bool g_postRoutineAdded = false;

void stopAllStores();

void logFailure(const QString &what, const QSqlQuery &q)
{
    kw::zkInfo(what + QStringLiteral(": ") + q.lastError().text());
}

} // namespace

const QChar ZKMessageStore::NameSeparator = QChar(0xFFFC);

// Holds the connection name of one store on its own thread.
class ZKStoreContext : public QObject
{
public:
    QString name;
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
};

ZKMessageStore::ZKMessageStore()
{
    auto *context = new ZKStoreContext;
    {
        QMutexLocker lock(&g_storesLock);
        context->name = g_storeCount == 0 ? QStringLiteral("1_60")
                                          : QStringLiteral("1_60#%1").arg(g_storeCount);
        ++g_storeCount;
        g_stores.append(this);
        if (!g_postRoutineAdded) {
            g_postRoutineAdded = true;
            qAddPostRoutine(stopAllStores);
        }
    }
    m_context = context;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("message store"));
    m_context->moveToThread(m_thread);
    m_thread->start();
    call([context] {
        if (QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), context->name);
    });
}

ZKMessageStore::~ZKMessageStore()
{
    {
        QMutexLocker lock(&g_storesLock);
        g_stores.removeAll(this);
    }
    stop();
}

namespace {
void stopAllStores()
{
    QList<ZKMessageStore *> stores;
    {
        QMutexLocker lock(&g_storesLock);
        stores = g_stores;
    }
    for (ZKMessageStore *s : stores)
        s->close();
}
} // namespace

void ZKMessageStore::stop()
{
    if (!m_thread)
        return;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([context] {
        if (QSqlDatabase::contains(context->name)) {
            {
                QSqlDatabase db = context->db();
                db.close();
            }
            QSqlDatabase::removeDatabase(context->name);
        }
    });
    m_thread->quit();
    m_thread->wait();
    delete m_context;
    delete m_thread;
    m_context = nullptr;
    m_thread = nullptr;
}

bool ZKMessageStore::call(const std::function<void()> &job)
{
    if (!m_thread || !m_thread->isRunning())
        return false;
    if (QThread::currentThread() == m_thread) {
        job();
        return true;
    }
    return QMetaObject::invokeMethod(m_context, job, Qt::BlockingQueuedConnection);
}

bool ZKMessageStore::isValid()
{
    bool valid = false;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([&] { valid = context->db().isValid(); });
    return valid;
}

bool ZKMessageStore::isOpen()
{
    bool open = false;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([&] { open = context->db().isOpen(); });
    return open;
}

void ZKMessageStore::close()
{
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([&] {
        QSqlDatabase db = context->db();
        if (db.isOpen())
            db.close();
    });
}

namespace {

// Opens `db` on its file with a journal that a crash of the program cannot
// damage: write-ahead log, synced at each checkpoint. False when the file does
// not open or is no SQLite database.
bool openDurable(QSqlDatabase &db)
{
    if (!db.open())
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("pragma journal_mode=wal")) || !q.next()) {
        logFailure(QStringLiteral("message store unreadable"), q);
        db.close();
        return false;
    }
    q.exec(QStringLiteral("pragma synchronous=normal"));
    // The log is copied back into the file by the store itself, after a write
    // has returned, so that no caller waits for it (see checkpointSoon).
    q.exec(QStringLiteral("pragma wal_autocheckpoint=0"));
    return true;
}

// The history is the user's alone: the file is made with mode 0600, and one
// that an older version left readable by others is set to it. SQLite gives its
// log files the database's mode; older ones are set here as well.
// SQLite opens its files through links (Qt's driver offers no
// SQLITE_OPEN_NOFOLLOW): a link, FIFO or anything but a regular file at the
// store's name or at one of its log files refuses the store (false), so
// nothing is written through it.
// Sets the user's own plain files of the store to 0600.
void tightenModes(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QByteArray one = path + suffix;
        struct stat st;
        if (::lstat(one.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && (st.st_mode & 07777) != 0600)
            ::chmod(one.constData(), 0600);
    }
}

bool keepPrivate(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QByteArray one = path + suffix;
        struct stat st;
        if (::lstat(one.constData(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode)) {
            qWarning("The message store is not kept: %s is not a plain file.", one.constData());
            return false;
        }
        if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0600)
            ::chmod(one.constData(), 0600);
    }
    return true;
}

// Points the connection at `file`, closing what it had open, and opens it as
// openDurable does.
bool openDurableOn(QSqlDatabase &db, const QString &file)
{
    if (!db.isValid())
        return false;
    if (db.isOpen())
        db.close();
    if (!keepPrivate(file))
        return false;
    db.setDatabaseName(file);
    return openDurable(db);
}

// Flags as the loader reads them: the insert's integers, the updates' words.
bool flagOf(sqlite3_stmt *st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(st, col) != 0;
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, col) != 0.0;
    case SQLITE_NULL:
        return false;
    default: {
        const QByteArray word = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, col)),
                                           sqlite3_column_bytes(st, col)).toLower();
        return !(word.isEmpty() || word == "0" || word == "false");
    }
    }
}

QByteArrayView viewOf(sqlite3_stmt *st, int col)
{
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
    return text ? QByteArrayView(text, sqlite3_column_bytes(st, col)) : QByteArrayView();
}

QString partnerName(sqlite3_stmt *st)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
}

// Reads every row straight from the SQLite handle of the Qt connection, in one
// pass, into each partner's history: the whole store is read at each login,
// and neither the generic value conversions nor a record of its own for each
// message are paid for. False when a row cannot be read.
bool readRows(sqlite3 *handle, ZKMessageStore::Load &load)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(handle, "select * from message", -1, &st, nullptr) != SQLITE_OK)
        return false;
    QHash<QByteArray, QFont> fonts;
    QFont font;
    bool haveFont = false;
    QByteArray lastFamily;
    int lastSize = 0;
    bool lastItalic = false;
    bool lastBold = false;
    // Rows of several partners come mixed: each partner's history is found
    // by the column's bytes, without a text made for each row.
    std::unordered_map<std::string, ZKMessageHistory *> histories;
    std::string partner;
    QList<QPair<std::string, std::string>> pictures;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QByteArrayView partnerBytes = viewOf(st, 1);
        partner.assign(partnerBytes.data(), size_t(partnerBytes.size()));
        ZKMessageHistory *&history = histories[partner];
        if (!history)
            history = &load.byPartner[partnerName(st)];
        ZKMessageHistory::Row row;
        row.id = sqlite3_column_int64(st, 0);
        if (row.id > load.highestId)
            load.highestId = row.id;
        row.type = sqlite3_column_int(st, 2);
        const int size = sqlite3_column_int(st, 10);
        const bool italic = flagOf(st, 11);
        const bool bold = flagOf(st, 12);
        // Most rows share a few fonts: each distinct one is made once and
        // shared, and a row like the one before it is not even looked up.
        const QByteArrayView family = viewOf(st, 9);
        if (!haveFont || family != lastFamily || size != lastSize || italic != lastItalic || bold != lastBold) {
            lastFamily = family.toByteArray();
            lastSize = size;
            lastItalic = italic;
            lastBold = bold;
            const QByteArray fontKey = lastFamily + '\n' + QByteArray::number(size) + (italic ? 'i' : '-')
                + (bold ? 'b' : '-');
            auto found = fonts.constFind(fontKey);
            if (found == fonts.constEnd()) {
                QFont f;
                f.setFamily(QString::fromUtf8(lastFamily));
                if (size > 0)
                    f.setPointSize(size);
                f.setItalic(italic);
                f.setBold(bold);
                found = fonts.insert(fontKey, f);
            }
            font = found.value();
            haveFont = true;
        }
        pictures.clear();
        if (sqlite3_column_bytes(st, 13) > 0) {
            const QString names = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 13)),
                                                    sqlite3_column_bytes(st, 13));
            for (const QString &part : names.split(ZKMessageStore::NameSeparator)) {
                if (!part.isEmpty())
                    pictures.append(qMakePair(part.toStdString(), std::string()));
            }
        }
        row.isread = flagOf(st, 14);
        // Views into the row stay valid until the next step.
        row.msgfrom = viewOf(st, 3);
        row.msgto = viewOf(st, 4);
        row.msgbody = viewOf(st, 5);
        row.msgformat = viewOf(st, 6);
        row.msgtime = viewOf(st, 7);
        row.nick = viewOf(st, 8);
        row.color = viewOf(st, 15);
        history->append(row, font, pictures);
        if (row.type > 0 && !row.isread)
            load.unread.append(history->at(history->size() - 1));
        else if (row.type == ZKMessage::Sent && !row.isread)
            load.unconfirmedSent.append(qMakePair(row.id, QString::fromUtf8(row.msgto.data(), row.msgto.size())));
        ++load.rowCount;
    }
    if (rc != SQLITE_DONE)
        kw::zkInfo(QStringLiteral("message table damaged: ") + QString::fromUtf8(sqlite3_errmsg(handle)));
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

} // namespace

namespace {

struct Prepared
{
    QString store; // empty: nothing to open
    ZKMessageStore::Trouble trouble = ZKMessageStore::NoTrouble;
    QString path;
    qint64 rowsKept = 0;
};

// Where a store that refuses writes and cannot be moved lives instead.
QString spareOf(const QString &file)
{
    return file + QStringLiteral(".new");
}

// Sets aside what must not be opened at `file` (see kw::storesalvage::prepare).
Prepared prepareFile(const QString &file)
{
    using kw::storesalvage::Prepared;
    // Before anything is moved aside: what goes aside stays the user's alone.
    tightenModes(file);
    const Prepared found = kw::storesalvage::prepare(file, spareOf(file), CreateTable + u';' + CreateKeys);
    ::Prepared out;
    out.path = found.aside;
    out.rowsKept = found.rowsKept;
    switch (found.kind) {
    case Prepared::Fine:
        break;
    case Prepared::Damaged:
        out.trouble = ZKMessageStore::Damaged;
        break;
    case Prepared::WrongKind:
        out.trouble = ZKMessageStore::WrongKind;
        break;
    case Prepared::Unmovable:
        out.trouble = ZKMessageStore::Unmovable;
        break;
    case Prepared::Refused:
        qCWarning(lvStore).noquote() << "The message store" << file << "cannot be used:" << found.why;
        out.trouble = ZKMessageStore::Unusable;
        return out;
    }
    out.store = found.store;
    return out;
}

// The message table and the keys' table, where the file has none yet.
bool ensureTables(QSqlDatabase &db)
{
    QSqlQuery t(db);
    if (!t.exec(QStringLiteral("select count(*) from sqlite_master where type='table' and name='message'")) || !t.next())
        return false;
    if (t.value(0).toInt() == 0) {
        QSqlQuery c(db);
        if (!c.exec(CreateTable))
            return false;
    }
    QSqlQuery k(db);
    if (!k.exec(CreateKeys))
        logFailure(QStringLiteral("create received keys"), k);
    return true;
}

} // namespace

bool ZKMessageStore::openFile(const QString &file)
{
    bool ok = false;
    m_file = file;
    m_refused = false;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([&] {
        QSqlDatabase db = context->db();
        ok = openDurableOn(db, file);
    });
    return ok;
}

bool ZKMessageStore::reopen()
{
    // A file that failed to load is not written until it is opened again.
    if (m_refused)
        return false;
    bool ok = false;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([&] {
        QSqlDatabase db = context->db();
        if (!db.isValid())
            return;
        if (db.isOpen()) {
            ok = true;
            return;
        }
        if (db.databaseName().isEmpty())
            return;
        ok = keepPrivate(db.databaseName()) && openDurable(db);
    });
    return ok;
}

ZKMessageStore::Load ZKMessageStore::open(const QString &file, const QString &markFile)
{
    Load load;
    m_file = file;
    m_homeFile = file;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([&] {
        QSqlDatabase db = context->db();
        if (!db.isValid())
            return;
        if (db.isOpen())
            db.close();
        const Prepared prepared = prepareFile(file);
        load.trouble = prepared.trouble;
        load.troublePath = prepared.path;
        load.rowsKept = prepared.rowsKept;
        if (prepared.store.isEmpty())
            return;
        m_file = prepared.store;
        if (!keepPrivate(prepared.store)) {
            load.trouble = Unusable;
            return;
        }
        if (!openDurableOn(db, prepared.store)) {
            load.trouble = Unusable;
            return;
        }

        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("select * from message"))) {
            // Only a missing table is made; a table that is there but cannot be
            // read is left as it is, and so is everything else in the file.
            QSqlQuery t(db);
            if (!t.exec(QStringLiteral("select count(*) from sqlite_master where type='table' and name='message'"))
                || !t.next() || t.value(0).toInt() != 0) {
                logFailure(QStringLiteral("message table unreadable"), t);
                db.close();
                return;
            }
            QSqlQuery c(db);
            if (!c.exec(CreateTable)) {
                logFailure(QStringLiteral("create message table"), c);
                db.close();
                return;
            }
            QSqlQuery k(db);
            if (!k.exec(CreateKeys))
                logFailure(QStringLiteral("create received keys"), k);
            load.opened = true;
            return;
        }
        q.finish();

        lv::SettingsFile markSettings(markFile);
        QSettings &mark = markSettings.ini();
        if (!mark.value(MarkKey, false).toBool()) {
            QSqlQuery test(db);
            if (!test.exec(QStringLiteral("select isread,color from message where id=1"))) {
                QSqlQuery m(db);
                m.exec(QStringLiteral("alter table message add isread bool"));
                m.exec(QStringLiteral("update message set isread='true' where id>=1"));
                m.exec(QStringLiteral("alter table message add color varchar"));
                m.exec(QStringLiteral("update message set color='#000000' where id>=1"));
                mark.setValue(MarkKey, true);
                mark.sync();
            }
        }

        QSqlQuery v(db);
        if (v.exec(QStringLiteral("pragma user_version")) && v.next())
            load.reservedIds = v.value(0).toLongLong();

        sqlite3 *handle = handleOf(db);
        if (handle && readRows(handle, load)) {
            // Without it (a full disk, say) repeats are still recognised
            // within this session.
            QSqlQuery k(db);
            if (!k.exec(CreateKeys))
                logFailure(QStringLiteral("create received keys"), k);
            load.opened = true;
            return;
        }
        // A damaged file gives part of its rows and then fails: load none of
        // them and write nothing into it.
        const Trouble trouble = load.trouble;
        const QString path = load.troublePath;
        load = Load();
        load.trouble = trouble;
        load.troublePath = path;
        db.close();
    });
    m_refused = !load.opened;
    if (!load.opened && load.trouble == NoTrouble)
        load.trouble = Unusable;
    return load;
}

namespace {

// Binds one row of `msg`; `read` is the read flag to store.
void bindRow(QSqlQuery &q, const ZKMessage &msg, bool read)
{
    const bool sent = msg.type == ZKMessage::Sent;
    QString names;
    for (const auto &picture : msg.filenames)
        names += QString::fromStdString(picture.first) + ZKMessageStore::NameSeparator;
    // Whole: ids pass 2^31 in a long history, and a cut one would meet another's.
    q.bindValue(QStringLiteral(":id"), qint64(msg.id));
    q.bindValue(QStringLiteral(":name"), QString::fromStdString(sent ? msg.msgto : msg.msgfrom));
    q.bindValue(QStringLiteral(":type"), msg.type);
    q.bindValue(QStringLiteral(":msgfrom"), QString::fromStdString(msg.msgfrom));
    q.bindValue(QStringLiteral(":msgto"), QString::fromStdString(msg.msgto));
    q.bindValue(QStringLiteral(":msgbody"), QString::fromStdString(msg.msgbody));
    q.bindValue(QStringLiteral(":msgformat"), QString::fromStdString(msg.msgformat));
    q.bindValue(QStringLiteral(":msgtime"), QString::fromStdString(msg.msgtime));
    q.bindValue(QStringLiteral(":nick"), QString::fromStdString(msg.nick));
    q.bindValue(QStringLiteral(":fontfamily"), msg.font.family());
    q.bindValue(QStringLiteral(":fontsize"), msg.font.pointSize());
    q.bindValue(QStringLiteral(":fontitalic"), msg.font.italic());
    q.bindValue(QStringLiteral(":fontbold"), msg.font.bold());
    q.bindValue(QStringLiteral(":filenames"), names);
    q.bindValue(QStringLiteral(":isread"), read);
    q.bindValue(QStringLiteral(":color"), QString::fromStdString(msg.color));
}

} // namespace

ZKMessageStore::Outcome
ZKMessageStore::write(const std::function<Outcome(QSqlDatabase &db, QSqlError &error)> &job)
{
    Outcome outcome = Failed;
    QSqlError error;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([&] {
        QSqlDatabase db = context->db();
        outcome = db.isOpen() ? job(db, error) : Closed;
    });
    if (outcome == Written) {
        checkpointSoon();
    } else if (outcome != Closed && error.isValid()) {
        m_lastError = error.text();
        bool ok = false;
        const int code = error.nativeErrorCode().toInt(&ok);
        m_lastCode = ok ? code : 0;
    }
    return outcome;
}

ZKMessageStore::Outcome ZKMessageStore::insert(const ZKMessage &msg, bool unconfirmed)
{
    return write([&](QSqlDatabase &db, QSqlError &error) {
        Outcome outcome = Failed;
        QSqlQuery q(db);
        if (!q.prepare(InsertRow)) {
            error = q.lastError();
            logFailure(QStringLiteral("prepare insert"), q);
            return outcome;
        }
        const bool sent = msg.type == ZKMessage::Sent;
        const bool read = sent ? !unconfirmed : QString::fromStdString(msg.msgfrom) == kw::BroadcastUser || msg.isread;
        bindRow(q, msg, read);
        if (q.exec()) {
            outcome = Written;
            return outcome;
        }
        error = q.lastError();
        outcome = brokeConstraint(q) ? AlreadyThere : Failed;
        logFailure(QStringLiteral("insert message"), q);
        return outcome;
    });
}

ZKMessageStore::Outcome ZKMessageStore::insertReceived(const ZKMessage &msg, const QByteArray &repeatKey,
                                                       bool keepRow)
{
    if (repeatKey.isEmpty())
        return keepRow ? insert(msg) : Written;
    return write([&](QSqlDatabase &db, QSqlError &error) {
        Outcome outcome = Failed;
        if (!db.transaction()) {
            error = db.lastError();
            return outcome;
        }
        QSqlQuery k(db);
        k.prepare(QStringLiteral("insert into received_keys(key) values(:key)"));
        k.bindValue(QStringLiteral(":key"), repeatKey);
        if (!k.exec()) {
            error = k.lastError();
            outcome = brokeConstraint(k) ? AlreadyThere : Failed;
            db.rollback();
            return outcome;
        }
        if (keepRow) {
            QSqlQuery q(db);
            q.prepare(InsertRow);
            bindRow(q, msg, QString::fromStdString(msg.msgfrom) == kw::BroadcastUser || msg.isread);
            if (!q.exec()) {
                error = q.lastError();
                outcome = brokeConstraint(q) ? Refused : Failed;
                logFailure(QStringLiteral("insert message"), q);
                db.rollback();
                return outcome;
            }
        }
        if (!db.commit()) {
            error = db.lastError();
            db.rollback();
            return outcome;
        }
        outcome = Written;
        return outcome;
    });
}

ZKMessageStore::Outcome ZKMessageStore::confirmSent(qint64 id)
{
    return write([&](QSqlDatabase &db, QSqlError &error) {
        Outcome outcome = Failed;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("update message set isread=:isread where id=:id and type=:type"));
        // Bound as the insert binds it: a confirmed sent row reads as any other.
        q.bindValue(QStringLiteral(":isread"), true);
        q.bindValue(QStringLiteral(":id"), id);
        q.bindValue(QStringLiteral(":type"), int(ZKMessage::Sent));
        if (!q.exec()) {
            error = q.lastError();
            logFailure(QStringLiteral("confirm sent message"), q);
            return outcome;
        }
        outcome = q.numRowsAffected() > 0 ? Written : NotThere;
        return outcome;
    });
}

void ZKMessageStore::checkpointSoon()
{
    if (++m_writesSinceCheckpoint < CheckpointEvery || !m_thread)
        return;
    m_writesSinceCheckpoint = 0;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    // Queued, not waited for: it runs on the store's thread once the caller
    // (who holds the manager's lock) has its answer.
    QMetaObject::invokeMethod(m_context, [context] {
        QSqlDatabase db = context->db();
        if (!db.isOpen())
            return;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("pragma wal_checkpoint(passive)")))
            logFailure(QStringLiteral("checkpoint"), q);
    }, Qt::QueuedConnection);
}

bool ZKMessageStore::setRead(const QList<qint64> &ids, bool read)
{
    if (!reopen())
        return false;
    bool ok = false;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([&] {
        QSqlDatabase db = context->db();
        // One transaction, so the journal is written once for the whole batch.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("update message set isread=:isread where id=:id"));
        for (qint64 id : ids) {
            q.bindValue(QStringLiteral(":isread"), read ? QStringLiteral("true") : QStringLiteral("false"));
            q.bindValue(QStringLiteral(":id"), id);
            if (!q.exec())
                logFailure(QStringLiteral("mark read"), q);
        }
        ok = db.commit();
    });
    return ok;
}

bool ZKMessageStore::setRequestStatus(qint64 id, bool isRequest, const QString &status)
{
    if (!reopen())
        return false;
    bool ok = false;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([&] {
        QSqlDatabase db = context->db();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("update message set isread=:isread where id=:id"));
        q.bindValue(QStringLiteral(":isread"), QStringLiteral("true"));
        q.bindValue(QStringLiteral(":id"), id);
        ok = q.exec();
        if (!ok)
            logFailure(QStringLiteral("mark request read"), q);
        if (isRequest) {
            QSqlQuery c(db);
            c.prepare(QStringLiteral("update message set color=:color where id=:id"));
            c.bindValue(QStringLiteral(":color"), status);
            c.bindValue(QStringLiteral(":id"), id);
            if (!c.exec()) {
                ok = false;
                logFailure(QStringLiteral("record request answer"), c);
            }
        }
    });
    return ok;
}

bool ZKMessageStore::reserveIds(qint64 next)
{
    bool ok = false;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([&] {
        QSqlDatabase db = context->db();
        if (!db.isOpen())
            return;
        // A pragma takes no bound value; the number is our own counter, clamped
        // to the field's 32 bits.
        const qint64 value = std::clamp<qint64>(next, 0, std::numeric_limits<qint32>::max());
        QSqlQuery q(db);
        ok = q.exec(QStringLiteral("pragma user_version=%1").arg(value));
        if (!ok)
            logFailure(QStringLiteral("reserve ids"), q);
    });
    return ok;
}

bool ZKMessageStore::lastFailureWasFull() const
{
    return (m_lastCode & 0xff) == SQLITE_FULL;
}

ZKMessageStore::Repair ZKMessageStore::repair()
{
    Repair repair;
    const QString home = m_homeFile.isEmpty() ? m_file : m_homeFile;
    if (home.isEmpty())
        return repair;
    auto *context = static_cast<ZKStoreContext *>(m_context);
    call([&] {
        QSqlDatabase db = context->db();
        if (!db.isValid())
            return;
        if (db.isOpen()) {
            // Closing copies the log back into the file, which may be the
            // damaged one: it must not be written.
            if (sqlite3 *handle = handleOf(db))
                sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            db.close();
        }
        const Prepared prepared = prepareFile(home);
        repair.trouble = prepared.trouble;
        repair.troublePath = prepared.path;
        if (prepared.store.isEmpty())
            return;
        m_file = prepared.store;
        if (!keepPrivate(prepared.store) || !openDurableOn(db, prepared.store) || !ensureTables(db)) {
            if (db.isOpen())
                db.close();
            repair.trouble = Unusable;
            return;
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("select id from message"))) {
            while (q.next())
                repair.ids.insert(q.value(0).toLongLong());
        }
        repair.opened = true;
    });
    m_refused = !repair.opened;
    m_writesSinceCheckpoint = 0;
    return repair;
}

bool ZKMessageStore::insertMissing(const QList<QPair<ZKMessage, bool>> &rows)
{
    if (rows.isEmpty())
        return true;
    const Outcome outcome = write([&](QSqlDatabase &db, QSqlError &error) {
        if (!db.transaction()) {
            error = db.lastError();
            return Failed;
        }
        QSqlQuery q(db);
        q.prepare(InsertRow);
        for (const auto &row : rows) {
            const ZKMessage &msg = row.first;
            const bool sent = msg.type == ZKMessage::Sent;
            bindRow(q, msg, sent ? !row.second : QString::fromStdString(msg.msgfrom) == kw::BroadcastUser || msg.isread);
            if (!q.exec() && !brokeConstraint(q)) {
                error = q.lastError();
                db.rollback();
                return Failed;
            }
        }
        if (!db.commit()) {
            error = db.lastError();
            db.rollback();
            return Failed;
        }
        return Written;
    });
    return outcome == Written;
}
