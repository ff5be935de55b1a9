#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QString>

#include "zkmessage.h"
#include "zkmessagehistory.h"

class QSqlDatabase;
class QSqlError;

class QObject;
class QThread;

// The per-user SQLite message store. Qt binds a database connection to the
// thread that made it, and the store is used from the GUI thread and the XMPP
// thread alike, so the one connection lives on a thread of its own and every
// call runs there while the caller waits.
class ZKMessageStore
{
public:
    // What was wrong with the file at the store's name, and so done about it.
    enum Trouble {
        NoTrouble,
        Damaged,   // set aside; what read of it is in a fresh store in its place
        WrongKind, // not a plain writable file: set aside; a fresh store in its place
        Unmovable, // refuses writes and cannot be moved: the store lives beside it
        Unusable,  // no store could be opened or written: messages are kept in memory only
    };

    // What opening a store gave.
    struct Load
    {
        bool opened = false;      // the file opened and its table could be read or made
        // Every row, by conversation partner, each in the order stored.
        QMap<QString, ZKMessageHistory> byPartner;
        QList<ZKMessage> unread;  // received rows not yet read, in the order stored
        qsizetype rowCount = 0;
        qint64 highestId = -1;    // -1 with no rows
        qint64 reservedIds = 0;   // ids handed out by earlier sessions go up to here
        // Sent messages stored before their receipt came: (id, receiver), in
        // the order stored.
        QList<QPair<qint64, QString>> unconfirmedSent;
        // What was wrong with the file, and where it (or, for Unmovable, the
        // store used instead) lies now.
        Trouble trouble = NoTrouble;
        QString troublePath;
        qsizetype rowsKept = 0;
    };

    // What setting a failing store right gave.
    struct Repair
    {
        bool opened = false;
        Trouble trouble = NoTrouble;
        QString troublePath;
        QSet<qint64> ids; // every id the store holds now
    };

    // What a write did.
    enum Outcome {
        Written,
        AlreadyThere, // the row, or the repeat key, is in the file already
        NotThere,     // nothing to update
        Failed,       // the file did not take it (a full disk, an I/O error)
        Closed,       // no file is open: nothing was tried
        Refused,      // a received row whose id the file holds already
    };

    ZKMessageStore();
    ~ZKMessageStore();

    ZKMessageStore(const ZKMessageStore &) = delete;
    ZKMessageStore &operator=(const ZKMessageStore &) = delete;

    // Opens `file` (creating table or columns as needed) and reads every row;
    // `markFile` is the INI file that records a finished migration.
    Load open(const QString &file, const QString &markFile);
    // False without a usable SQLite driver.
    bool isValid();
    bool isOpen();
    void close();
    // Reopens the file last set; false when it does not open.
    bool reopen();
    // Sets the file and opens it without reading it.
    bool openFile(const QString &file);

    // Adds one row. A sent message whose receipt has not come yet is stored
    // with `unconfirmed` set: unread, which no reader of the store looks at
    // for sent rows.
    Outcome insert(const ZKMessage &msg, bool unconfirmed = false);
    // A received message and the key that recognises it when it comes again
    // (empty: none), in one transaction, so that a recorded key always has its
    // row. Without `keepRow` only the key is recorded.
    Outcome insertReceived(const ZKMessage &msg, const QByteArray &repeatKey, bool keepRow);
    // The receipt of sent message `id` came: its row becomes confirmed.
    Outcome confirmSent(qint64 id);
    // The last failure's text, for the log.
    QString lastError() const { return m_lastError; }
    // Whether the last failure was a full disk: kept rows are written once
    // there is room again, the file itself being sound.
    bool lastFailureWasFull() const;
    // After a write failed for another reason: closes the file without
    // copying its log into it, sets aside what is wrong with it as opening
    // does, and opens the store again.
    Repair repair();
    // Adds rows the store lacks (a message and whether it is a sent one still
    // unconfirmed), in one transaction; rows whose id is there are passed over.
    bool insertMissing(const QList<QPair<ZKMessage, bool>> &rows);
    bool setRead(const QList<qint64> &ids, bool read);
    bool setRequestStatus(qint64 id, bool isRequest, const QString &status);
    // Remembers that ids below `next` have been handed out, so that a later
    // session never gives one of them again.
    bool reserveIds(qint64 next);

    // Text joined into the file-name column after each picture name.
    static const QChar NameSeparator;

private:
    // Writes between two copies of the write-ahead log into the file.
    static constexpr int CheckpointEvery = 256;

    bool call(const std::function<void()> &job);
    // Runs a write on the store's thread: Closed without an open file; a
    // written row counts towards the next checkpoint, a failure's text is kept.
    Outcome write(const std::function<Outcome(QSqlDatabase &db, QSqlError &error)> &job);
    void checkpointSoon();
    void stop();

    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    QString m_file;
    QString m_homeFile; // the store's own name; m_file differs when it lives beside it
    QString m_lastError;
    int m_lastCode = 0;
    bool m_refused = false;
    int m_writesSinceCheckpoint = 0;
};
