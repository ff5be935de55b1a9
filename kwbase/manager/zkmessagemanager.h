#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>

#include "zkmessage.h"
#include "zkmessagehistory.h"
#include "zkmessagestore.h"

namespace kw {
// The local file of a picture downloaded from `address`, in the temporary folder.
QString getNameByUrl(QString address);
}

// Process-wide message manager: per-user folders, the last-login record and,
// with its store, the routing of every chat message.
class ZKMessageManager : public QObject
{
    Q_OBJECT

public:
    static ZKMessageManager *mmInstance();

    QString customHeadDir();
    QString updateDir();
    QString tempDir();
    QString loginInfoDir();
    QString settingsDir(QString user);
    // Whose per-user files the logged-in account keeps: the own card's user
    // name, or the name it logged in with when its card names none (an
    // account without a card), never an empty name.
    QString ownAccount(const QString &cardUsername);
    QString msgInfoDir(QString user);

    void setOpenNearGame(QString user, bool on);
    bool isOpenNearGame(QString user);

    void saveLoginInfo(QString user, QString password, int remember, int autoLogin);
    bool loadLoginInfo(QString &user, QString &password, int &remember, int &autoLogin);

    // Chat windows, one per peer. The registry is their only holder:
    // `removeAllChatFrame` closes and frees every registered window. It keeps
    // plain objects: whether a window is visible is followed on the window's
    // own thread (ZKChatFrameWatcher), so other threads never touch it.
    void insertChatFrame(QString user, QObject *frame);
    void romoveChatFrame(QString user);
    QObject *getChatFrame(QString user);
    void removeAllChatFrame();
    QList<QString> chatFrameList();

    int produceMessageId();

    // Ids of sent messages: false while the receipt is awaited.
    void setSendedMsgStatus(std::string id, bool receipted);
    bool getSendedMsgStatusById(std::string id);
    void removeSendedMsgById(std::string id);
    // True while `id` was sent and its receipt is still awaited (false once
    // confirmed, and for an id never sent or already forgotten).
    bool isSendedMsgPending(std::string id);
    // Records where a message went, so that only that peer (or the server)
    // can confirm it.
    void setSendedMsgPeer(std::string id, QString peerJid);
    // A receipt for `id` from the bare JID `from`: counts only for an id that
    // was sent and is still unconfirmed, from the peer it went to or from the
    // server domain. Confirms the id and stores the kept message; false when
    // the receipt does not count.
    bool acceptReceipt(std::string id, QString from);

    // A satisfaction-survey request: the survey marker as body, from a member
    // of the service test group. Shown as the survey question, never kept.
    static bool isSurveyRequest(const ZKMessage &msg);

    // road -1: chat road; any other value: notice road. A received message
    // is stored before it is shown or queued; one whose `repeatKey` (see
    // ZKIncomingMessage) was taken before, in this session or an earlier one,
    // is dropped. A sent message (type 0) is kept for its peer and stored at
    // once, unconfirmed until its receipt comes (or confirmed when its id
    // already is), so that it outlives the program even when no receipt comes.
    void setMessageStazan(ZKMessage msg, int road, const QByteArray &repeatKey = QByteArray());
    void setLogined();
    void setCanceled();
    bool getMessageOfUser(QString user, QList<ZKMessage> &out);
    // The messages kept for `user` in their compact form: a cheap copy (its
    // text blocks are shared) from which a caller converts only what it shows.
    ZKMessageHistory historyOfUser(QString user);
    // The time text of the last message kept for `user`; empty when none.
    QString lastMessageTime(QString user);
    ZKMessage getMessageById(int id);
    bool getHistoryUserList(QList<QString> &users);
    QList<ZKMessage> getAddinfoMsgs();
    void clear(bool all);

    // What was wrong with the store, to be told to the player once.
    struct StoreNotice
    {
        ZKMessageStore::Trouble trouble = ZKMessageStore::NoTrouble;
        QString path; // the old file set aside, or the store used beside it
        bool isEmpty() const { return trouble == ZKMessageStore::NoTrouble; }
    };

    // The per-user message store.
    void loadMessageSqlite(QString user);
    // As loadMessageSqlite, on a thread of its own: a large store takes
    // seconds to check and read. `done` runs on `context`'s thread once the
    // store is loaded, unless `context` went or a later load or clear(true)
    // came meanwhile.
    void loadMessageSqliteLater(QString user, QObject *context, std::function<void()> done);
    void insertOneToSqlite(ZKMessage msg);
    void setReadStatusInSqlite(QList<ZKMessage> msgs, bool read);
    void setRequestOrResultMsgStatus(ZKMessage msg, QString status);
    // Where the store that the last login found damaged was set aside, once:
    // empty afterwards, and when the store was sound.
    QString takeStoreDamage();
    // What the last login found wrong with the store, once.
    StoreNotice takeStoreNotice();

    // Tests replace the clock that stamps released messages and the folder
    // where the message sound is looked for; null or empty restores the real one.
    static void setClockForTesting(std::function<QDateTime()> clock);
    static void setSoundFolderForTesting(QString folder);

signals:
    void signalRecMsgboxMessage(ZKMessage msg);
    void signalRecOfflineMsgboxMessage(QList<ZKMessage> offlist);
    void signalMessage(ZKMessage msg);
    // The store failed during the session and was set right as far as it
    // could be (a ZKMessageStore::Trouble and its path); once per login.
    void signalStoreNotice(int trouble, QString path);

private:
    explicit ZKMessageManager(QObject *parent = nullptr);
    ~ZKMessageManager() override;

    // A write the store did not take (a full disk), kept to be written before
    // the next one.
    struct Unwritten
    {
        enum Kind { Received, Sent, Confirm };
        Kind kind = Received;
        ZKMessage msg;
        QByteArray repeatKey; // Received
        bool keepRow = true;  // Received: false records only the key
        bool unconfirmed = false; // Sent
    };

    struct ChatFrame
    {
        QPointer<QObject> frame;
        const QObject *identity = nullptr; // compared only: still set while the window is destroyed
        bool visible = false;              // as last seen on the window's thread
    };

    QString folder(const QString &relative);
    void noteChatFrameVisible(QObject *frame, bool visible);
    qint64 nextId();
    // getMessageById for the whole 64-bit id.
    ZKMessage messageById(qint64 id);
    void playMessageSound();
    // Whether the account's store can take writes; reopens a connection
    // that lost its driver, as insertOneToSqlite does.
    bool storeReady(const ZKMessage &msg);
    ZKMessageStore::Outcome writeToStore(const Unwritten &w);
    // Writes `w` after everything kept so far; what the store refuses is
    // kept, in order, for the next write. The store's outcome.
    ZKMessageStore::Outcome writeOrKeep(const Unwritten &w);
    ZKMessageStore::Outcome writeOrKeepLocked(const Unwritten &w);
    // After a write failed for another reason than a full disk: the store
    // is set right (see ZKMessageStore::repair), every message in memory that
    // it lacks is written into it, and the player is told. False when the
    // store still takes nothing.
    bool repairStore();
    void tellStoreTrouble(ZKMessageStore::Trouble trouble, const QString &path);
    // Opens the store of `user` unless a later load or clear(true) made
    // load `generation` stale (nothing is opened then).
    ZKMessageStore::Load openStore(const QString &user, quint64 generation);
    // Takes what a load of `generation` read into memory; false when a
    // later load or clear(true) made it stale.
    bool takeLoad(ZKMessageStore::Load &&load, quint64 generation);
    bool writeKept();
    void dropKept(const char *why);

    QRecursiveMutex m_lock;
    QMap<QString, ZKMessageHistory> m_messages;
    QList<ZKMessage> m_chatQueue;
    QList<ZKMessage> m_noticeQueue;
    QMap<std::string, bool> m_sendedStatus;
    QHash<QString, QString> m_sendedPeer;
    bool m_logined = false;
    QString m_workDir;
    ZKMessageStore *m_store = nullptr;
    qint64 m_counter = 1;
    qint64 m_reservedIds = 0;
    QString m_storeUser;
    StoreNotice m_storeNotice;
    bool m_storeTold = false;     // this login's trouble with the store was told
    int m_repairsLeft = 0;        // repairs of a failing store left for this login
    // Loads and clear(true) so far: changed under m_lock, read also under the
    // store's lock alone.
    std::atomic<quint64> m_loadGeneration{0};
    QMap<QString, ChatFrame> m_chatFrames;
    QList<Unwritten> m_unwritten;
    // Guards m_store and m_unwritten. Taken after m_lock or alone, never the
    // other way round, so a write can run while the windows read m_messages.
    QRecursiveMutex m_storeLock;
    QSet<QByteArray> m_repeatKeys; // taken this session, whether or not the store took them
};
