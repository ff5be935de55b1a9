// The settings window's save against the local Prosody and its module: a
// default photo goes to the server relative to the static-file server, once,
// and stays a full address in memory once the server took it; birthday (in
// two time zones, one that skips midnight) and region go through the
// server's stored card and back; values the window could not show are kept;
// Cancel and a later arrival of the own card store nothing; a hot key typed
// and cancelled is gone at the next opening; a taken nickname, also one
// still being checked, keeps the window and its edits; Apply offline saves
// the hot keys, sounds and start options, says that the profile was not
// saved and stores no card; the start options belong to the logged-in
// account.
#include <ctime>

#include <QTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>

#include "lvconfig.h"
#include "qxtglobalshortcut.h"
#include "xmpptesthelpers.h"
#include "zkfriendsframe.h"
#include "zkhotkeys.h"
#include "zkprofilerules.h"
#include "settingcontrol.h"
#include "zksettingframe.h"
#include "zkuimanager.h"

namespace {

const QString Password = QStringLiteral("secret");
// Deliberately not the local platform's default: the address must come
// from platform.ini on both sides.
const QString StaticBase = QStringLiteral("http://static.lorvanet.test/");
const QString Offline = QString::fromUtf8("未连接到服务器,个人资料没有保存,请稍后再试.");
const QString NickTaken = QString::fromUtf8("昵称被占用");

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

void setZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    ::tzset();
}

} // namespace

class TestSettingSaving : public QObject
{
    Q_OBJECT

private:
    ProsodyFixture m_server;
    XmppTestEnvironment m_env;
    std::unique_ptr<ZKSettingFrame> m_frame;
    QByteArray m_zone;
    QStringList m_messages;

    template <class T>
    T *w(const char *name) const
    {
        return settingControl<T>(m_frame.get(), name);
    }

    QString stored(const char *field) const { return m_server.storedCardField("alice", QLatin1String(field)); }

    // As a user picks an entry: the box reports it as chosen.
    void pick(const char *box, const QString &text)
    {
        auto *combo = w<QComboBox>(box);
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(QStringLiteral("%1 lacks %2").arg(QLatin1String(box), text)));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    QString settingsFile(const char *name) const
    {
        return ZKMessageManager::mmInstance()->settingsDir(QStringLiteral("alice")) + QLatin1String(name);
    }

    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Everything sent before has reached the server: a card request sent
    // now is answered after any store sent earlier on the connection.
    void serverCaughtUp()
    {
        int arrived = 0;
        QMetaObject::Connection seen = connect(
            zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this,
            [&arrived](std::string user) { arrived += user == "alice"; }, Qt::QueuedConnection);
        ZKXmppThread::xmppInstance()->fetchCard("alice");
        QTRY_VERIFY_WITH_TIMEOUT(arrived > 0, ServerWaitMs);
        disconnect(seen);
    }

    void connectAlice()
    {
        XmppRecorder *rec = new XmppRecorder;
        rec->setParent(m_frame.get());
        startConnection(*rec, QStringLiteral("alice"), Password);
        QTRY_COMPARE_WITH_TIMEOUT(rec->cardsFinished, 1, ServerWaitMs);
    }

    // Cancel fetches the own card; returns once its answer was handled.
    void cancelAndWait()
    {
        m_frame->on_pbCancel_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->cardRequest().isEmpty(), ServerWaitMs);
    }

    void seedCard(const QList<QPair<QString, QString>> &extra)
    {
        QList<QPair<QString, QString>> fields = {{"uid", "1001"}, {"username", "alice"}, {"nick_name", u("小爱")}};
        fields += extra;
        m_server.setCard(QStringLiteral("alice"), fields);
    }

private slots:
    void initTestCase()
    {
        m_zone = qgetenv("TZ");
        m_server.addAccount(QStringLiteral("alice"), Password);
        // Holds the nickname "阿宝".
        m_server.addAccount(QStringLiteral("bob"), Password);
        m_server.setCard(QStringLiteral("bob"), cardFields(QStringLiteral("bob"), u("阿宝")));
        seedCard({{"avatar", "avatar/default/3_60.png"}, {"country", u("中国")}, {"province", u("北京")},
                  {"city", u("海淀区")}});
        m_server.setStaticBase(StaticBase);
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_env.apply(m_server));
        QCOMPARE(lv::staticBase(), StaticBase);
        ZKUIManager::instance();
        ZKSettingFrame::setMessageBoxForTesting([this](const QString &, const QString &text) { m_messages << text; });
        m_frame.reset(new ZKSettingFrame());
        connectAlice();
        // The server hands out the card with the full address.
        QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().avatar,
                 (StaticBase + "avatar/default/3_60.png").toStdString());
    }

    void cleanupTestCase()
    {
        setZone(m_zone);
        m_frame.reset();
        ZKSettingFrame::setMessageBoxForTesting(nullptr);
        ZKXmppThread::clearInstance();
    }

    void init()
    {
        // What earlier cases saved has been answered and taken as the own
        // card, which is then the server's.
        serverCaughtUp();
        m_messages.clear();
        m_frame->loadSettings();
        m_frame->setPhotoAndToken(QStringLiteral(":/img/headphoto/3_60.png"), QStringLiteral("token"));
    }

    void defaultPhotoIsStoredRelative()
    {
        QSignalSpy changed(m_frame.get(), &ZKSettingFrame::signalCardChanged);
        QTest::mouseClick(w<QPushButton>("pbChangePhoto"), Qt::LeftButton);
        // The table places its pictures in its next layout pass.
        QCoreApplication::processEvents();
        QWidget *cell = w<QTableWidget>("tablePhoto")->cellWidget(0, 4);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);

        // Stored at once, without asking for the card; shown once the server
        // has it.
        QVERIFY(m_frame->cardRequest().isEmpty());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().avatar,
                 (StaticBase + "avatar/default/3_60.png").toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, ServerWaitMs);
        QCOMPARE(stored("avatar"), QStringLiteral("avatar/default/5_60.png"));
        QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().avatar,
                 (StaticBase + "avatar/default/5_60.png").toStdString());

        // Fetched again, it comes back as the full address; a default picture
        // tells the friends window.
        cancelAndWait();
        QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().avatar,
                 (StaticBase + "avatar/default/5_60.png").toStdString());
        QCOMPARE(changed.count(), 2);
    }

    void profileRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QStringList>("region");
        QTest::newRow("Shanghai, summer time of 1990")
            << QByteArray("Asia/Shanghai") << 1990 << 7 << 1 << "646758000"
            << QStringList{u("中国"), u("吉林"), u("延边")};
        QTest::newRow("Shanghai, leap day")
            << QByteArray("Asia/Shanghai") << 2000 << 2 << 29 << "951753600" << QStringList{u("日本"), "", ""};
        // Clocks went from 00:00 to 01:00 that day.
        QTest::newRow("Sao Paulo, midnight skipped")
            << QByteArray("America/Sao_Paulo") << 2018 << 11 << 4 << "1541300400"
            << QStringList{u("中国"), u("北京"), u("通州区")};
    }
    void profileRoundTrip()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, seconds);
        QFETCH(QStringList, region);
        setZone(zone);
        m_frame->loadSettings();
        const QString age = QString::number(QDate::currentDate().year() - year);
        pick("cbAge", age);
        pick("cbBirth_Month", QString::number(month));
        pick("cbBirth_Day", QString::number(day));
        pick("cbSex", u("女"));
        pick("cbCountry", region.at(0));
        if (!region.at(1).isEmpty()) {
            pick("cbProvince", region.at(1));
            pick("cbCity", region.at(2));
        }
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stored("birthday"), seconds, ServerWaitMs);
        QCOMPARE(stored("sex"), QStringLiteral("2"));
        QCOMPARE((QStringList{stored("country"), stored("province"), stored("city")}), region);
        QVERIFY(m_frame->cardRequest().isEmpty());

        // Back from the server into a new opening.
        zkVCard bare;
        bare.username = "alice";
        zkFriendsDatas::datasInstance()->setSelfcard(bare);
        cancelAndWait();
        m_frame->loadSettings();
        QCOMPARE(w<QComboBox>("cbAge")->currentText(), age);
        QCOMPARE(w<QComboBox>("cbBirth_Month")->currentText(), QString::number(month));
        QCOMPARE(w<QComboBox>("cbBirth_Day")->currentText(), QString::number(day));
        QCOMPARE(w<QComboBox>("cbSex")->currentText(), u("女"));
        QCOMPARE(w<QComboBox>("cbCountry")->currentText(), region.at(0));
        if (!region.at(1).isEmpty()) {
            QCOMPARE(w<QComboBox>("cbProvince")->currentText(), region.at(1));
            QCOMPARE(w<QComboBox>("cbCity")->currentText(), region.at(2));
        }
        setZone(m_zone);
    }

    // What the window could not show is saved as the card had it.
    void unshownValuesAreKept()
    {
        seedCard({{"avatar", "avatar/default/3_60.png"}, {"birthday", "-2040537600"}, {"country", u("火星")},
                  {"province", u("奥林匹斯")}});
        cancelAndWait();
        m_frame->loadSettings();
        QCOMPARE(w<QComboBox>("cbAge")->currentIndex(), -1);
        QCOMPARE(w<QComboBox>("cbCountry")->currentText(), u("蒙古"));
        w<QLineEdit>("leNick")->setText(u("新昵称"));
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stored("nick_name"), u("新昵称"), ServerWaitMs);
        QCOMPARE(stored("birthday"), QStringLiteral("-2040537600"));
        QCOMPARE(stored("country"), u("火星"));
        // Province and city belong to China only.
        QVERIFY(stored("province").isEmpty());
    }

    // OK closes without waiting for the card; the save follows it.
    void okClosesFirstAndSavesAfter()
    {
        m_frame->show();
        QTest::mouseClick(w<QPushButton>("pbSysSet"), Qt::LeftButton);
        w<QCheckBox>("ckbOpenNearGame")->setChecked(!w<QCheckBox>("ckbOpenNearGame")->isChecked());
        const bool nearGame = w<QCheckBox>("ckbOpenNearGame")->isChecked();
        QTest::mouseClick(w<QPushButton>("pbOk"), Qt::LeftButton);
        QVERIFY(!m_frame->isVisible());
        QCOMPARE(m_frame->cardRequest(), QStringLiteral("apply"));
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->cardRequest().isEmpty(), ServerWaitMs);
        QCOMPARE(ZKMessageManager::mmInstance()->isOpenNearGame(QStringLiteral("alice")), nearGame);
    }

    // A nickname typed without finishing the field is checked before OK
    // goes on; a free one is then saved.
    void okWaitsForTheNicknameCheck()
    {
        m_frame->show();
        w<QLineEdit>("leNick")->setText(u("先查后存"));
        QTest::mouseClick(w<QPushButton>("pbOk"), Qt::LeftButton);
        QVERIFY(m_frame->applyWaiting());
        QVERIFY(m_frame->isVisible());
        QVERIFY(m_frame->cardRequest().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isVisible(), ServerWaitMs);
        QCOMPARE(w<QToolButton>("tbNick")->text(), u("昵称可用"));
        QTRY_COMPARE_WITH_TIMEOUT(stored("nick_name"), u("先查后存"), ServerWaitMs);
        QVERIFY(m_messages.isEmpty());
    }

    // A server that never answers the check lets Apply go on as the
    // indicator stands.
    void checkWithoutAnswerEndsTheWait()
    {
        QVERIFY(m_server.setQueryAnswers(QStringLiteral("bare")));
        m_frame->setNickCheckWaitForTesting(300);
        w<QLineEdit>("leNick")->setText(u("无回音"));
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QVERIFY(m_frame->applyWaiting());
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->applyWaiting(), ServerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored("nick_name"), u("无回音"), ServerWaitMs);
        m_frame->setNickCheckWaitForTesting(ZKSettingFrame::NickCheckWaitMs);
        QVERIFY(m_server.setQueryAnswers(QStringLiteral("normal")));
    }

    void cancelStoresNothing()
    {
        const QString before = m_server.storedCard(QStringLiteral("alice"));
        w<QLineEdit>("leNick")->setText(u("不要存"));
        pick("cbSex", u("男"));
        pick("cbCountry", u("日本"));
        cancelAndWait();
        serverCaughtUp();
        QCOMPARE(m_server.storedCard(QStringLiteral("alice")), before);
    }

    // Once handled, the request is gone: the own card arriving again (any
    // part of the client may ask for it) saves no edit that was not applied.
    void laterOwnCardSavesNothing()
    {
        w<QLineEdit>("leNick")->setText(u("已应用"));
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stored("nick_name"), u("已应用"), ServerWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->cardRequest().isEmpty(), ServerWaitMs);
        const QString before = m_server.storedCard(QStringLiteral("alice"));

        w<QLineEdit>("leNick")->setText(u("未应用"));
        // Queued after the window's own connection, so the window has
        // handled the card when this counts it.
        int arrived = 0;
        QMetaObject::Connection seen = connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard,
                                               this, [&arrived] { ++arrived; }, Qt::QueuedConnection);
        ZKXmppThread::xmppInstance()->fetchCard("alice");
        QTRY_VERIFY_WITH_TIMEOUT(arrived > 0, ServerWaitMs);
        disconnect(seen);
        serverCaughtUp();
        QCOMPARE(m_server.storedCard(QStringLiteral("alice")), before);
    }

    // After a default photo was stored, a later Apply saves on top of the
    // avatar the server holds, changed elsewhere meanwhile.
    void defaultPhotoIsStoredOnce()
    {
        // A click reaches its cell once the rebuilt table is laid out.
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        QTest::mouseClick(w<QPushButton>("pbChangePhoto"), Qt::LeftButton);
        QCoreApplication::processEvents();
        QWidget *cell = w<QTableWidget>("tablePhoto")->cellWidget(1, 0);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stored("avatar"), QStringLiteral("avatar/default/6_60.png"), ServerWaitMs);
        QCOMPARE(m_frame->photoChoice(), QStringLiteral("null"));

        seedCard({{"avatar", "avatar/custom/1001.png"}});
        w<QLineEdit>("leNick")->setText(u("头像别动"));
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stored("nick_name"), u("头像别动"), ServerWaitMs);
        QCOMPARE(stored("avatar"), QStringLiteral("avatar/custom/1001.png"));
        m_frame->hide();
    }

    // Through the friends window's hand-over: a combination typed and
    // cancelled is gone at the next opening, and OK for a nickname then
    // changes neither "hotkey.ini" nor the registered keys.
    void cancelledHotkeyIsGoneAtReopening()
    {
        QPointer<zkFriendsFrame> friends = new zkFriendsFrame();
        ZKSettingFrame *settings = friends->settingFrame();
        QxtGlobalShortcut *hideAll = friends->hotKeys()->key(ZKHotKeys::HideAllKey);
        QSignalSpy hidden(hideAll, &QxtGlobalShortcut::activated);
        const QByteArray before = contents(settingsFile("hotkey.ini"));
        QVERIFY(before.contains("HideAll=Alt+X"));

        friends->openSettingFrame();
        auto *field = settings->findChild<QLineEdit *>("leHideAll");
        auto *nick = settings->findChild<QLineEdit *>("leNick");
        const QString ownNick = nick->text();
        QCOMPARE(field->text(), QStringLiteral("Alt+X"));
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(field->text(), QStringLiteral("Ctrl+Shift+K"));
        nick->setText(u("取消了"));
        QTest::mouseClick(settings->findChild<QPushButton *>("pbCancel"), Qt::LeftButton);
        QVERIFY(!settings->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(settings->cardRequest().isEmpty(), ServerWaitMs);

        friends->openSettingFrame();
        QCOMPARE(field->text(), QStringLiteral("Alt+X"));
        QCOMPARE(nick->text(), ownNick);
        nick->setText(u("重新打开"));
        QTest::mouseClick(settings->findChild<QPushButton *>("pbOk"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isVisible(), ServerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored("nick_name"), u("重新打开"), ServerWaitMs);
        QCOMPARE(contents(settingsFile("hotkey.ini")), before);
        QVERIFY(!QxtGlobalShortcut::activateForTesting(QKeySequence(QStringLiteral("Ctrl+Shift+K"))));
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(QStringLiteral("Alt+X"))));
        QCOMPARE(hidden.count(), 1);
        // Closing the friends window logs out.
        friends->close();
        QTRY_VERIFY(!friends);
        ZKMessageManager::mmInstance()->loadMessageSqlite(QStringLiteral("alice"));
        connectAlice();
    }

    // Both buttons refuse a taken nickname, also one OK had to check
    // first; the window stays with every edit, and a free nickname then
    // saves them all.
    void takenNicknameWithOkKeepsEverything()
    {
        m_frame->show();
        const QString before = m_server.storedCard(QStringLiteral("alice"));
        const QByteArray hotkeys = contents(settingsFile("hotkey.ini"));
        auto *nick = w<QLineEdit>("leNick");
        nick->setText(u("阿宝"));
        pick("cbSex", u("女"));
        QTest::keyClick(w<QLineEdit>("leScreenShot"), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::mouseClick(w<QPushButton>("pbOk"), Qt::LeftButton);
        QVERIFY(m_frame->applyWaiting());
        QTRY_COMPARE_WITH_TIMEOUT(m_messages, QStringList{NickTaken}, ServerWaitMs);
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QCOMPARE(m_messages, (QStringList{NickTaken, NickTaken}));

        QVERIFY(m_frame->isVisible());
        QCOMPARE(nick->text(), u("阿宝"));
        QCOMPARE(w<QComboBox>("cbSex")->currentText(), u("女"));
        QCOMPARE(w<QLineEdit>("leScreenShot")->text(), QStringLiteral("Ctrl+Shift+P"));
        QCOMPARE(contents(settingsFile("hotkey.ini")), hotkeys);
        QVERIFY(m_frame->cardRequest().isEmpty());
        serverCaughtUp();
        QCOMPARE(m_server.storedCard(QStringLiteral("alice")), before);

        nick->setText(u("新名字"));
        QTest::mouseClick(w<QPushButton>("pbOk"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isVisible(), ServerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored("nick_name"), u("新名字"), ServerWaitMs);
        QCOMPARE(stored("sex"), QStringLiteral("2"));
        QCOMPARE(QSettings(settingsFile("hotkey.ini"), QSettings::IniFormat).value("ScreenShot").toString(),
                 QStringLiteral("Ctrl+Shift+P"));
        QCOMPARE(m_messages.size(), 2);
    }

    // Offline both buttons save what is kept here (hot keys, sounds, start
    // options), say that the profile was not saved, and keep the window with
    // its edits; no card reaches the server once the connection is back.
    void applyWhileOfflineSavesTheLocalSettings()
    {
        QxtGlobalShortcut extract;
        QxtGlobalShortcut screenShot;
        QxtGlobalShortcut hideAll;
        m_frame->setShortcuts(&extract, &screenShot, &hideAll);
        QSignalSpy changed(m_frame.get(), &ZKSettingFrame::signalCardChanged);
        m_frame->setVoice(true, true);
        m_frame->show();
        const QString before = m_server.storedCard(QStringLiteral("alice"));
        const std::string nick = zkFriendsDatas::datasInstance()->getSelfCard().nick_name;
        QCOMPARE(m_server.kick(QStringLiteral("alice")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!ZKXmppThread::xmppInstance()->isOnline(), ServerWaitMs);

        w<QLineEdit>("leNick")->setText(u("离线改名"));
        QTest::keyClick(w<QLineEdit>("leScreenShot"), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
        QTest::mousePress(w<QWidget>("widgetMsg"), Qt::LeftButton);
        QVERIFY(!m_frame->msgVoice());
        w<QCheckBox>("ckbOpenNearGame")->setChecked(true);
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QCOMPARE(m_messages, QStringList{Offline});
        QCOMPARE(QSettings(settingsFile("voice.ini"), QSettings::IniFormat).value("MsgVoice").toString(),
                 QStringLiteral("false"));
        QCOMPARE(QSettings(settingsFile("hotkey.ini"), QSettings::IniFormat).value("ScreenShot").toString(),
                 QStringLiteral("Ctrl+Alt+O"));
        QVERIFY(ZKMessageManager::mmInstance()->isOpenNearGame(QStringLiteral("alice")));
        QSignalSpy shot(&screenShot, &QxtGlobalShortcut::activated);
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(QStringLiteral("Ctrl+Alt+O"))));
        QCOMPARE(shot.count(), 1);

        QTest::mouseClick(w<QPushButton>("pbOk"), Qt::LeftButton);
        QCOMPARE(m_messages, (QStringList{Offline, Offline}));
        QVERIFY(m_frame->isVisible());
        QVERIFY(m_frame->cardRequest().isEmpty());
        QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().nick_name, nick);

        connectAlice();
        serverCaughtUp();
        QCOMPARE(m_server.storedCard(QStringLiteral("alice")), before);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(w<QLineEdit>("leNick")->text(), u("离线改名"));
        m_frame->hide();
        // The shortcuts go with this case.
        m_frame->setShortcuts(nullptr, nullptr, nullptr);
    }

    // Another account logged in last: the boxes show this account's start
    // options, and what Apply saves comes back at the next opening.
    void startOptionsFollowTheLoggedInAccount()
    {
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        mm->saveLoginInfo(QStringLiteral("bob"), QStringLiteral("bobpw"), Qt::Checked, Qt::Checked);
        mm->setOpenNearGame(QStringLiteral("alice"), true);
        m_frame->setLogin(QStringLiteral("alice"), Password);
        m_frame->loadSettings();
        auto *autoLogin = w<QCheckBox>("ckbAuto");
        auto *nearGame = w<QCheckBox>("ckbOpenNearGame");
        QVERIFY(!autoLogin->isChecked());
        QVERIFY(nearGame->isChecked());

        autoLogin->setChecked(true);
        nearGame->setChecked(false);
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QCOMPARE(m_frame->cardRequest(), QStringLiteral("apply"));
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->cardRequest().isEmpty(), ServerWaitMs);
        m_frame->loadSettings();
        QVERIFY(autoLogin->isChecked());
        QVERIFY(!nearGame->isChecked());
        QString user;
        QString password;
        int remember = 0;
        int automatic = 0;
        QVERIFY(mm->loadLoginInfo(user, password, remember, automatic));
        QCOMPARE((QStringList{user, password}), (QStringList{"alice", Password}));
        QCOMPARE(remember, int(Qt::Checked));
        QCOMPARE(automatic, int(Qt::Checked));

        autoLogin->setChecked(false);
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QCOMPARE(m_frame->cardRequest(), QStringLiteral("apply"));
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->cardRequest().isEmpty(), ServerWaitMs);
        m_frame->loadSettings();
        QVERIFY(!autoLogin->isChecked());
        QVERIFY(mm->loadLoginInfo(user, password, remember, automatic));
        QCOMPARE(user, QStringLiteral("alice"));
        QCOMPARE(remember, int(Qt::Checked));
        QCOMPARE(automatic, int(Qt::Unchecked));
    }
};

QTEST_MAIN(TestSettingSaving)
#include "tst_settingsaving.moc"
