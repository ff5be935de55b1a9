#include "zkmessagemanager.h"

#include <algorithm>
#include <utility>

#include <QDataStream>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QThread>
#include <QVariant>

#include "kwglobal.h"
#include "kwpicturefiles.h"
#include "lvatomicfile.h"
#include "lvfilelimits.h"
#include "lvpaths.h"
#include "lvsecret.h"
#include "lvsettingsfile.h"
#include "lvsound.h"
#include "zkchatframewatcher.h"
#include "zkfriendsdatas.h"
#include "zkmessagestore.h"
#include "zkstorelog.h"

namespace {

// Marks a password in protected form; never a hexadecimal digit, so older
// records (hex of Base64) are told apart.
constexpr char ProtectedMarker = '!';

QByteArray encodeOldForm(const QByteArray &bytes)
{
    return bytes.toBase64().toHex();
}

QByteArray decodeOldForm(const QByteArray &field)
{
    return QByteArray::fromBase64(QByteArray::fromHex(field));
}

bool isHexOnly(const QByteArray &field)
{
    for (char c : field) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// Names are written as UTF-8; records of the older form hold Latin-1 bytes,
// which are rarely valid UTF-8.
QString textFromBytes(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace

namespace kw {
QString getNameByUrl(QString address)
{
    // The downloader's own mapping: addresses that share a last segment never share a file.
    return localPictureFile(address);
}
} // namespace kw

ZKMessageManager *ZKMessageManager::mmInstance()
{
    static ZKMessageManager *instance = new ZKMessageManager(nullptr);
    return instance;
}

namespace {

const char *const TimeFormat = "yyyy/MM/dd hh:mm:ss";
// Ids are set aside in blocks in the store, so that a later session starts
// above every id this one handed out without a write for each id.
constexpr qint64 IdReserveBlock = 64;
// Writes kept while the disk is full. Each holds its message, which the
// manager keeps in memory anyway; past this many the oldest is given up.
constexpr qsizetype MaxUnwritten = 10000;

QMutex g_hooksLock;
std::function<QDateTime()> g_clock;
// Loads of a store still running (GUI thread only). The program waits for
// them before it ends: they use the store, which closes then.
QList<QThread *> g_loaders;

void waitForLoaders()
{
    for (QThread *loader : std::as_const(g_loaders))
        loader->wait();
}
QString g_soundFolder;

QString nowText()
{
    std::function<QDateTime()> clock;
    {
        QMutexLocker lock(&g_hooksLock);
        clock = g_clock;
    }
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    return now.toString(QLatin1String(TimeFormat));
}

QString blacklistGroup() { return QStringLiteral("黑名单"); }
QString surveyGroup() { return QStringLiteral("游戏运营部测试组"); }

QStringList rosterGroups(const QString &user)
{
    return zkFriendsDatas::datasInstance()->getUserData(user).groups;
}

QStringList groupsOfOneUser(const QString &user)
{
    return zkFriendsDatas::datasInstance()->getGroupOfOneUser(user);
}

bool isDecimal(const std::string &id)
{
    if (id.empty() || id.size() > 18)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

QDateTime messageTime(const ZKMessage &m)
{
    return QDateTime::fromString(QString::fromStdString(m.msgtime), QLatin1String(TimeFormat));
}

} // namespace

ZKMessageManager::ZKMessageManager(QObject *parent)
    : QObject(parent)
    , m_workDir(kw::workDir())
    , m_store(new ZKMessageStore)
{
    // Runs before the store's own routine, which was added first.
    qAddPostRoutine(waitForLoaders);
}

ZKMessageManager::~ZKMessageManager()
{
    delete m_store;
}

void ZKMessageManager::setClockForTesting(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&g_hooksLock);
    g_clock = std::move(clock);
}

void ZKMessageManager::setSoundFolderForTesting(QString folder)
{
    QMutexLocker lock(&g_hooksLock);
    g_soundFolder = folder;
}

QString ZKMessageManager::folder(const QString &relative)
{
    const QString path = m_workDir + relative;
    QDir dir(path);
    if (!dir.exists())
        QDir().mkpath(path);
    QString clean = QDir::fromNativeSeparators(path);
    while (clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean + QLatin1Char('/');
}

QString ZKMessageManager::customHeadDir() { return folder(QStringLiteral("/avatar")); }
QString ZKMessageManager::updateDir() { return folder(QStringLiteral("/update")); }
QString ZKMessageManager::tempDir()
{
    // The chats' pictures, sent and received: the user's alone, like every
    // other per-user file, also when the work folder's mode loosens.
    QDir().mkpath(m_workDir);
    lv::makePrivateFolder(m_workDir + QStringLiteral("/tmp"));
    return folder(QStringLiteral("/tmp"));
}
QString ZKMessageManager::loginInfoDir() { return folder(QStringLiteral("/login")); }

QString ZKMessageManager::settingsDir(QString user)
{
    return folder(QStringLiteral("/settings/") + kw::accountFolderName(user));
}

QString ZKMessageManager::ownAccount(const QString &cardUsername)
{
    if (!cardUsername.isEmpty())
        return cardUsername;
    QMutexLocker lock(&m_lock);
    return m_storeUser;
}

QString ZKMessageManager::msgInfoDir(QString user)
{
    return folder(QStringLiteral("/message/") + kw::accountFolderName(user));
}

void ZKMessageManager::setOpenNearGame(QString user, bool on)
{
    lv::SettingsFile ini(settingsDir(user) + QStringLiteral("openneargame.ini"));
    ini->setValue(QStringLiteral("OpenNearGame"), on);
}

bool ZKMessageManager::isOpenNearGame(QString user)
{
    const lv::SettingsFile ini(settingsDir(user) + QStringLiteral("openneargame.ini"));
    if (!ini->contains(QStringLiteral("OpenNearGame")))
        return true;
    const QString v = ini->value(QStringLiteral("OpenNearGame")).toString();
    return !(v.isEmpty() || v == QLatin1String("0") || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

void ZKMessageManager::saveLoginInfo(QString user, QString password, int remember, int autoLogin)
{
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << encodeOldForm(user.toUtf8());
    // The password is never written in a form that can be read back without
    // this user's key; when sealing fails it is left out.
    QByteArray sealed = lv::protectSecret(password.toUtf8());
    QByteArray field;
    if (!sealed.isEmpty()) {
        field.append(ProtectedMarker);
        field.append(sealed);
    }
    out << field;
    out << qint32(remember) << qint32(autoLogin);
    // A new file of mode 0600 renamed into place: a link planted there is
    // replaced, never written through.
    lv::writeFileAtomically(loginInfoDir() + QStringLiteral("lastlogininfo.info"), record);
}

bool ZKMessageManager::loadLoginInfo(QString &user, QString &password, int &remember, int &autoLogin)
{
    // The record is a few hundred bytes; a link, a FIFO or anything larger
    // counts as no record.
    QByteArray record;
    if (lv::readFileNoFollow(loginInfoDir() + QStringLiteral("lastlogininfo.info"), lv::MaxLoginRecordBytes, &record)
        != lv::ReadResult::Read)
        return false;
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_4_0);
    QByteArray account, secret;
    qint32 rem = 0, autoL = 0;
    in >> account;
    in >> secret;
    in >> rem >> autoL;
    user = textFromBytes(decodeOldForm(account));
    if (secret.isEmpty() || isHexOnly(secret)) {
        password = textFromBytes(decodeOldForm(secret));
    } else if (secret.at(0) == ProtectedMarker) {
        bool ok = false;
        const QByteArray plain = lv::unprotectSecret(secret.mid(1), &ok);
        password = ok ? QString::fromUtf8(plain) : QString();
    } else {
        password.clear();
    }
    // Check states are 0 or 2: anything else (a damaged record) is
    // unchecked, so that noise never logs in on its own.
    remember = rem == Qt::Checked ? rem : Qt::Unchecked;
    autoLogin = autoL == Qt::Checked ? autoL : Qt::Unchecked;
    return true;
}

// ---- chat windows

void ZKMessageManager::insertChatFrame(QString user, QObject *frame)
{
    {
        QMutexLocker lock(&m_lock);
        ChatFrame entry;
        entry.frame = frame;
        entry.identity = frame;
        m_chatFrames.insert(user, entry);
    }
    // Reports at once on the window's thread; the lock is not held meanwhile,
    // since the report takes it.
    ZKChatFrameWatcher::watch(frame, [this](QObject *f, bool visible) { noteChatFrameVisible(f, visible); });
}

void ZKMessageManager::noteChatFrameVisible(QObject *frame, bool visible)
{
    QMutexLocker lock(&m_lock);
    for (ChatFrame &entry : m_chatFrames) {
        if (entry.identity == frame)
            entry.visible = visible;
    }
}

void ZKMessageManager::romoveChatFrame(QString user)
{
    QMutexLocker lock(&m_lock);
    m_chatFrames.remove(user);
}

QObject *ZKMessageManager::getChatFrame(QString user)
{
    QMutexLocker lock(&m_lock);
    return m_chatFrames.value(user).frame.data();
}

void ZKMessageManager::removeAllChatFrame()
{
    // The registry is the only holder of these windows, so they are closed
    // and freed here. A closing chat window unregisters itself, which takes
    // the lock again (perhaps from another thread): close outside the lock.
    QList<QPointer<QObject>> frames;
    {
        QMutexLocker lock(&m_lock);
        for (const ChatFrame &entry : std::as_const(m_chatFrames)) {
            if (entry.frame)
                frames.append(entry.frame);
        }
        m_chatFrames.clear();
    }
    for (const QPointer<QObject> &frame : std::as_const(frames)) {
        if (!frame)
            continue; // closing an earlier one took it along
        QMetaObject::invokeMethod(frame, "close");
        // Also frees a window that does not delete itself on close.
        if (frame)
            frame->deleteLater();
    }
}

QList<QString> ZKMessageManager::chatFrameList()
{
    QMutexLocker lock(&m_lock);
    return m_chatFrames.keys();
}

// ---- ids

qint64 ZKMessageManager::nextId()
{
    QMutexLocker lock(&m_lock);
    const qint64 id = m_counter++;
    if (m_counter > m_reservedIds) {
        m_reservedIds = m_counter + IdReserveBlock;
        QMutexLocker store(&m_storeLock);
        m_store->reserveIds(m_reservedIds);
    }
    return id;
}

int ZKMessageManager::produceMessageId()
{
    return int(quint32(quint64(nextId()) & 0xffffffffu));
}

void ZKMessageManager::setSendedMsgStatus(std::string id, bool receipted)
{
    QMutexLocker lock(&m_lock);
    m_sendedStatus[id] = receipted;
}

bool ZKMessageManager::getSendedMsgStatusById(std::string id)
{
    QMutexLocker lock(&m_lock);
    return m_sendedStatus.value(id, false);
}

bool ZKMessageManager::isSurveyRequest(const ZKMessage &msg)
{
    return groupsOfOneUser(QString::fromStdString(msg.msgfrom)).contains(surveyGroup())
        && QString::fromStdString(msg.msgbody) == kw::LV_SatisfactionSurvey;
}

bool ZKMessageManager::isSendedMsgPending(std::string id)
{
    QMutexLocker lock(&m_lock);
    const auto it = m_sendedStatus.constFind(id);
    return it != m_sendedStatus.constEnd() && !it.value();
}

void ZKMessageManager::removeSendedMsgById(std::string id)
{
    QMutexLocker lock(&m_lock);
    m_sendedStatus.remove(id);
    m_sendedPeer.remove(QString::fromStdString(id));
}

void ZKMessageManager::setSendedMsgPeer(std::string id, QString peerJid)
{
    QMutexLocker lock(&m_lock);
    m_sendedPeer.insert(QString::fromStdString(id), peerJid);
}

bool ZKMessageManager::acceptReceipt(std::string id, QString from)
{
    QMutexLocker lock(&m_lock);
    if (!isDecimal(id))
        return false;
    const auto it = m_sendedStatus.constFind(id);
    if (it == m_sendedStatus.constEnd() || it.value())
        return false;
    const QString peer = m_sendedPeer.value(QString::fromStdString(id));
    const bool fromServer = !from.isEmpty() && from.compare(kw::server, Qt::CaseInsensitive) == 0;
    const bool fromPeer = !peer.isEmpty() && from.compare(peer, Qt::CaseInsensitive) == 0;
    if (!fromServer && !fromPeer)
        return false;
    m_sendedStatus[id] = true;
    const ZKMessage sent = messageById(QString::fromStdString(id).toLongLong());
    // The row is written without the manager's lock: windows reading
    // conversations meanwhile do not wait for the disk.
    lock.unlock();
    // Only the message that went out under this id is confirmed (or stored,
    // when its unconfirmed row could not be written); an id without a kept
    // message stores nothing.
    if (sent.id != -1 && sent.type == ZKMessage::Sent && storeReady(sent)) {
        Unwritten w;
        w.kind = Unwritten::Confirm;
        w.msg = sent;
        writeOrKeep(w);
    }
    return true;
}

// ---- messages

void ZKMessageManager::playMessageSound()
{
    QString folder;
    {
        QMutexLocker lock(&g_hooksLock);
        folder = g_soundFolder;
    }
    if (folder.isEmpty())
        folder = lv::appDir() + QStringLiteral("/sound");
    const QString file = folder + QStringLiteral("/msg.wav");
    if (QDir(folder).exists() && QFile::exists(file))
        lv::playSound(file);
}

void ZKMessageManager::setMessageStazan(ZKMessage msg, int road, const QByteArray &repeatKey)
{
    const bool chatRoad = road == -1;
    if (msg.type == ZKMessage::Received || msg.type == ZKMessage::FriendRequest
        || msg.type == ZKMessage::AddFriendInfo) {
        QMutexLocker lock(&m_lock);
        msg.id = nextId();
        const QString sender = QString::fromStdString(msg.msgfrom);
        if (rosterGroups(sender).contains(blacklistGroup()))
            return;
        if (!repeatKey.isEmpty() && m_repeatKeys.contains(repeatKey))
            return; // delivered again: it has been taken already
        const bool survey = isSurveyRequest(msg);
        // Stored before it is shown or counted: what the user has seen
        // survives the program's end, however it ends.
        Unwritten row;
        row.kind = Unwritten::Received;
        row.msg = msg;
        row.repeatKey = repeatKey;
        row.keepRow = !survey;
        // While logged in, the time it is shown with is the time stored.
        if (m_logined)
            row.msg.msgtime = nowText().toStdString();
        // What the window's thread last saw: the window itself is not touched here.
        const auto frame = m_chatFrames.constFind(sender);
        if (frame != m_chatFrames.constEnd() && frame->visible)
            row.msg.isread = true;
        // Written without the manager's lock, which the windows take for
        // every message they show: in a burst they would wait for the disk
        // at each one. A repeat taken meanwhile is caught by the store's key.
        lock.unlock();
        const ZKMessageStore::Outcome stored = storeReady(row.msg) ? writeOrKeep(row) : ZKMessageStore::Closed;
        lock.relock();
        if (stored == ZKMessageStore::AlreadyThere && !repeatKey.isEmpty()) {
            // Taken in an earlier session.
            m_repeatKeys.insert(repeatKey);
            return;
        }
        if (stored == ZKMessageStore::Refused)
            qCWarning(lvStore).noquote() << "message store: message" << msg.id << "not stored: its id is taken";
        if (!repeatKey.isEmpty())
            m_repeatKeys.insert(repeatKey);
        if (!survey)
            m_messages[sender].append(msg);
        if (m_logined) {
            msg.msgtime = row.msg.msgtime;
            lock.unlock();
            if (chatRoad)
                emit signalMessage(msg);
            else
                emit signalRecMsgboxMessage(msg);
        } else {
            if (chatRoad)
                m_chatQueue.append(msg);
            else
                m_noticeQueue.append(msg);
            lock.unlock();
        }
        playMessageSound();
    } else if (msg.type == ZKMessage::Sent) {
        QMutexLocker lock(&m_lock);
        m_messages[QString::fromStdString(msg.msgto)].append(msg);
        // Stored now, so that it is in the history even when its receipt
        // never comes; the receipt confirms the row. A receipt that came
        // first found nothing to store: the row is stored confirmed.
        if (storeReady(msg)) {
            Unwritten w;
            w.kind = Unwritten::Sent;
            w.msg = msg;
            w.unconfirmed = !m_sendedStatus.value(std::to_string(msg.id), false);
            writeOrKeep(w);
        }
    }
}

bool ZKMessageManager::storeReady(const ZKMessage &msg)
{
    QMutexLocker lock(&m_storeLock);
    if (m_store->isValid())
        return true;
    const std::string &account = msg.type == ZKMessage::Sent ? msg.msgfrom : msg.msgto;
    return m_store->openFile(msgInfoDir(QString::fromStdString(account)) + kw::MsgDbInfo);
}

ZKMessageStore::Outcome ZKMessageManager::writeToStore(const Unwritten &w)
{
    switch (w.kind) {
    case Unwritten::Received:
        return m_store->insertReceived(w.msg, w.repeatKey, w.keepRow);
    case Unwritten::Sent:
        return m_store->insert(w.msg, w.unconfirmed);
    case Unwritten::Confirm: {
        const ZKMessageStore::Outcome outcome = m_store->confirmSent(w.msg.id);
        return outcome == ZKMessageStore::NotThere ? m_store->insert(w.msg) : outcome;
    }
    }
    return ZKMessageStore::Failed;
}

bool ZKMessageManager::writeKept()
{
    qsizetype written = 0;
    while (!m_unwritten.isEmpty()) {
        const ZKMessageStore::Outcome outcome = writeToStore(m_unwritten.first());
        if (outcome == ZKMessageStore::Failed || outcome == ZKMessageStore::Closed)
            return false;
        m_unwritten.removeFirst();
        ++written;
    }
    if (written > 0)
        qCInfo(lvStore).noquote() << "message store: wrote" << written << "kept messages";
    return true;
}

ZKMessageStore::Outcome ZKMessageManager::writeOrKeep(const Unwritten &w)
{
    ZKMessageStore::Outcome outcome;
    {
        QMutexLocker lock(&m_storeLock);
        outcome = writeOrKeepLocked(w);
        // A full disk is waited out; any other failure (a damaged file, one
        // that no longer takes writes) is not, or the message would be kept
        // in memory only and given up when the program ends.
        if (outcome != ZKMessageStore::Failed || m_store->lastFailureWasFull() || m_repairsLeft <= 0)
            return outcome;
    }
    if (!repairStore())
        return outcome;
    QMutexLocker lock(&m_storeLock);
    for (const Unwritten &kept : std::as_const(m_unwritten)) {
        if (kept.kind == w.kind && kept.msg.id == w.msg.id)
            return ZKMessageStore::Failed;
    }
    return ZKMessageStore::Written;
}

bool ZKMessageManager::repairStore()
{
    // What the windows show, read before the store's lock is taken (the
    // manager's lock comes first); the copy shares its blocks.
    QMap<QString, ZKMessageHistory> memory;
    QMap<std::string, bool> sentStatus;
    qint64 reserved;
    {
        QMutexLocker lock(&m_lock);
        memory = m_messages;
        sentStatus = m_sendedStatus;
        reserved = m_reservedIds;
    }
    ZKMessageStore::Repair repair;
    bool stillFailing = false;
    {
        QMutexLocker lock(&m_storeLock);
        if (m_repairsLeft <= 0)
            return false;
        --m_repairsLeft;
        qCWarning(lvStore).noquote() << "message store: a write failed (" << m_store->lastError()
                                     << "); the store is looked at again";
        repair = m_store->repair();
        if (repair.opened) {
            // Rows that waiting writes bring are left to them, in their order.
            QSet<qint64> waiting;
            for (const Unwritten &kept : std::as_const(m_unwritten))
                waiting.insert(kept.msg.id);
            QList<QPair<ZKMessage, bool>> missing;
            for (const ZKMessageHistory &history : std::as_const(memory)) {
                for (qsizetype i = 0; i < history.size(); ++i) {
                    const qint64 id = history.idAt(i);
                    if (repair.ids.contains(id) || waiting.contains(id))
                        continue;
                    const ZKMessage m = history.at(i);
                    const bool unconfirmed =
                        m.type == ZKMessage::Sent && !sentStatus.value(std::to_string(m.id), false);
                    missing.append(qMakePair(m, unconfirmed));
                }
            }
            if (!missing.isEmpty()) {
                if (m_store->insertMissing(missing))
                    qCWarning(lvStore).noquote() << "message store: wrote" << missing.size()
                                                 << "messages the store had lost";
                else
                    stillFailing = true;
            }
            if (!writeKept())
                stillFailing = true;
            // Ids handed out stay reserved in the new file as well.
            m_store->reserveIds(reserved);
        } else {
            stillFailing = true;
        }
    }
    if (stillFailing && repair.trouble == ZKMessageStore::NoTrouble)
        repair.trouble = ZKMessageStore::Unusable;
    if (repair.trouble != ZKMessageStore::NoTrouble)
        tellStoreTrouble(repair.trouble, repair.troublePath);
    return !stillFailing;
}

void ZKMessageManager::tellStoreTrouble(ZKMessageStore::Trouble trouble, const QString &path)
{
    {
        QMutexLocker lock(&m_storeLock);
        if (m_storeTold)
            return;
        m_storeTold = true;
    }
    emit signalStoreNotice(int(trouble), path);
}

ZKMessageStore::Outcome ZKMessageManager::writeOrKeepLocked(const Unwritten &w)
{
    QMutexLocker lock(&m_storeLock);
    if (writeKept()) {
        const ZKMessageStore::Outcome outcome = writeToStore(w);
        // A store that is not open (one that failed to load) is not written
        // this session, so nothing is kept for it either.
        if (outcome != ZKMessageStore::Failed)
            return outcome;
    }
    if (w.kind == Unwritten::Confirm) {
        // Its row waits to be written: it is written confirmed.
        for (Unwritten &kept : m_unwritten) {
            if (kept.kind == Unwritten::Sent && kept.msg.id == w.msg.id) {
                kept.unconfirmed = false;
                return ZKMessageStore::Failed;
            }
        }
    }
    const char *what = w.kind == Unwritten::Confirm ? "the receipt of sent message"
        : w.kind == Unwritten::Sent               ? "sent message"
                                                  : "message";
    qCWarning(lvStore).noquote() << "message store: could not write" << what << w.msg.id << "("
                                 << m_store->lastError() << "); kept to write with the next one";
    if (m_unwritten.size() >= MaxUnwritten) {
        qCWarning(lvStore).noquote() << "message store: gave up message" << m_unwritten.first().msg.id
                                     << "after" << MaxUnwritten << "unwritten ones";
        m_unwritten.removeFirst();
    }
    m_unwritten.append(w);
    return ZKMessageStore::Failed;
}

void ZKMessageManager::dropKept(const char *why)
{
    QMutexLocker lock(&m_storeLock);
    if (m_unwritten.isEmpty())
        return;
    qCWarning(lvStore).noquote() << "message store:" << m_unwritten.size() << "unwritten messages given up:" << why;
    m_unwritten.clear();
}

void ZKMessageManager::setLogined()
{
    QList<ZKMessage> chats;
    QList<ZKMessage> notices;
    {
        QMutexLocker lock(&m_lock);
        m_logined = true;
        chats = m_chatQueue;
        notices = m_noticeQueue;
    }
    for (const ZKMessage &m : std::as_const(chats))
        emit signalMessage(m);
    emit signalRecOfflineMsgboxMessage(notices);
}

void ZKMessageManager::setCanceled()
{
    QMutexLocker lock(&m_lock);
    m_logined = false;
    m_chatQueue.clear();
    m_noticeQueue.clear();
}

bool ZKMessageManager::getMessageOfUser(QString user, QList<ZKMessage> &out)
{
    QMutexLocker lock(&m_lock);
    out.clear();
    if (m_messages.isEmpty())
        return false;
    const auto it = m_messages.constFind(user);
    if (it != m_messages.constEnd())
        out = it.value().messages();
    return true;
}

QString ZKMessageManager::lastMessageTime(QString user)
{
    QMutexLocker lock(&m_lock);
    const auto it = m_messages.constFind(user);
    if (it == m_messages.constEnd() || it->isEmpty())
        return QString();
    return QString::fromUtf8(it->timeAt(it->size() - 1));
}

ZKMessageHistory ZKMessageManager::historyOfUser(QString user)
{
    QMutexLocker lock(&m_lock);
    return m_messages.value(user);
}

ZKMessage ZKMessageManager::getMessageById(int id)
{
    return messageById(qint64(id));
}

ZKMessage ZKMessageManager::messageById(qint64 wanted)
{
    QMutexLocker lock(&m_lock);
    for (auto it = m_messages.constBegin(); it != m_messages.constEnd(); ++it) {
        const ZKMessageHistory &history = it.value();
        for (qsizetype i = 0; i < history.size(); ++i) {
            if (history.idAt(i) == wanted)
                return history.at(i);
        }
    }
    return ZKMessage();
}

bool ZKMessageManager::getHistoryUserList(QList<QString> &users)
{
    QMutexLocker lock(&m_lock);
    if (m_messages.isEmpty())
        return false;
    QHash<QString, QStringList> peersAt; // in the order recorded
    for (auto it = m_messages.constBegin(); it != m_messages.constEnd(); ++it) {
        if (it.value().isEmpty())
            continue;
        peersAt[QString::fromUtf8(it.value().timeAt(it.value().size() - 1))].append(it.key());
    }
    QStringList times = peersAt.keys();
    std::sort(times.begin(), times.end());
    const int n = int(times.size());
    const int walk = std::min(n - 1, 40) + 1;
    QSet<QString> listed(users.cbegin(), users.cend());
    for (int i = 0; i < walk && n > 0; ++i) {
        const QStringList &peers = peersAt[times.at(n - 1 - i)];
        for (auto p = peers.crbegin(); p != peers.crend(); ++p) {
            if (!listed.contains(*p)) {
                listed.insert(*p);
                users.append(*p);
            }
        }
    }
    return true;
}

QList<ZKMessage> ZKMessageManager::getAddinfoMsgs()
{
    QList<ZKMessage> out;
    {
        QMutexLocker lock(&m_lock);
        for (const ZKMessageHistory &history : std::as_const(m_messages)) {
            for (qsizetype i = 0; i < history.size(); ++i) {
                if (history.typeAt(i) == ZKMessage::FriendRequest || history.typeAt(i) == ZKMessage::AddFriendInfo)
                    out.append(history.at(i));
            }
        }
    }
    // A time that does not parse counts as earlier than every valid one.
    std::sort(out.begin(), out.end(), [](const ZKMessage &a, const ZKMessage &b) {
        const QDateTime ta = messageTime(a);
        const QDateTime tb = messageTime(b);
        if (!ta.isValid())
            return tb.isValid();
        if (!tb.isValid())
            return false;
        return ta < tb;
    });
    return out;
}

void ZKMessageManager::clear(bool all)
{
    QMutexLocker lock(&m_lock);
    if (all)
        ++m_loadGeneration; // a load still under way is not taken
    QMutexLocker store(&m_storeLock);
    // One last try before the store closes.
    if (!m_unwritten.isEmpty())
        writeKept();
    dropKept("the store closes");
    m_store->close();
    m_sendedStatus.clear();
    m_sendedPeer.clear();
    m_repeatKeys.clear();
    if (all)
        m_messages.clear();
}

// ---- store

void ZKMessageManager::loadMessageSqlite(QString user)
{
    quint64 generation;
    {
        QMutexLocker lock(&m_lock);
        m_storeUser = user;
        generation = ++m_loadGeneration;
    }
    takeLoad(openStore(user, generation), generation);
}

void ZKMessageManager::loadMessageSqliteLater(QString user, QObject *context, std::function<void()> done)
{
    quint64 generation;
    {
        QMutexLocker lock(&m_lock);
        m_storeUser = user;
        generation = ++m_loadGeneration;
    }
    // Made and read on this thread only; the loader carries it along.
    auto receiver = std::make_shared<QPointer<QObject>>(context);
    QThread *loader = QThread::create([this, user, generation, receiver, done = std::move(done)]() mutable {
        if (!takeLoad(openStore(user, generation), generation))
            return;
        QMetaObject::invokeMethod(this, [receiver, done = std::move(done)] {
            if (!receiver->isNull())
                done();
        }, Qt::QueuedConnection);
    });
    loader->setObjectName(QStringLiteral("message store load"));
    connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    connect(loader, &QObject::destroyed, this, [loader] {
        g_loaders.removeAll(loader);
    });
    g_loaders.append(loader);
    loader->start();
}

ZKMessageStore::Load ZKMessageManager::openStore(const QString &user, quint64 generation)
{
    const QString folder = msgInfoDir(user);
    QMutexLocker store(&m_storeLock);
    // Loads run one after another; one that is stale already must not leave
    // the connection on its file after the current one opened its own.
    if (generation != m_loadGeneration)
        return ZKMessageStore::Load();
    ZKMessageStore::Load load =
        m_store->open(folder + kw::MsgDbInfo, folder + QStringLiteral("revertsqlite.ini"));
    m_storeNotice.trouble = load.trouble;
    m_storeNotice.path = load.troublePath;
    m_storeTold = load.trouble != ZKMessageStore::NoTrouble;
    // A failing store is set right a few times per login, not at every message.
    m_repairsLeft = 3;
    return load;
}

bool ZKMessageManager::takeLoad(ZKMessageStore::Load &&load, quint64 generation)
{
    QMutexLocker lock(&m_lock);
    if (generation != m_loadGeneration)
        return false;
    if (!load.opened)
        return true;
    m_counter = 1 + load.rowCount;
    if (m_messages.isEmpty()) {
        m_messages = std::move(load.byPartner);
    } else {
        for (auto it = load.byPartner.cbegin(); it != load.byPartner.cend(); ++it)
            m_messages[it.key()].append(it.value());
    }
    m_chatQueue.append(load.unread);
    m_counter = std::max(load.highestId + 1, m_counter);
    // Ids handed out but never stored (unanswered sends, dropped messages)
    // are not given again.
    m_counter = std::max(m_counter, load.reservedIds);
    m_reservedIds = load.reservedIds;
    // Sent messages whose receipt never came wait for it again: a later
    // receipt confirms them, and their resend links work.
    for (const auto &unconfirmed : std::as_const(load.unconfirmedSent)) {
        const std::string id = std::to_string(unconfirmed.first);
        if (!m_sendedStatus.contains(id))
            m_sendedStatus.insert(id, false);
        m_sendedPeer.insert(QString::fromStdString(id),
                            kw::replaceStr(unconfirmed.second, ReplaceAt) + QLatin1Char('@') + kw::server);
    }
    return true;
}

QString ZKMessageManager::takeStoreDamage()
{
    return takeStoreNotice().path;
}

ZKMessageManager::StoreNotice ZKMessageManager::takeStoreNotice()
{
    QMutexLocker lock(&m_storeLock);
    return std::exchange(m_storeNotice, StoreNotice());
}

void ZKMessageManager::insertOneToSqlite(ZKMessage msg)
{
    QMutexLocker lock(&m_storeLock);
    if (!m_store->isValid()) {
        const std::string &account = msg.type == ZKMessage::Sent ? msg.msgfrom : msg.msgto;
        if (!m_store->openFile(msgInfoDir(QString::fromStdString(account)) + kw::MsgDbInfo))
            return;
    }
    m_store->insert(msg);
}

void ZKMessageManager::setReadStatusInSqlite(QList<ZKMessage> msgs, bool read)
{
    QMutexLocker lock(&m_storeLock);
    QList<qint64> ids;
    ids.reserve(msgs.size());
    for (const ZKMessage &m : std::as_const(msgs))
        ids.append(m.id);
    m_store->setRead(ids, read);
}

void ZKMessageManager::setRequestOrResultMsgStatus(ZKMessage msg, QString status)
{
    QMutexLocker lock(&m_lock);
    QMutexLocker store(&m_storeLock);
    if (!m_store->reopen())
        return;
    const bool request = msg.type == ZKMessage::FriendRequest;
    m_store->setRequestStatus(msg.id, request, status);
    for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
        ZKMessageHistory &history = it.value();
        if (history.isEmpty()
            || (history.typeAt(0) != ZKMessage::FriendRequest && history.typeAt(0) != ZKMessage::AddFriendInfo))
            continue;
        for (qsizetype i = 0; i < history.size(); ++i) {
            if (history.idAt(i) == msg.id) {
                history.setRead(i, true);
                if (request)
                    history.setColor(i, status.toStdString());
                return;
            }
        }
    }
}
