// The friend and card store: keys, groups, strangers, head-photo paths.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "lvconfig.h"
#include "kwpicturefiles.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"

namespace {
// The card is left at its default, so a test that needs one sets it on the returned record.
UserData user(const char *name, QStringList groups = {})
{
    UserData u;
    u.name = name;
    u.groups = groups;
    return u;
}

zkVCard card(const char *username, const char *nick = "")
{
    zkVCard c;
    c.username = username;
    c.nick_name = nick;
    return c;
}
} // namespace

// The tests share one store, the process-wide singleton. Its strangers, own card, token and "card
// known" flag carry over from test to test, so a test that depends on one of these sets it first
// or uses a name no other test files.
class TestZKFriendsDatas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rosterKeysAreLowerCasedOnInsertOnly();
    void cardOfUnknownUserCreatesRosterRecord();
    void statusOnlyForRosterUsers();
    void groupsAreDistinctAndSorted_data();
    void groupsAreDistinctAndSorted();
    void usersOfGroupInKeyOrder();
    void clearKeepsStrangersOwnCardAndToken();
    void strangerCardIsAnnounced();
    void changeGroupMovesOrAppends_data();
    void changeGroupMovesOrAppends();
    void headPhotoListHasNoDuplicates();
    void localHeadPhotoPaths_data();
    void localHeadPhotoPaths();
    void defaultAvatarsJoinTheStaticBaseOnce_data();
    void defaultAvatarsJoinTheStaticBaseOnce();
    void staffDependsOnOwnRosterEntry_data();
    void staffDependsOnOwnRosterEntry();
    void ownCardKeepsToken();
    void rosterKeyIsOneFormOfEveryName_data();
    void rosterKeyIsOneFormOfEveryName();
    void cardsAreFiledByTheAnsweringAccount_data();
    void cardsAreFiledByTheAnsweringAccount();
    void ownCardIsNeverAStranger();
    void groupCountsInPlace();
    void serverAvatarIsRelativeToStaticServer_data();
    void serverAvatarIsRelativeToStaticServer();
    void copyTakesOwnCardAndRosterOnly();

private:
    // Holds the data, configuration and platform.ini of the run, and is removed together with the
    // test object.
    QTemporaryDir m_home;
    zkFriendsDatas *m_datas = nullptr;
};

// The environment has to point into m_home before datasInstance() creates the store, or it could
// pick up the settings of whoever runs the test.
void TestZKFriendsDatas::initTestCase()
{
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("LORVANET_PLATFORM_INI", m_home.filePath(QStringLiteral("platform.ini")).toUtf8());
    QSettings ini(m_home.filePath(QStringLiteral("platform.ini")), QSettings::IniFormat);
    ini.setValue(QLatin1String(lv::keys::StaticBase), QStringLiteral("http://static.example"));
    // Writes the static base to disk now; QSettings would otherwise hold it back until later, and
    // other QSettings objects read the file.
    ini.sync();
    m_datas = zkFriendsDatas::datasInstance();
}

// Empties the roster before each test and each data row. Strangers are not touched here.
void TestZKFriendsDatas::init()
{
    m_datas->clear();
    for (const QString &name : m_datas->allUsers())
        m_datas->removeUser(name);
}

// Insertion lower-cases both the key and the record's own name, but the lookup takes its argument
// literally. "Alice" is therefore filed as "alice" and asking for "Alice" misses, so callers have
// to convert a name with rosterKey() first.
void TestZKFriendsDatas::rosterKeysAreLowerCasedOnInsertOnly()
{
    m_datas->insertOneUser(user("Alice", {QStringLiteral("我的好友")}));
    QCOMPARE(m_datas->allUsers(), QStringList{QStringLiteral("alice")});
    QCOMPARE(m_datas->getUserData(QStringLiteral("alice")).name, std::string("alice"));
    const UserData missing = m_datas->getUserData(QStringLiteral("Alice"));
    // A miss is not an error: it yields a record with an empty name and the status "Unavailable".
    // The empty name is how callers tell it from a real user.
    QVERIFY(missing.name.empty());
    QCOMPARE(missing.status, std::string("Unavailable"));
}

// The key is lower-cased and has "@" written as "kwzaldia". Applying it to a key changes nothing,
// as the "already escaped" row shows, so code may call it without knowing which form it holds.
void TestZKFriendsDatas::rosterKeyIsOneFormOfEveryName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << "alice" << "alice";
    QTest::newRow("letter case") << "Alice" << "alice";
    QTest::newRow("at sign") << "Bob@Example.com" << "bobkwzaldiaexample.com";
    QTest::newRow("already escaped") << "bobkwzaldiaexample.com" << "bobkwzaldiaexample.com";
    QTest::newRow("Chinese") << "玩家" << "玩家";
}

void TestZKFriendsDatas::rosterKeyIsOneFormOfEveryName()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(zkFriendsDatas::rosterKey(name), key);
}

// The sender decides where a card is filed; the user name inside the card is only stored. "pal"
// claiming "buddy" changes the record of "pal", whose card then reads "buddy".
void TestZKFriendsDatas::cardsAreFiledByTheAnsweringAccount_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("claimed");  // the card's username
    QTest::addColumn<bool>("asFriend");
    QTest::addColumn<QString>("filedUsername");
    QTest::newRow("friend's own card") << "pal" << "pal" << true << "pal";
    QTest::newRow("friend claiming another friend") << "pal" << "buddy" << true << "buddy";
    QTest::newRow("friend answering in other case") << "PAL" << "" << true << "pal";
    QTest::newRow("stranger claiming a friend") << "drifter" << "buddy" << false << "buddy";
    QTest::newRow("stranger without user name") << "someonekwzaldiax.org" << "" << false << "someone@x.org";
}

// Files one answered card with two friends on the roster, "buddy" as the possible victim of a
// false claim and "pal" as the sender in some rows, then checks the sender's record and that of
// "buddy".
void TestZKFriendsDatas::cardsAreFiledByTheAnsweringAccount()
{
    QFETCH(QString, sender);
    QFETCH(QString, claimed);
    QFETCH(bool, asFriend);
    QFETCH(QString, filedUsername);
    UserData buddy = user("buddy", {QStringLiteral("g")});
    buddy.card = card("buddy", "好友");
    buddy.status = "忙碌";
    m_datas->insertOneUser(buddy);
    UserData pal = user("pal", {QStringLiteral("g")});
    pal.status = "游戏中";
    m_datas->insertOneUser(pal);
    QList<std::string> announced;
    // Signal and receiver live in the same thread, so the lambda runs inside fileCard() and the
    // list is complete when it returns. The lambda refers to a local list while the store lives
    // on, hence the disconnect before the checks, which may leave the function early.
    auto c = connect(m_datas, &zkFriendsDatas::signalUpdateCard, this, [&](std::string name) { announced << name; });
    zkVCard answer = card(claimed.toUtf8().constData(), "新");
    const auto filed = m_datas->fileCard(sender, answer);
    disconnect(c);

    const QString key = zkFriendsDatas::rosterKey(sender);
    // Exactly one announcement, under the sender's key and never under the claimed name, so that
    // listeners reload the record that really changed.
    QCOMPARE(announced, QList<std::string>{key.toStdString()});
    QCOMPARE(filed == zkFriendsDatas::FiledAsFriend, asFriend);
    // Friends and strangers are kept in separate maps with separate lookups, and a card must land
    // in the one that matches the returned value.
    const UserData got = asFriend ? m_datas->getUserData(key) : m_datas->getStrangerUserData(key);
    QCOMPARE(QString::fromStdString(got.name), key);
    QCOMPARE(got.card.nick_name, std::string("新"));
    QCOMPARE(QString::fromStdString(got.card.username), filedUsername);
    if (asFriend) {
        QCOMPARE(got.groups, QStringList{QStringLiteral("g")}); // groups and presence stay
        QCOMPARE(got.status, std::string("游戏中"));
    } else {
        QVERIFY(!m_datas->allUsers().contains(key));
    }
    // Whatever it claims, nobody else's card changes.
    QCOMPARE(m_datas->getUserData(QStringLiteral("buddy")).card.nick_name, std::string("好友"));
    // The claim must not open a stranger record for "buddy" either. This relies on no other test
    // filing a stranger of that name.
    QVERIFY(m_datas->getStrangerUserData(QStringLiteral("buddy")).name.empty());
}

// The account's own card goes to the own-card slot and, if the account is listed in its own
// roster, to that entry as well. It never creates a roster or stranger record.
void TestZKFriendsDatas::ownCardIsNeverAStranger()
{
    QList<std::string> announced;
    auto c = connect(m_datas, &zkFriendsDatas::signalUpdateCard, this, [&](std::string name) { announced << name; });
    zkVCard own = card("", "自己");
    own.token = "server-token";
    // The flag is shared state that may already be true, so it is lowered first; otherwise the
    // check below would prove nothing about fileOwnCard().
    m_datas->setSelfCardKnown(false);
    m_datas->fileOwnCard(QStringLiteral("Selfie"), own);
    QCOMPARE(m_datas->getSelfCard().nick_name, std::string("自己"));
    // The card came without a user name, so it takes the account name, lower-cased from "Selfie".
    QCOMPARE(m_datas->getSelfCard().username, std::string("selfie"));
    QCOMPARE(m_datas->getSelfCard().token, std::string("server-token"));
    QVERIFY(m_datas->selfCardKnown());
    QVERIFY(m_datas->getStrangerUserData(QStringLiteral("selfie")).name.empty());
    QVERIFY(m_datas->allUsers().isEmpty()); // not added to the roster either

    // Listed in its own roster: that entry gets the card too.
    m_datas->insertOneUser(user("selfie", {QStringLiteral("游戏运营A组")}));
    m_datas->fileOwnCard(QStringLiteral("selfie"), card("selfie", "再来"));
    disconnect(c);
    QCOMPARE(m_datas->getUserData(QStringLiteral("selfie")).card.nick_name, std::string("再来"));
    // One announcement per call: the second call updates both the own card and the roster entry,
    // yet is announced once.
    QCOMPARE(announced, (QList<std::string>{"selfie", "selfie"}));
}

// Counting goes by group listings, not by users. For "g" the total is a 1 + b 2 + c 1 = 4, and
// online is a 1 + b 2 = 3, since an empty status counts as online and "隐身" (invisible) does not.
void TestZKFriendsDatas::groupCountsInPlace()
{
    const QString g = QStringLiteral("g");
    UserData a = user("a", {g});
    a.status = "我在线上";
    UserData b = user("b", {g, g}); // listed twice, counted twice
    b.status = "";
    UserData c = user("c", {g});
    c.status = "隐身";
    UserData d = user("d", {QStringLiteral("h")});
    d.status = "忙碌";
    // The account itself is left out through the second argument of countGroup(); counted in, it
    // would make the numbers 4 online of 5.
    UserData me = user("me", {g});
    me.status = "我在线上";
    for (const UserData &u : {a, b, c, d, me})
        m_datas->insertOneUser(u);
    int online = -1, total = -1;
    m_datas->countGroup(g, QStringLiteral("me"), online, total);
    QCOMPARE(online, 3);
    QCOMPARE(total, 4);
    // An unknown group has to write zeros to both outputs; they still hold 3 and 4 from the call
    // above.
    m_datas->countGroup(QStringLiteral("none"), QString(), online, total);
    QCOMPARE(online, 0);
    QCOMPARE(total, 0);

    // The names asked for are matched without regard to case: "C" finds "c". "d" below is on the
    // roster but in another group, so it does not count for "g".
    QVERIFY(m_datas->groupHasAnyOf(g, {QStringLiteral("x"), QStringLiteral("C")}));
    QVERIFY(!m_datas->groupHasAnyOf(g, {QStringLiteral("d"), QStringLiteral("addinfo")}));
}

// Only the configured static base is cut off, and the slash that starts the path stays. Addresses
// on another host, relative paths and the empty string go through unchanged.
void TestZKFriendsDatas::serverAvatarIsRelativeToStaticServer_data()
{
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("sent");
    QTest::newRow("on the static server") << "http://static.example/avatar/u/me_60.png" << "/avatar/u/me_60.png";
    QTest::newRow("elsewhere") << "http://other.example/avatar/me_60.png" << "http://other.example/avatar/me_60.png";
    QTest::newRow("already relative") << "/avatar/me_60.png" << "/avatar/me_60.png";
    QTest::newRow("empty") << "" << "";
}

void TestZKFriendsDatas::serverAvatarIsRelativeToStaticServer()
{
    QFETCH(QString, avatar);
    QFETCH(QString, sent);
    QCOMPARE(zkFriendsDatas::serverAvatar(avatar), sent);
}

void TestZKFriendsDatas::cardOfUnknownUserCreatesRosterRecord()
{
    const UserData made = m_datas->updateUsercard(card("x@y.com", "叉"));
    QCOMPARE(made.name, std::string("xkwzaldiay.com"));
    QCOMPARE(made.status, std::string("Unavailable"));
    QVERIFY(made.groups.isEmpty());
    QCOMPARE(m_datas->getUserData(QStringLiteral("xkwzaldiay.com")).card.nick_name, std::string("叉"));
}

// Presence for someone not on the roster is refused with false and leaves no record behind, so it
// cannot bring in users that were never listed.
void TestZKFriendsDatas::statusOnlyForRosterUsers()
{
    QVERIFY(!m_datas->updateUserDataStatus("ghost", "忙碌"));
    QVERIFY(m_datas->allUsers().isEmpty());
    QCOMPARE(m_datas->getUserStatus("ghost"), std::string("Unavailable"));
    m_datas->insertOneUser(user("bob"));
    QVERIFY(m_datas->updateUserDataStatus("bob", "忙碌"));
    QCOMPARE(m_datas->getUserStatus("bob"), std::string("忙碌"));
}

void TestZKFriendsDatas::groupsAreDistinctAndSorted_data()
{
    QTest::addColumn<QList<QStringList>>("groupsPerUser");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty roster") << QList<QStringList>{} << QStringList{};
    QTest::newRow("b, a, b") << QList<QStringList>{{"b"}, {"a"}, {"b"}} << QStringList{"a", "b"};
    // Names sort by UTF-16 code unit, not by a locale: "L" is U+004C, "动" U+52A8 and "同" U+540C,
    // which gives the same order on every machine.
    QTest::newRow("code-unit order") << QList<QStringList>{{"同事"}, {"动物园"}, {"LORVA_NORMAL_SERVICE"}}
                                     << QStringList{"LORVA_NORMAL_SERVICE", "动物园", "同事"};
}

void TestZKFriendsDatas::groupsAreDistinctAndSorted()
{
    QFETCH(QList<QStringList>, groupsPerUser);
    QFETCH(QStringList, expected);
    // Numbers the users u0, u1, u2 so that each row entry gets a key of its own and does not
    // overwrite the one before.
    int n = 0;
    for (const QStringList &groups : groupsPerUser)
        m_datas->insertOneUser(user(QByteArray("u" + QByteArray::number(n++)).constData(), groups));
    QCOMPARE(m_datas->getGroups(), expected);
}

// The result follows the roster's key order, not the order of insertion, and a user listed twice
// in the group appears twice. This agrees with countGroup(), which counts listings too.
void TestZKFriendsDatas::usersOfGroupInKeyOrder()
{
    m_datas->insertOneUser(user("zed", {"g"}));
    m_datas->insertOneUser(user("amy", {"g", "g"}));
    m_datas->insertOneUser(user("kim", {"h"}));
    QStringList names;
    for (const UserData &u : m_datas->getUsersOfGroup(QStringLiteral("g")))
        names << QString::fromStdString(u.name);
    QCOMPARE(names, (QStringList{"amy", "amy", "zed"}));
}

// clear() drops what belongs to the roster, that is the users and the head-photo list. Strangers,
// the own card and the token stay.
void TestZKFriendsDatas::clearKeepsStrangersOwnCardAndToken()
{
    m_datas->insertStrangerUser(user("passer"));
    m_datas->setSelfcard(card("me", "我"));
    m_datas->saveToken(QStringLiteral("t1"));
    m_datas->insertOneUser(user("bob"));
    m_datas->setImgFile(QStringLiteral("http://a/b_60.png"));
    m_datas->clear();
    QVERIFY(m_datas->allUsers().isEmpty());
    QVERIFY(m_datas->remoteHps().isEmpty());
    QCOMPARE(m_datas->getStrangerUserData(QStringLiteral("passer")).name, std::string("passer"));
    // A stranger reads back with an empty status, unlike a missing roster user, who reads as
    // "Unavailable".
    QCOMPARE(m_datas->getStrangerUserData(QStringLiteral("passer")).status, std::string());
    QCOMPARE(m_datas->getSelfCard().nick_name, std::string("我"));
    QCOMPARE(m_datas->getToken(), QStringLiteral("t1"));
}

// A stranger inserted by card alone gets its name from the card with only "@" escaped. The letter
// case stays, so the lookup needs "CarolkwzaldiaHome" exactly, whereas fileCard() files strangers
// under the lower-cased roster key.
void TestZKFriendsDatas::strangerCardIsAnnounced()
{
    QList<std::string> announced;
    auto c = connect(m_datas, &zkFriendsDatas::signalUpdateCard, this,
                     [&](std::string name) { announced << name; });
    m_datas->insertStrangerUser(card("Carol@Home", "卡"));
    disconnect(c);
    QCOMPARE(announced, QList<std::string>{"CarolkwzaldiaHome"}); // escaped, not lower-cased
    const UserData stranger = m_datas->getStrangerUserData(QStringLiteral("CarolkwzaldiaHome"));
    QCOMPARE(stranger.groups, QStringList{QStringLiteral("我的好友")});
    QCOMPARE(stranger.card.nick_name, std::string("卡"));
}

// One occurrence of the old group is removed and the new group goes to the end: {a, old, old}
// becomes {a, old, new}. If the old group is not listed, the new one is simply appended.
void TestZKFriendsDatas::changeGroupMovesOrAppends_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("listed old group") << QStringList{"a", "old", "old"} << QStringList{"a", "old", "new"};
    QTest::newRow("old group absent") << QStringList{"a"} << QStringList{"a", "new"};
}

void TestZKFriendsDatas::changeGroupMovesOrAppends()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    UserData u = user("dan", before);
    // The record is changed in place and also stored. "dan" was not on the roster before, yet the
    // lookup afterwards finds the groups.
    m_datas->changeGroup(QStringLiteral("new"), QStringLiteral("old"), u);
    QCOMPARE(u.groups, after);
    QCOMPARE(m_datas->getGroupOfOneUser(QStringLiteral("dan")), after);
}

// Adding a known address again neither repeats it nor moves it, so the first insertion decides the
// order. Removing an address that is not listed does nothing.
void TestZKFriendsDatas::headPhotoListHasNoDuplicates()
{
    m_datas->setImgFile(QStringLiteral("http://a/1.png"));
    m_datas->setImgFile(QStringLiteral("http://a/2.png"));
    m_datas->setImgFile(QStringLiteral("http://a/1.png"));
    QCOMPARE(m_datas->remoteHps(), (QStringList{"http://a/1.png", "http://a/2.png"}));
    m_datas->removeLoadedImgfile(QStringLiteral("http://a/9.png"));
    m_datas->removeLoadedImgfile(QStringLiteral("http://a/1.png"));
    QCOMPARE(m_datas->remoteHps(), QStringList{"http://a/2.png"});
}

// A path to a downloaded file is returned only when the files are there. Otherwise the answer is a
// picture built into the program: the one whose number the default avatar names, or number 1.
void TestZKFriendsDatas::localHeadPhotoPaths_data()
{
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<bool>("filesExist");
    QTest::addColumn<QString>("small");
    QTest::addColumn<QString>("large");
    QTest::newRow("empty") << "" << false << ":/img/headphoto/1_22.png" << ":/img/headphoto/1_60.png";
    QTest::newRow("third default") << "http://static.example/avatar/default/3_60.png" << false
                                   << ":/img/headphoto/3_22.png" << ":/img/headphoto/3_60.png";
    // Where the downloader saves the two variants of that avatar.
    QTest::newRow("downloaded") << "http://img.example/u/abc_60.png?v=2" << true
                                << kw::localHeadPhotoFile(QStringLiteral("http://img.example/u/abc_22.png"))
                                << kw::localHeadPhotoFile(QStringLiteral("http://img.example/u/abc_60.png?v=2"));
    QTest::newRow("not downloaded") << "http://img.example/u/abc_60.png?v=2" << false
                                    << ":/img/headphoto/1_22.png" << ":/img/headphoto/1_60.png";
}

void TestZKFriendsDatas::localHeadPhotoPaths()
{
    QFETCH(QString, avatar);
    QFETCH(bool, filesExist);
    QFETCH(QString, small);
    QFETCH(QString, large);
    // These names are built without the "?v=2" that the avatar carries, so the "downloaded" row
    // holds only if the query has no part in the local file name.
    const QStringList saved = {kw::localHeadPhotoFile(QStringLiteral("http://img.example/u/abc_22.png")),
                               kw::localHeadPhotoFile(QStringLiteral("http://img.example/u/abc_60.png"))};
    for (const QString &name : saved) {
        QFile file(name);
        if (filesExist) {
            // An empty file is enough, as only its existence matters. The open also fails if the
            // target directory does not exist.
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            // Files left by the "downloaded" row would make the later row find them, so each row
            // sets the disk up for itself.
            file.remove();
        }
    }
    QString gotSmall, gotLarge;
    m_datas->localHpPath(avatar, gotSmall, gotLarge);
    QCOMPARE(gotSmall, small);
    QCOMPARE(gotLarge, large);
}

// However platform.ini writes the static base, one slash joins it to the
// avatar's path, as the settings window's save does.
void TestZKFriendsDatas::defaultAvatarsJoinTheStaticBaseOnce_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("no slash") << "http://s.example";
    QTest::newRow("one slash") << "http://s.example/";
    QTest::newRow("two slashes") << "http://s.example//";
}

void TestZKFriendsDatas::defaultAvatarsJoinTheStaticBaseOnce()
{
    QFETCH(QString, base);
    const QString ini = qEnvironmentVariable("LORVANET_PLATFORM_INI");
    // The temporary QSettings is destroyed at the end of the statement and so writes the value out
    // before defaultAvatarList() runs.
    QSettings(ini, QSettings::IniFormat).setValue(QLatin1String(lv::keys::StaticBase), base);
    const QStringList list = m_datas->defaultAvatarList();
    // The old base is put back before the first check: a failing QCOMPARE leaves the function at
    // once, and the following tests would then run with the wrong base.
    QSettings(ini, QSettings::IniFormat).setValue(QLatin1String(lv::keys::StaticBase), QStringLiteral("http://static.example"));
    QCOMPARE(list.size(), 13);
    QCOMPARE(list.first(), QStringLiteral("http://s.example/avatar/default/1_60.png"));
    QCOMPARE(list.last(), QStringLiteral("http://s.example/avatar/default/13_60.png"));
    // The base was written without a slash and is returned with one, which is why a path can be
    // appended to it directly.
    QCOMPARE(lv::staticBase(), QStringLiteral("http://static.example/"));
    QString small, large;
    m_datas->localHpPath(QStringLiteral("http://static.example/avatar/default/7_60.png"), small, large);
    QCOMPARE(large, QStringLiteral(":/img/headphoto/7_60.png"));
}

// Being staff depends on the groups of the account's own roster entry, compared by full name:
// "游戏运营D组" counts, "游戏运营E组" does not, although they differ in one letter.
void TestZKFriendsDatas::staffDependsOnOwnRosterEntry_data()
{
    QTest::addColumn<QStringList>("ownGroups"); // empty: the account is not in its roster
    QTest::addColumn<bool>("staff");
    QTest::newRow("not in own roster") << QStringList{} << false;
    QTest::newRow("ordinary groups") << QStringList{"我的好友"} << false;
    QTest::newRow("test group") << QStringList{"我的好友", "游戏运营部测试组"} << true;
    QTest::newRow("group D") << QStringList{"游戏运营D组"} << true;
    QTest::newRow("similar name") << QStringList{"游戏运营E组"} << false;
}

void TestZKFriendsDatas::staffDependsOnOwnRosterEntry()
{
    QFETCH(QStringList, ownGroups);
    QFETCH(bool, staff);
    m_datas->setSelfcard(card("me@corp"));
    // The own card says "me@corp" while the roster key is "mekwzaldiacorp", so the check has to
    // convert the name before it looks. An empty list inserts nothing and stands for an account
    // missing from its roster.
    if (!ownGroups.isEmpty())
        m_datas->insertOneUser(user("mekwzaldiacorp", ownGroups));
    QCOMPARE(m_datas->isCustomerLogined(), staff);
}

// The server's token field stays in the own card, so a card stored from it
// does not wipe it; whether the card is known is not changed by the window
// that sets it.
void TestZKFriendsDatas::ownCardKeepsToken()
{
    zkVCard own = card("me", "我");
    own.token = "server-token";
    // Lowered first so that the last check shows setSelfcard() leaving it alone; fileOwnCard() is
    // the call that raises it.
    m_datas->setSelfCardKnown(false);
    m_datas->setSelfcard(own);
    QCOMPARE(m_datas->getSelfCard().token, std::string("server-token"));
    QCOMPARE(m_datas->getSelfCard().nick_name, std::string("我"));
    QVERIFY(!m_datas->selfCardKnown());
}

// A copy carries the roster and the own card. Strangers and the saved token stay with the
// original, so code working on a copy must not expect them.
void TestZKFriendsDatas::copyTakesOwnCardAndRosterOnly()
{
    m_datas->insertOneUser(user("bob"));
    m_datas->insertStrangerUser(user("walker"));
    m_datas->saveToken(QStringLiteral("tok"));
    m_datas->setSelfcard(card("me", "我"));
    zkFriendsDatas copy(*m_datas);
    QCOMPARE(copy.allUsers(), QStringList{QStringLiteral("bob")});
    QCOMPARE(copy.getSelfCard().nick_name, std::string("我"));
    QVERIFY(copy.getStrangerUserData(QStringLiteral("walker")).name.empty());
    QVERIFY(copy.getToken().isEmpty());
}

QTEST_GUILESS_MAIN(TestZKFriendsDatas)
#include "tst_zkfriendsdatas.moc"
