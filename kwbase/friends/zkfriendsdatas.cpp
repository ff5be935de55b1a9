/*
 * Keeps the records of friends and strangers, the account's own card, a token and a list of
 * picture addresses, with one mutex over all of it. Cards arrive through fileCard and fileOwnCard,
 * which store them and then emit signalUpdateCard; getters return copies, so nothing points into
 * the maps once the lock is gone. Map keys are escaped user names: rosterKey makes one from a
 * plain name, while getters such as getUserData take the key as it stands. The avatar helpers only
 * map addresses to other addresses or to picture files.
 */
#include "zkfriendsdatas.h"

#include <algorithm>

#include <QFileInfo>
#include <QMutexLocker>

#include "kwglobal.h"
#include "kwpicturefiles.h"
#include "kwpresence.h"
#include "lvconfig.h"
#include "zkmessagemanager.h"

namespace {
const int DefaultAvatarCount = 13;
const char *const DefaultSmall = ":/img/headphoto/1_22.png";
const char *const DefaultLarge = ":/img/headphoto/1_60.png";

// The pseudo group of the records of users outside the roster.
const QString StrangerGroup = QStringLiteral("stranger");

QString escaped(const QString &name) { return kw::replaceStr(name, ReplaceAt); }
QString escaped(const std::string &name) { return escaped(QString::fromStdString(name)); }

const QStringList &staffGroups()
{
    static const QStringList groups = {
        kw::codec("游戏运营部测试组"), kw::codec("游戏运营A组"), kw::codec("游戏运营B组"),
        kw::codec("游戏运营C组"), kw::codec("游戏运营D组"),
    };
    return groups;
}
} // namespace

zkFriendsDatas *zkFriendsDatas::datasInstance()
{
    // Initialized once even when threads race to the first call, and never deleted, so it still
    // exists for callers during shutdown.
    static zkFriendsDatas *instance = new zkFriendsDatas;
    return instance;
}

zkFriendsDatas::zkFriendsDatas() : QObject(nullptr) {}

// Folds the letter case, so "Alice" and "alice" give one key.
QString zkFriendsDatas::rosterKey(const QString &user)
{
    return escaped(user).toLower();
}

zkFriendsDatas::zkFriendsDatas(const zkFriendsDatas &other) : QObject(nullptr)
{
    QMutexLocker locker(&other.m_lock);
    m_selfCard = other.m_selfCard;
    m_roster = other.m_roster;
}

zkFriendsDatas &zkFriendsDatas::operator=(const zkFriendsDatas &other)
{
    if (this == &other)
        return *this;
    // Copied out first and stored afterwards, so the two locks are never held together; two
    // objects assigned to each other from two threads cannot deadlock.
    zkVCard card;
    QMap<QString, UserData> roster;
    {
        QMutexLocker locker(&other.m_lock);
        card = other.m_selfCard;
        roster = other.m_roster;
    }
    QMutexLocker locker(&m_lock);
    m_selfCard = card;
    m_roster = roster;
    return *this;
}

void zkFriendsDatas::insertOneUser(UserData user)
{
    // The name is expected in escaped form already; only its case is folded. Name and key stay
    // equal because changeGroup takes the key from the record.
    const QString key = QString::fromStdString(user.name).toLower();
    user.name = key.toStdString();
    QMutexLocker locker(&m_lock);
    m_roster.insert(key, user);
}

void zkFriendsDatas::insertStrangerUser(UserData user)
{
    user.status.clear();
    QMutexLocker locker(&m_lock);
    m_strangers.insert(QString::fromStdString(user.name), user);
}

void zkFriendsDatas::insertStrangerUser(zkVCard card)
{
    const QString key = escaped(card.username);
    UserData user;
    user.groups = QStringList{kw::codec("我的好友")};
    user.card = card;
    user.status.clear();
    user.name = key.toStdString();
    {
        QMutexLocker locker(&m_lock);
        m_strangers.insert(key, user);
    }
    // Emitted without the lock: receivers on the XMPP thread may read the store.
    emit signalUpdateCard(user.name);
}

// An unknown name yields a default record, recognized by its empty name; strangerRecord and
// newFriendRecord test for just that.
UserData zkFriendsDatas::getStrangerUserData(QString name)
{
    QMutexLocker locker(&m_lock);
    return m_strangers.value(name, UserData());
}

// Works on its arguments alone and takes no lock. A stored record keeps its card and groups;
// without one, a blank is made whose card carries the unescaped name.
UserData zkFriendsDatas::strangerRecord(const std::string &name, UserData stored)
{
    UserData record = std::move(stored);
    if (record.name.empty()) {
        record = UserData();
        record.name = name;
        record.card.username = kw::replaceStr(QString::fromStdString(name), RevertAt).toStdString();
    }
    record.status.clear();
    if (!record.groups.contains(StrangerGroup))
        record.groups.append(StrangerGroup);
    return record;
}

// Starts from the roster's record, else the stranger's, else a blank one. Nothing is stored here:
// *store tells the caller whether the result still has to be written, so `store` must not be null.
UserData zkFriendsDatas::newFriendRecord(const QString &user, UserData roster, UserData stranger, bool *store)
{
    const QString friends = kw::codec("我的好友");
    *store = true;
    if (!roster.name.empty()) {
        // Its data already there: kept, only given a group.
        *store = roster.groups.isEmpty();
        if (*store)
            roster.groups.append(friends);
        return roster;
    }
    UserData record = std::move(stranger);
    // Only a blank record is put in the friends group; one kept as a stranger brings its own
    // groups along.
    if (record.name.empty()) {
        record = UserData();
        record.name = user.toStdString();
        record.card.username = kw::replaceStr(user, RevertAt).toStdString();
        record.groups.append(friends);
    }
    record.status.clear();
    return record;
}

UserData zkFriendsDatas::updateUsercard(zkVCard card)
{
    const QString key = escaped(card.username);
    QMutexLocker locker(&m_lock);
    // An unknown user gets a new record without groups and with the status "Unavailable", so it
    // appears in no group's list or count until groups are set.
    UserData user = m_roster.value(key, UserData());
    if (user.name.empty())
        user.name = key.toStdString();
    user.card = card;
    m_roster.insert(key, user);
    return user;
}

bool zkFriendsDatas::updateUserDataStatus(std::string name, std::string status)
{
    const QString key = escaped(name);
    QMutexLocker locker(&m_lock);
    auto it = m_roster.find(key);
    // A status for someone outside the roster is dropped; no record is made for it.
    if (it == m_roster.end())
        return false;
    it->status = status;
    return true;
}

std::string zkFriendsDatas::getUserStatus(std::string name)
{
    QMutexLocker locker(&m_lock);
    auto it = m_roster.constFind(QString::fromStdString(name));
    // Unknown users read as offline, since isOfflineStatus knows this text.
    if (it == m_roster.constEnd())
        return "Unavailable";
    return it->status;
}

UserData zkFriendsDatas::getUserData(QString name)
{
    QMutexLocker locker(&m_lock);
    return m_roster.value(name, UserData());
}

QStringList zkFriendsDatas::getGroupOfOneUser(QString name)
{
    QMutexLocker locker(&m_lock);
    auto it = m_roster.constFind(name);
    return it == m_roster.constEnd() ? QStringList() : it->groups;
}

QList<UserData> zkFriendsDatas::getUsersOfGroup(QString group)
{
    QList<UserData> users;
    QMutexLocker locker(&m_lock);
    // as_const keeps the loop from detaching the shared map. Records come in key order, and one
    // that lists the group twice is added twice, just as countGroup counts it twice.
    for (const UserData &user : std::as_const(m_roster)) {
        for (const QString &g : user.groups) {
            if (g == group)
                users.append(user);
        }
    }
    return users;
}

QStringList zkFriendsDatas::getGroups()
{
    QStringList groups;
    {
        QMutexLocker locker(&m_lock);
        for (const UserData &user : std::as_const(m_roster))
            groups += user.groups;
    }
    groups.removeDuplicates();
    std::sort(groups.begin(), groups.end());
    return groups;
}

QStringList zkFriendsDatas::allUsers()
{
    QMutexLocker locker(&m_lock);
    return m_roster.keys();
}

void zkFriendsDatas::removeUser(QString name)
{
    QMutexLocker locker(&m_lock);
    m_roster.remove(name);
}

void zkFriendsDatas::changeGroup(QString newGroup, QString oldGroup, UserData &user)
{
    // Removes one occurrence at most, and nothing if the old group is absent; the new one is
    // appended either way. The caller's whole record then replaces the stored one, so it should be
    // a fresh copy.
    user.groups.removeOne(oldGroup);
    user.groups.append(newGroup);
    QMutexLocker locker(&m_lock);
    m_roster.insert(QString::fromStdString(user.name), user);
}

zkFriendsDatas::CardFiling zkFriendsDatas::fileCard(const QString &sender, zkVCard card)
{
    const QString key = rosterKey(sender);
    if (card.username.empty())
        card.username = kw::replaceStr(key, RevertAt).toStdString();
    CardFiling filed = FiledAsStranger;
    {
        QMutexLocker locker(&m_lock);
        auto it = m_roster.find(key);
        if (it != m_roster.end()) {
            // Only the card changes; the friend's groups and status stay.
            it->card = card;
            filed = FiledAsFriend;
        } else {
            UserData user;
            user.name = key.toStdString();
            user.groups = QStringList{kw::codec("我的好友")};
            user.card = card;
            user.status.clear();
            m_strangers.insert(key, user);
        }
    }
    emit signalUpdateCard(key.toStdString());
    return filed;
}

void zkFriendsDatas::fileOwnCard(const QString &self, zkVCard card)
{
    const QString key = rosterKey(self);
    if (card.username.empty())
        card.username = kw::replaceStr(key, RevertAt).toStdString();
    {
        QMutexLocker locker(&m_lock);
        // Card and flag change under one lock, so whoever sees the flag set here can already read
        // this card.
        m_selfCard = card;
        m_selfCardKnown = true;
        auto it = m_roster.find(key);
        if (it != m_roster.end())
            it->card = card;
    }
    emit signalUpdateCard(key.toStdString());
}

// Counts memberships rather than people. With three friends once each in the group, one of them
// "Unavailable", total becomes 3 and online 2; if exceptKey names one of the online ones, the
// result is 2 and 1.
void zkFriendsDatas::countGroup(const QString &group, const QString &exceptKey, int &online, int &total)
{
    online = 0;
    total = 0;
    QMutexLocker locker(&m_lock);
    for (auto it = m_roster.cbegin(); it != m_roster.cend(); ++it) {
        if (it.key() == exceptKey)
            continue;
        const int n = int(it->groups.count(group));
        total += n;
        if (n && !kw::isOfflineStatus(it->status))
            online += n;
    }
}

bool zkFriendsDatas::groupHasAnyOf(const QString &group, const QStringList &users)
{
    QMutexLocker locker(&m_lock);
    for (const QString &user : users) {
        auto it = m_roster.constFind(rosterKey(user));
        if (it != m_roster.constEnd() && it->groups.contains(group))
            return true;
    }
    return false;
}

void zkFriendsDatas::clear()
{
    QMutexLocker locker(&m_lock);
    m_roster.clear();
    m_remoteHps.clear();
}

void zkFriendsDatas::setSelfcard(zkVCard card)
{
    QMutexLocker locker(&m_lock);
    // Unlike fileOwnCard, this leaves the known flag and the roster alone and emits nothing.
    m_selfCard = card;
}

bool zkFriendsDatas::selfCardKnown()
{
    QMutexLocker locker(&m_lock);
    return m_selfCardKnown;
}

void zkFriendsDatas::setSelfCardKnown(bool known)
{
    QMutexLocker locker(&m_lock);
    m_selfCardKnown = known;
}

zkVCard zkFriendsDatas::getSelfCard()
{
    QMutexLocker locker(&m_lock);
    return m_selfCard;
}

// Decided by the account's own roster record: membership in one of the staff groups suffices, and
// without a record the answer is no.
bool zkFriendsDatas::isCustomerLogined()
{
    QMutexLocker locker(&m_lock);
    const QString key = escaped(m_selfCard.username);
    auto it = m_roster.constFind(key);
    if (it == m_roster.constEnd())
        return false;
    for (const QString &group : staffGroups()) {
        if (it->groups.contains(group))
            return true;
    }
    return false;
}

void zkFriendsDatas::saveToken(QString token)
{
    QMutexLocker locker(&m_lock);
    m_token = token;
}

QString zkFriendsDatas::getToken()
{
    QMutexLocker locker(&m_lock);
    return m_token;
}

QStringList zkFriendsDatas::defaultAvatarList()
{
    const QString base = lv::staticBase();
    QStringList list;
    for (int n = 1; n <= DefaultAvatarCount; ++n)
        list << base + QStringLiteral("avatar/default/%1_60.png").arg(n);
    return list;
}

bool zkFriendsDatas::isPhotoOf(const std::string &avatar, const QString &url)
{
    const QString address = QString::fromStdString(avatar);
    // The empty test comes first, or a user without a photo would match an empty url.
    return !address.isEmpty() && (address == url || smallAvatar(address) == url);
}

// Swaps the size suffix: "a/b/7_60.png" splits into folder "a/b/", name "7" and extension "png",
// and comes out as "a/b/7_22.png".
QString zkFriendsDatas::smallAvatar(const QString &avatar)
{
    const int slash = avatar.lastIndexOf(QLatin1Char('/'));
    const QString folder = avatar.left(slash + 1);
    QString name = avatar.mid(slash + 1);
    const int underscore = name.lastIndexOf(QLatin1Char('_'));
    if (underscore >= 0)
        name = name.left(underscore);
    const QString ext = avatar.mid(avatar.lastIndexOf(QLatin1Char('.')) + 1);
    return folder + name + QStringLiteral("_22.") + ext;
}

QString zkFriendsDatas::serverAvatar(const QString &avatar)
{
    const QString base = lv::setting(QLatin1String(lv::keys::StaticBase));
    QString relative = avatar;
    if (!base.isEmpty())
        relative.remove(base, Qt::CaseSensitive);
    return relative;
}

void zkFriendsDatas::localHpPath(QString avatar, QString &small, QString &large)
{
    if (avatar.isEmpty()) {
        small = QLatin1String(DefaultSmall);
        large = QLatin1String(DefaultLarge);
        return;
    }
    QString name = avatar.mid(avatar.lastIndexOf(QLatin1Char('/')) + 1);
    const int underscore = name.lastIndexOf(QLatin1Char('_'));
    // For "5_60.png" the underscore is at 1 and the base is "5"; a name without one is used whole.
    const QString base = underscore < 0 ? name : name.left(underscore);

    // The default avatars map to resources inside the program, so their paths skip the file check
    // below.
    if (defaultAvatarList().contains(avatar)) {
        small = QStringLiteral(":/img/headphoto/") + base + QStringLiteral("_22.png");
        large = QStringLiteral(":/img/headphoto/") + base + QStringLiteral("_60.png");
        return;
    }
    // The same address-to-file mapping as the downloader, so readers find what it saved.
    small = kw::localHeadPhotoVariant(avatar, 22);
    large = kw::localHeadPhotoVariant(avatar, 60);
    // Each size falls back by itself, so the small picture can be the photo while the large is
    // still the default.
    if (!QFileInfo::exists(small))
        small = QLatin1String(DefaultSmall);
    if (!QFileInfo::exists(large))
        large = QLatin1String(DefaultLarge);
}

void zkFriendsDatas::setImgFile(QString address)
{
    QMutexLocker locker(&m_lock);
    // One entry per address, so the single removeOne in removeLoadedImgfile clears it completely.
    if (!m_remoteHps.contains(address))
        m_remoteHps.append(address);
}

QStringList zkFriendsDatas::remoteHps()
{
    QMutexLocker locker(&m_lock);
    return m_remoteHps;
}

void zkFriendsDatas::removeLoadedImgfile(QString address)
{
    QMutexLocker locker(&m_lock);
    m_remoteHps.removeOne(address);
}
