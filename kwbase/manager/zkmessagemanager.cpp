#include "zkmessagemanager.h"

#include <algorithm>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QVariant>

#include "kwglobal.h"
#include "kwpicturefiles.h"
#include "lvpaths.h"
#include "lvsecret.h"
#include "lvsound.h"
#include "zkchatframewatcher.h"
#include "zkfriendsdatas.h"
#include "zkmessagestore.h"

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

QMutex g_hooksLock;
std::function<QDateTime()> g_clock;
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
QString ZKMessageManager::tempDir() { return folder(QStringLiteral("/tmp")); }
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
    QSettings ini(settingsDir(user) + QStringLiteral("openneargame.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("OpenNearGame"), on);
}

bool ZKMessageManager::isOpenNearGame(QString user)
{
    QSettings ini(settingsDir(user) + QStringLiteral("openneargame.ini"), QSettings::IniFormat);
    if (!ini.contains(QStringLiteral("OpenNearGame")))
        return true;
    const QString v = ini.value(QStringLiteral("OpenNearGame")).toString();
    return !(v.isEmpty() || v == QLatin1String("0") || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

void ZKMessageManager::saveLoginInfo(QString user, QString password, int remember, int autoLogin)
{
    QFile file(loginInfoDir() + QStringLiteral("lastlogininfo.info"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDataStream out(&file);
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
}

bool ZKMessageManager::loadLoginInfo(QString &user, QString &password, int &remember, int &autoLogin)
{
    QFile file(loginInfoDir() + QStringLiteral("lastlogininfo.info"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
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
    remember = rem;
    autoLogin = autoL;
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
    // Only the message that went out under this id is stored; an id without
    // a kept message stores nothing.
    if (sent.id != -1 && sent.type == ZKMessage::Sent)
        insertOneToSqlite(sent);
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

void ZKMessageManager::setMessageStazan(ZKMessage msg, int road)
{
    const bool chatRoad = road == -1;
    if (msg.type == ZKMessage::Received || msg.type == ZKMessage::FriendRequest
        || msg.type == ZKMessage::AddFriendInfo) {
        QMutexLocker lock(&m_lock);
        msg.id = nextId();
        const QString sender = QString::fromStdString(msg.msgfrom);
        if (rosterGroups(sender).contains(blacklistGroup()))
            return;
        const bool survey = isSurveyRequest(msg);
        if (!survey)
            m_messages[sender].append(msg);
        if (m_logined) {
            msg.msgtime = nowText().toStdString();
            const ZKMessage out = msg;
            lock.unlock();
            if (chatRoad)
                emit signalMessage(out);
            else
                emit signalRecMsgboxMessage(out);
            lock.relock();
        } else if (chatRoad) {
            m_chatQueue.append(msg);
        } else {
            m_noticeQueue.append(msg);
        }
        // What the window's thread last saw: the window itself is not touched here.
        const auto frame = m_chatFrames.constFind(sender);
        if (frame != m_chatFrames.constEnd() && frame->visible)
            msg.isread = true;
        if (!survey)
            insertOneToSqlite(msg);
        lock.unlock();
        playMessageSound();
    } else if (msg.type == ZKMessage::Sent) {
        QMutexLocker lock(&m_lock);
        m_messages[QString::fromStdString(msg.msgto)].append(msg);
        // Its receipt came first and found nothing to store: stored now, so
        // no sent message is missing from the history (and none twice: the
        // receipt stores only a record it finds).
        if (m_sendedStatus.value(std::to_string(msg.id), false))
            insertOneToSqlite(msg);
    }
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
    m_store->close();
    m_sendedStatus.clear();
    m_sendedPeer.clear();
    if (all)
        m_messages.clear();
}

// ---- store

void ZKMessageManager::loadMessageSqlite(QString user)
{
    QMutexLocker lock(&m_lock);
    m_storeUser = user;
    const QString folder = msgInfoDir(user);
    ZKMessageStore::Load load =
        m_store->open(folder + kw::MsgDbInfo, folder + QStringLiteral("revertsqlite.ini"));
    if (!load.opened)
        return;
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
}

void ZKMessageManager::insertOneToSqlite(ZKMessage msg)
{
    QMutexLocker lock(&m_lock);
    if (!m_store->isValid()) {
        const std::string &account = msg.type == ZKMessage::Sent ? msg.msgfrom : msg.msgto;
        if (!m_store->openFile(msgInfoDir(QString::fromStdString(account)) + kw::MsgDbInfo))
            return;
    }
    m_store->insert(msg);
}

void ZKMessageManager::setReadStatusInSqlite(QList<ZKMessage> msgs, bool read)
{
    QMutexLocker lock(&m_lock);
    QList<qint64> ids;
    ids.reserve(msgs.size());
    for (const ZKMessage &m : std::as_const(msgs))
        ids.append(m.id);
    m_store->setRead(ids, read);
}

void ZKMessageManager::setRequestOrResultMsgStatus(ZKMessage msg, QString status)
{
    QMutexLocker lock(&m_lock);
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
