// The settings window's options outside the card, offscreen, connected to a
// private Prosody (Apply is refused offline): capturing hot keys and handing
// them to the global shortcuts, "hotkey.ini", the sound switches and
// "voice.ini", a taken nickname holding back both buttons, the start options
// a save writes (last login record, recent game, autostart entry), and the
// quick-reply entry.
#include <QTest>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "kwglobal.h"
#include "lvautostart.h"
#include "lvtestenv.h"
#include "qxtglobalshortcut.h"
#include "widgetshot.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkhotkeyfile.h"
#include "zkmessagemanager.h"
#include "zkquickreplyfile.h"
#include "zkquickreplysetwidget.h"
#include "settingcontrol.h"
#include "xmpptesthelpers.h"
#include "zksettingframe.h"
#include "zkuimanager.h"
#include "zkvoicefile.h"

namespace {

// Decodes a literal as UTF-8, so the Chinese texts below compare equal to what the labels and
// message boxes show.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// What a hot-key field shows, and what "hotkey.ini" stores, when the action has no hot key.
// Several fields may hold it at once, unlike a real combination.
const QString None = QString::fromUtf8("无");
const QString Password = QStringLiteral("secret");
// Compared with the button's whole style sheet, so a changed space or semicolon in the widget's
// string fails soundRows() even if the picture is the same.
const QString SoundOff = QStringLiteral("QToolButton{border-image:url(:/img/settings/icon_setup_sound_off.png);}");
const QString SoundOn = QStringLiteral("QToolButton{border-image:url(:/img/settings/icon_setup_sound_open.png);}");

// Holds the same three values that initTestCase() stores on the server. init() makes it the own
// card before each test, which undoes the empty card left by a login as carol.
zkVCard aliceCard()
{
    zkVCard card;
    card.uid = "1001";
    card.username = "alice";
    card.nick_name = "alice";
    return card;
}

// Returns an empty string when the entry cannot be opened, so a search in it then simply fails.
QString entryText()
{
    QFile f(lv::autostartEntryPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// All tests share one server, one connection and one settings window, and Qt Test runs them in the
// order they are declared. init() therefore resets files, card, nickname state and hot-key fields
// before each test and each data row. A test that logs out or switches account has to connect
// alice again before it ends.
class TestSettingOptions : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    ProsodyFixture m_server;
    std::unique_ptr<ZKSettingFrame> m_frame;
    // Texts of the message boxes the window wanted to show, filled by the handler set in
    // initTestCase(); titles are dropped. init() empties it, so a test counts only its own
    // messages.
    QStringList m_messages;

    // Opens the user's message store first, then connects and waits until the new recorder has
    // counted one finished card load. On a timeout the macro returns from this function only: the
    // test is marked failed, but the caller still runs on.
    void connectAs(const QString &user)
    {
        XmppRecorder *rec = new XmppRecorder;
        rec->setParent(this);
        ZKMessageManager::mmInstance()->loadMessageSqlite(user);
        startConnection(*rec, user, Password);
        QTRY_COMPARE_WITH_TIMEOUT(rec->cardsFinished, 1, ServerWaitMs);
    }

    // Finds a control of the shared window by object name. The type cannot be deduced from the
    // arguments, so each call names it, as in w<QLabel>("lbMsgStatus").
    template <class T>
    T *w(const char *name) const
    {
        return settingControl<T>(m_frame.get(), name);
    }

    // Takes the texts in the order extract, screenshot, hide all, and needs all three. setText()
    // sends no key events, so the rules of key capture do not apply and any starting state can be
    // set up.
    void setFields(const QStringList &texts)
    {
        w<QLineEdit>("leExtractMsg")->setText(texts.at(0));
        w<QLineEdit>("leScreenShot")->setText(texts.at(1));
        w<QLineEdit>("leHideAll")->setText(texts.at(2));
    }
    // Returns the texts in the same order that setFields() takes them.
    QStringList fields() const
    {
        return {w<QLineEdit>("leExtractMsg")->text(), w<QLineEdit>("leScreenShot")->text(),
                w<QLineEdit>("leHideAll")->text()};
    }
    // Names a file in alice's folder, whichever account is connected. The name is appended without
    // a separator, so settingsDir() has to end in one.
    QString settingsFile(const char *name) const
    {
        return ZKMessageManager::mmInstance()->settingsDir(QStringLiteral("alice")) + QLatin1String(name);
    }
    // Sends a press without a release; the sound rows switch on the press alone.
    void press(const char *row)
    {
        QTest::mousePress(w<QWidget>(row), Qt::LeftButton);
    }

private slots:
    // Accounts and card are set up before the server starts. The platform file is written once the
    // server runs and before the first connection, and the window is created only after alice's
    // card has arrived.
    void initTestCase()
    {
        m_server.addAccount(QStringLiteral("alice"), Password);
        m_server.setCard(QStringLiteral("alice"), {{"uid", "1001"}, {"username", "alice"}, {"nick_name", "alice"}});
        // An account whose server keeps no card.
        m_server.addAccount(QStringLiteral("carol"), Password);
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        const QString ini = m_env.root + QStringLiteral("/platform.ini");
        LvTestEnv::set("LORVANET_PLATFORM_INI", ini);
        QVERIFY(m_server.writePlatformIni(ini));
        ZKUIManager::instance();
        connectAs(QStringLiteral("alice"));
        // Recording the text instead of opening a modal box lets a refused save return at once.
        // The handler captures this object, so cleanupTestCase() takes it out again.
        ZKSettingFrame::setMessageBoxForTesting([this](const QString &, const QString &text) { m_messages << text; });
        m_frame.reset(new ZKSettingFrame());
        // Differs on purpose from the server's "alice" and "secret": in loginRecord() a saved
        // "Alice" with "alicepw" can only come from this call, not from an older record.
        m_frame->setLogin(QStringLiteral("Alice"), QStringLiteral("alicepw"));
        m_frame->loadSettings();
    }

    void cleanupTestCase()
    {
        // The window goes first, while the connection it worked with still exists.
        m_frame.reset();
        ZKSettingFrame::setMessageBoxForTesting(nullptr);
        ZKXmppThread::clearInstance();
    }

    // Runs before each data row too, not just once per test function.
    void init()
    {
        // The card an earlier Apply asked for has come and gone.
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->cardRequest().isEmpty(), ServerWaitMs);
        m_messages.clear();
        zkFriendsDatas::datasInstance()->setSelfcard(aliceCard());
        // With both files gone, a test that finds one knows its own save wrote it, and a test that
        // finds none knows nothing was saved.
        QFile::remove(settingsFile("hotkey.ini"));
        QFile::remove(settingsFile("voice.ini"));
        // Lifts the block a test may have left with "error"; otherwise the next Apply or OK would
        // be refused.
        m_frame->slotCheckNickname("ok");
        setFields({"Ctrl+D", "Ctrl+T", "Alt+X"});
    }

    // Each row starts from three texts, sends one key to one field and gives the text expected
    // there. For an ignored or refused key that is the old text, such as "Ctrl+T" for the
    // screenshot field.
    void captureTable_data()
    {
        QTest::addColumn<QStringList>("before"); // extract, screenshot, hide all
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shown");
        const QStringList usual = {"Ctrl+D", "Ctrl+T", "Alt+X"};
        // Held as plain int because a row's values must have exactly the type of their column, and
        // Qt's modifier enum is a different type.
        const int ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("Ctrl+Shift+K") << usual << "leExtractMsg" << int(Qt::Key_K) << (ctrl | shift) << "Ctrl+Shift+K";
        // The field writes Shift before Alt, whatever the order of pressing. This is a text
        // comparison, so "Alt+Shift+Z" would fail here.
        QTest::newRow("Alt+Shift+Z") << usual << "leHideAll" << int(Qt::Key_Z) << (alt | shift) << "Shift+Alt+Z";
        QTest::newRow("Ctrl+Alt+A") << usual << "leScreenShot" << int(Qt::Key_A) << (ctrl | alt) << "Ctrl+Alt+A";
        QTest::newRow("Alt+B") << usual << "leScreenShot" << int(Qt::Key_B) << alt << "Alt+B";
        QTest::newRow("Shift+Q") << usual << "leScreenShot" << int(Qt::Key_Q) << shift << "Shift+Q";
        // Any two of the three modifiers are accepted in the rows above, but all three together
        // are not, so the field keeps "Ctrl+T".
        QTest::newRow("Ctrl+Alt+Shift+A ignored") << usual << "leScreenShot" << int(Qt::Key_A) << (ctrl | alt | shift)
                                                  << "Ctrl+T";
        // Only letters make a hot key: a digit or a function key is ignored even with a valid
        // modifier.
        QTest::newRow("Ctrl+5 ignored") << usual << "leScreenShot" << int(Qt::Key_5) << ctrl << "Ctrl+T";
        QTest::newRow("Ctrl+F1 ignored") << usual << "leScreenShot" << int(Qt::Key_F1) << ctrl << "Ctrl+T";
        QTest::newRow("plain A ignored") << usual << "leScreenShot" << int(Qt::Key_A) << 0 << "Ctrl+T";
        QTest::newRow("Meta+A ignored") << usual << "leScreenShot" << int(Qt::Key_A) << int(Qt::MetaModifier)
                                        << "Ctrl+T";
        // Ctrl+A alone would be valid. The extra Meta makes the whole press invalid; it is not
        // dropped to leave "Ctrl+A".
        QTest::newRow("Ctrl+Meta+A ignored") << usual << "leScreenShot" << int(Qt::Key_A)
                                             << (ctrl | int(Qt::MetaModifier)) << "Ctrl+T";
        QTest::newRow("keypad flag ignored") << usual << "leScreenShot" << int(Qt::Key_A)
                                             << (ctrl | int(Qt::KeypadModifier)) << "Ctrl+T";
        // Without a modifier, Delete and Backspace clear the field instead of being captured.
        QTest::newRow("Delete") << usual << "leScreenShot" << int(Qt::Key_Delete) << 0 << None;
        QTest::newRow("Backspace") << usual << "leHideAll" << int(Qt::Key_Backspace) << 0 << None;
        // The extract field already shows the "none" text, yet the screenshot field may take it as
        // well: the check for duplicates covers real combinations only.
        QTest::newRow("Delete beside another none") << QStringList{None, "Ctrl+T", "Alt+X"} << "leScreenShot"
                                                    << int(Qt::Key_Delete) << 0 << None;
        // Ctrl+D belongs to the extract field in the usual set, so the screenshot field refuses it
        // and keeps "Ctrl+T".
        QTest::newRow("extract's combination refused") << usual << "leScreenShot" << int(Qt::Key_D) << ctrl << "Ctrl+T";
        QTest::newRow("hide all's combination refused") << usual << "leExtractMsg" << int(Qt::Key_X) << alt
                                                        << "Ctrl+D";
        QTest::newRow("own combination again") << usual << "leScreenShot" << int(Qt::Key_T) << ctrl << "Ctrl+T";
    }
    void captureTable()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, shown);
        setFields(before);
        auto *edit = m_frame->findChild<QLineEdit *>(field);
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(edit->text(), shown);
        // Only the field pressed in changes; nothing is written before Apply.
        for (const char *other : {"leExtractMsg", "leScreenShot", "leHideAll"}) {
            // The position of a name in this list is also its index in `before`. With leScreenShot
            // pressed, the loop compares leExtractMsg with entry 0 and leHideAll with entry 2.
            if (field != QLatin1String(other))
                QCOMPARE(w<QLineEdit>(other)->text(), before.at(QStringList{"leExtractMsg", "leScreenShot", "leHideAll"}
                                                                  .indexOf(QLatin1String(other))));
        }
        QVERIFY(!QFileInfo::exists(settingsFile("hotkey.ini")));
    }

    // Keys the file lacks leave their field as it was.
    void setShortcutsShowsTheFile()
    {
        // The file gets two of its three keys. The fields start with other texts, so "Ctrl+Q" and
        // the "none" text must come from the file, while "Ctrl+Shift+S" stays because the file has
        // no screenshot key.
        ZKHotkeyFile file(QStringLiteral("alice"));
        file.setText(ZKHotkeyFile::ExtractMsg, QStringLiteral("Ctrl+Q"));
        file.setText(ZKHotkeyFile::HideAll, None);
        setFields({"Ctrl+D", "Ctrl+Shift+S", "Alt+X"});
        // Null shortcuts are allowed: the fields are still filled from the file.
        m_frame->setShortcuts(nullptr, nullptr, nullptr);
        QCOMPARE(fields(), (QStringList{"Ctrl+Q", "Ctrl+Shift+S", None}));
    }

    // Apply hands each field to its shortcut and writes both files at once;
    // the card waits for the server.
    void applyRegistersAndWrites()
    {
        // These live on the stack while the window outlives the test, so the last line hands it
        // null pointers before they are destroyed.
        QxtGlobalShortcut extract;
        QxtGlobalShortcut screenshot;
        QxtGlobalShortcut hideAll;
        m_frame->setShortcuts(&extract, &screenshot, &hideAll);
        QSignalSpy extractFired(&extract, &QxtGlobalShortcut::activated);
        QSignalSpy screenshotFired(&screenshot, &QxtGlobalShortcut::activated);
        QSignalSpy hideFired(&hideAll, &QxtGlobalShortcut::activated);
        QTest::keyClick(w<QLineEdit>("leExtractMsg"), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(w<QLineEdit>("leScreenShot"), Qt::Key_Z, Qt::AltModifier | Qt::ShiftModifier);
        QTest::keyClick(w<QLineEdit>("leHideAll"), Qt::Key_Delete);
        // Both sounds start on and the press turns the message sound off, which gives "false" for
        // MsgVoice and "true" for SysVoice below.
        m_frame->setVoice(true, true);
        press("widgetMsg");

        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        // The request is still open here. The init() of the next test waits for it to end, so a
        // late card cannot overwrite that test's setup.
        QCOMPARE(m_frame->cardRequest(), QStringLiteral("apply"));
        // Opened only after the click, so it reads what Apply wrote.
        QSettings hotkeys(settingsFile("hotkey.ini"), QSettings::IniFormat);
        QCOMPARE(hotkeys.value("ExtractMsg").toString(), QStringLiteral("Ctrl+Shift+E"));
        QCOMPARE(hotkeys.value("ScreenShot").toString(), QStringLiteral("Shift+Alt+Z"));
        QCOMPARE(hotkeys.value("HideAll").toString(), None);
        QSettings voice(settingsFile("voice.ini"), QSettings::IniFormat);
        QCOMPARE(voice.value("MsgVoice").toString(), QStringLiteral("false"));
        QCOMPARE(voice.value("SysVoice").toString(), QStringLiteral("true"));

        // Compared as key sequences, not as text, so the order in which the modifiers are written
        // does not matter here.
        QCOMPARE(extract.shortcut(), QKeySequence("Ctrl+Shift+E"));
        QCOMPARE(screenshot.shortcut(), QKeySequence("Shift+Alt+Z"));
        // Acts as if the keys were pressed anywhere on the desktop, and returns whether a
        // registered shortcut took them.
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence("Shift+Alt+Z")));
        QCOMPARE(screenshotFired.count(), 1);
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence("Ctrl+Shift+E")));
        QCOMPARE(extractFired.count(), 1);
        // Hide all holds no usable hot key any more.
        QVERIFY(!QxtGlobalShortcut::activateForTesting(QKeySequence("Alt+X")));
        QCOMPARE(hideFired.count(), 0);
        m_frame->setShortcuts(nullptr, nullptr, nullptr);
    }

    // Both buttons say why nothing was saved; the window and every edit
    // stay for the user to mend the nickname.
    void takenNicknameKeepsWindowAndEdits()
    {
        // The window has to be visible first, or isVisible() could not tell a refused OK from one
        // that closed it.
        m_frame->show();
        // Feeds in the answer for a taken nickname directly, without asking the server.
        m_frame->slotCheckNickname("error");
        QTest::keyClick(w<QLineEdit>("leScreenShot"), Qt::Key_Z, Qt::AltModifier | Qt::ShiftModifier);
        m_frame->setVoice(true, true);
        press("widgetMsg");
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QCOMPARE(m_messages, QStringList{u("昵称被占用")});
        QTest::mouseClick(w<QPushButton>("pbOk"), Qt::LeftButton);
        // One more entry than after Apply: each button reports the refusal once.
        QCOMPARE(m_messages, (QStringList{u("昵称被占用"), u("昵称被占用")}));
        QVERIFY(m_frame->isVisible());
        QVERIFY(!QFileInfo::exists(settingsFile("hotkey.ini")));
        QVERIFY(!QFileInfo::exists(settingsFile("voice.ini")));
        QVERIFY(m_frame->cardRequest().isEmpty());
        QCOMPARE(w<QLineEdit>("leScreenShot")->text(), QStringLiteral("Shift+Alt+Z"));
        // The press had turned the message sound off; the refused save must not turn it back on.
        QVERIFY(!m_frame->msgVoice());

        // A free nickname: OK saves all of it and closes.
        m_frame->slotCheckNickname("ok");
        QTest::mouseClick(w<QPushButton>("pbOk"), Qt::LeftButton);
        QVERIFY(!m_frame->isVisible());
        // Still the two earlier messages, so the accepted OK reported nothing.
        QCOMPARE(m_messages.size(), 2);
        QCOMPARE(QSettings(settingsFile("hotkey.ini"), QSettings::IniFormat).value("ScreenShot").toString(),
                 QStringLiteral("Shift+Alt+Z"));
        QCOMPARE(QSettings(settingsFile("voice.ini"), QSettings::IniFormat).value("MsgVoice").toString(),
                 QStringLiteral("false"));
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->cardRequest().isEmpty(), ServerWaitMs);
    }

    // For people: the box a refused OK shows over the window.
    void shotOfTheNicknameMessage()
    {
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        m_frame->slotCheckNickname("error");
        // This test needs the real box, so the recording handler is taken out for one click.
        ZKSettingFrame::setMessageBoxForTesting(nullptr);
        QString shot;
        // The click on OK does not return while the modal box is open. A zero timer set beforehand
        // fires inside the box's own event loop, where the box can be inspected and closed. A
        // failed check leaves only the lambda, so `shot` stays empty and the check after the click
        // fails as well.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), u("提示"));
            QCOMPARE(box->text(), u("昵称被占用"));
            shot = lvtest::saveWidgetShot(box, QStringLiteral("settings_nickname_taken"));
            box->accept();
        });
        QTest::mouseClick(w<QPushButton>("pbOk"), Qt::LeftButton);
        // Put back at once, since later tests click without expecting a real box to stop them.
        ZKSettingFrame::setMessageBoxForTesting([this](const QString &, const QString &text) { m_messages << text; });
        QVERIFY(!shot.isEmpty());
        QVERIFY(m_frame->isVisible());
        m_frame->slotCheckNickname("ok");
        m_frame->hide();
    }

    void soundRows()
    {
        // The first argument is the message sound, the second the system sound.
        m_frame->setVoice(false, true);
        QCOMPARE(w<QLabel>("lbMsgStatus")->text(), u("关闭"));
        QCOMPARE(w<QToolButton>("tbMsgVoice")->styleSheet(), SoundOff);
        QCOMPARE(w<QLabel>("lbSysStatus")->text(), u("打开"));
        QCOMPARE(w<QToolButton>("tbSysVoice")->styleSheet(), SoundOn);

        press("widgetMsg");
        QVERIFY(m_frame->msgVoice());
        QCOMPARE(w<QLabel>("lbMsgStatus")->text(), u("打开"));
        // Two presses in a row go from on to off and back to on, so a press toggles and never just
        // sets a value.
        press("widgetMsg");
        press("widgetMsg");
        QVERIFY(m_frame->msgVoice());
        press("widgetSys");
        QVERIFY(!m_frame->sysVoice());
        QCOMPARE(w<QToolButton>("tbSysVoice")->styleSheet(), SoundOff);

        // The hover is sent as an event, so the test depends neither on the real mouse nor on the
        // window being shown.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QVERIFY(QCoreApplication::sendEvent(w<QWidget>("widgetSys"), &enter));
        QCOMPARE(w<QWidget>("widgetSys")->palette().color(QPalette::Window), QColor("#dff0f9"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w<QWidget>("widgetSys"), &leave);
        // Alpha 0 means the row is fully transparent again, not painted in some base colour.
        QCOMPARE(w<QWidget>("widgetSys")->palette().color(QPalette::Window).alpha(), 0);

        // The box switches both, whatever each showed; a row leaves the box alone.
        auto *all = w<QCheckBox>("cbAllVoice");
        // Checked means silence. The message sound was on and the system sound off, and both end
        // up off.
        all->setCheckState(Qt::Checked);
        QVERIFY(!m_frame->msgVoice() && !m_frame->sysVoice());
        QCOMPARE(w<QLabel>("lbMsgStatus")->text(), u("关闭"));
        press("widgetMsg");
        // The box has to stay checked here: setting a state it already has would emit no signal,
        // and the next line could not switch both sounds on.
        QCOMPARE(all->checkState(), Qt::Checked);
        all->setCheckState(Qt::Unchecked);
        QVERIFY(m_frame->msgVoice() && m_frame->sysVoice());
        QCOMPARE(w<QLabel>("lbSysStatus")->text(), u("打开"));

        // Cancel writes no sounds.
        press("widgetSys");
        m_frame->on_pbCancel_clicked();
        QVERIFY(!QFileInfo::exists(settingsFile("voice.ini")));
    }

    // The friends window hands the stored switches over at each opening.
    void openingShowsVoiceFile()
    {
        ZKVoiceFile(QStringLiteral("alice")).save(false, true);
        // The friends window has a settings window of its own, so the lookups below search that
        // one and not m_frame. The guarded pointer turns null once the friends window is deleted.
        QPointer<zkFriendsFrame> friends = new zkFriendsFrame();
        friends->openSettingFrame();
        ZKSettingFrame *settings = friends->settingFrame();
        QCOMPARE(settings->findChild<QLabel *>("lbMsgStatus")->text(), u("关闭"));
        QCOMPARE(settings->findChild<QLabel *>("lbSysStatus")->text(), u("打开"));
        QVERIFY(!settings->msgVoice());
        // Closing the friends window logs out.
        friends->close();
        // Deletion happens later in the event loop, so it is waited for. Only then is alice
        // connected again for the tests that follow.
        QTRY_VERIFY(!friends);
        connectAs(QStringLiteral("alice"));
    }

    // The login-options step changes this account's record; checked, it
    // makes the record this account's when another one's (or none) stands
    // there, with the name and password the account logged in with.
    void loginRecord_data()
    {
        // In the number columns 2 is on and 0 is off. The saved columns describe the record after
        // the save, and -1 means that no record was there to read.
        QTest::addColumn<QString>("recordUser"); // empty: no record
        QTest::addColumn<int>("remember");
        QTest::addColumn<int>("autoLogin");
        QTest::addColumn<bool>("autoChecked");
        QTest::addColumn<QString>("savedUser"); // empty: still no record
        QTest::addColumn<QString>("savedPassword");
        QTest::addColumn<int>("savedRemember");
        QTest::addColumn<int>("savedAuto");
        QTest::newRow("checked turns both on") << "alice" << 0 << 0 << true << "alice" << "secret" << 2 << 2;
        // Only the automatic login goes from 2 to 0; the remembered password stays at 2.
        QTest::newRow("unchecked keeps remembering") << "alice" << 2 << 2 << false << "alice" << "secret" << 2 << 0;
        QTest::newRow("unchecked, not remembered") << "alice" << 0 << 2 << false << "alice" << "secret" << 0 << 0;
        // The account name is matched without regard to case, and the record keeps its own
        // spelling and password.
        QTest::newRow("typed in capitals") << "ALICE" << 0 << 0 << true << "ALICE" << "secret" << 2 << 2;
        // Unchecked, the save leaves bob's record exactly as it was. In the next row the checked
        // box replaces it with the name and password given to setLogin().
        QTest::newRow("another account's record") << "bob" << 2 << 2 << false << "bob" << "secret" << 2 << 2;
        QTest::newRow("another account's, checked") << "bob" << 2 << 2 << true << "Alice" << "alicepw" << 2 << 2;
        QTest::newRow("no record, checked") << "" << 0 << 0 << true << "Alice" << "alicepw" << 2 << 2;
        QTest::newRow("no record, unchecked") << "" << 0 << 0 << false << "" << "" << -1 << -1;
    }
    void loginRecord()
    {
        QFETCH(QString, recordUser);
        QFETCH(int, remember);
        QFETCH(int, autoLogin);
        QFETCH(bool, autoChecked);
        QFETCH(QString, savedUser);
        QFETCH(QString, savedPassword);
        QFETCH(int, savedRemember);
        QFETCH(int, savedAuto);
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        // Removes the record of the row before, so the rows with an empty user really start
        // without one.
        QFile::remove(mm->loginInfoDir() + QStringLiteral("lastlogininfo.info"));
        if (!recordUser.isEmpty())
            mm->saveLoginInfo(recordUser, QStringLiteral("secret"), remember, autoLogin);
        w<QCheckBox>("ckbAuto")->setChecked(autoChecked);
        m_frame->saveSettings(false);

        QString user;
        QString password;
        // No record holds -1, so a -1 left at the end shows that loading wrote nothing.
        int gotRemember = -1;
        int gotAuto = -1;
        const bool loaded = mm->loadLoginInfo(user, password, gotRemember, gotAuto);
        QCOMPARE(loaded, !savedUser.isEmpty());
        QCOMPARE(user, savedUser);
        QCOMPARE(password, savedPassword);
        QCOMPARE(gotRemember, savedRemember);
        QCOMPARE(gotAuto, savedAuto);
    }

    // The box shows the automatic login of this account, not of whichever
    // account logged in last.
    void autoLoginShownForOwnRecordOnly_data()
    {
        QTest::addColumn<QString>("recordUser");
        QTest::addColumn<int>("autoLogin");
        QTest::addColumn<bool>("shown");
        QTest::newRow("own, on") << "alice" << 2 << true;
        QTest::newRow("own in capitals, on") << "Alice" << 2 << true;
        QTest::newRow("own, off") << "alice" << 0 << false;
        QTest::newRow("another account's, on") << "bob" << 2 << false;
    }
    void autoLoginShownForOwnRecordOnly()
    {
        QFETCH(QString, recordUser);
        QFETCH(int, autoLogin);
        QFETCH(bool, shown);
        // The password is remembered in each row, so only the account name and the automatic login
        // decide what the box shows.
        ZKMessageManager::mmInstance()->saveLoginInfo(recordUser, QStringLiteral("secret"), 2, autoLogin);
        m_frame->loadSettings();
        QCOMPARE(w<QCheckBox>("ckbAuto")->isChecked(), shown);
    }

    void recentGameAndAutostart()
    {
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        w<QCheckBox>("ckbOpenNearGame")->setChecked(false);
        // The two options are set to opposite values and swapped in the second half, so a mix-up
        // between them would show. The second half also removes the autostart entry again.
        w<QCheckBox>("ckbRunOpen")->setChecked(true);
        m_frame->saveSettings(false);
        QVERIFY(!mm->isOpenNearGame(QStringLiteral("alice")));
        QVERIFY(lv::hasAutostartEntry());
        // The line breaks on both sides pin the whole line: the quoted program path and nothing
        // after it, no arguments.
        QVERIFY(entryText().contains(QStringLiteral("\nExec=\"") + QCoreApplication::applicationFilePath() + "\"\n"));
        m_frame->loadSettings();
        QCOMPARE(w<QCheckBox>("ckbRunOpen")->checkState(), Qt::Checked);

        w<QCheckBox>("ckbOpenNearGame")->setChecked(true);
        w<QCheckBox>("ckbRunOpen")->setChecked(false);
        m_frame->saveSettings(false);
        QVERIFY(mm->isOpenNearGame(QStringLiteral("alice")));
        QVERIFY(!lv::hasAutostartEntry());
        m_frame->loadSettings();
        QCOMPARE(w<QCheckBox>("ckbRunOpen")->checkState(), Qt::Unchecked);
    }

    // An account whose server keeps no card saves under the name it logged
    // in with, never in the settings folder's root, and its first card
    // names it once the server took it.
    void accountWithoutCard()
    {
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        // Logs in with a capital letter to show that the folder still gets the lower-case name
        // "carol".
        connectAs(QStringLiteral("Carol"));
        // The card set by init() has been replaced by an empty one, so the window has no user name
        // to take from it.
        QVERIFY(zkFriendsDatas::datasInstance()->getSelfCard().username.empty());
        m_frame->loadSettings();
        // A combination that no other test uses, so finding it in carol's file proves that this
        // Apply wrote it.
        QTest::keyClick(w<QLineEdit>("leScreenShot"), Qt::Key_Y, Qt::ControlModifier);
        m_frame->on_pbApply_clicked();
        QVERIFY(m_messages.isEmpty());
        const QString carol = mm->settingsDir(QStringLiteral("carol"));
        QCOMPARE(QSettings(carol + "hotkey.ini", QSettings::IniFormat).value("ScreenShot").toString(),
                 QStringLiteral("Ctrl+Y"));
        QVERIFY(QFileInfo::exists(carol + "voice.ini"));
        const QString root = m_env.workFolder() + QStringLiteral("/settings");
        // Lists files only. The folders of the accounts are expected here, but a file would mean a
        // save with an empty account name.
        QCOMPARE(QDir(root).entryList(QDir::Files), QStringList());

        m_frame->saveSettings(false);
        // The server stores the card first and the client's own copy follows later, so each is
        // waited for separately.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.storedCardField(QStringLiteral("carol"), QStringLiteral("username")),
                                  QStringLiteral("carol"), ServerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(zkFriendsDatas::datasInstance()->getSelfCard().username, std::string("carol"),
                                  ServerWaitMs);
        QCOMPARE(QDir(root).entryList(QDir::Files), QStringList());
        // Drops what was loaded for carol before alice's message store is opened. init() and
        // settingsFile() both expect alice.
        mm->clear(true);
        connectAs(QStringLiteral("alice"));
    }

    // A photo chosen and then cancelled is not what the next Apply stores.
    void cancelForgetsThePhotoChoice()
    {
        m_frame->loadSettings();
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        // The photo in use before the choice; cancelling has to lead back to this path.
        m_frame->setPhotoAndToken(QStringLiteral(":/img/headphoto/2_60.png"), QString());
        QTest::mouseClick(w<QPushButton>("pbChangePhoto"), Qt::LeftButton);
        // The table places its pictures in its next layout pass.
        QCoreApplication::processEvents();
        auto *table = w<QTableWidget>("tablePhoto");
        QWidget *cell = table->cellWidget(1, 1);
        // Any picture in the table will do, as only the kind of choice is checked: it becomes
        // "default" here and "null" after Cancel.
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        QCOMPARE(m_frame->photoChoice(), QStringLiteral("default"));
        m_frame->on_pbCancel_clicked();
        QCOMPARE(m_frame->photoChoice(), QStringLiteral("null"));
        QCOMPARE(m_frame->photoPath(), QStringLiteral(":/img/headphoto/2_60.png"));
        // Cancel asks for the card as well, so the next init() waits for that answer too.
        QCOMPARE(m_frame->cardRequest(), QStringLiteral("cancel"));
    }

    // For people: the sound page with the message sound off and the mouse
    // over the system row, the hot-key page after captures.
    void shotsOfChangedPages()
    {
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        m_frame->on_pbVoiceInfo_clicked();
        m_frame->setVoice(false, true);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        // The hover comes before the shot because the highlight should be in the picture. The
        // leave event afterwards clears it for later tests.
        QCoreApplication::sendEvent(w<QWidget>("widgetSys"), &enter);
        QVERIFY(!lvtest::saveWidgetShot(m_frame.get(), QStringLiteral("settings_sounds_changed")).isEmpty());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w<QWidget>("widgetSys"), &leave);
        m_frame->on_pbHotkeySet_clicked();
        QTest::keyClick(w<QLineEdit>("leScreenShot"), Qt::Key_Z, Qt::AltModifier | Qt::ShiftModifier);
        QTest::keyClick(w<QLineEdit>("leHideAll"), Qt::Key_Delete);
        QVERIFY(!lvtest::saveWidgetShot(m_frame.get(), QStringLiteral("settings_hotkeys_changed")).isEmpty());
        m_frame->hide();
    }

    void quickReplyEditorOpensCentred()
    {
        // Keeps the editor away from the user's real quick replies.
        ZKQuickReplyFile::setFilePathForTesting(m_env.root + QStringLiteral("/quickreply.txt"));
        // Away from the screen's corner, window and screen coordinates differ, so an editor placed
        // by the wrong ones is noticed.
        m_frame->move(120, 90);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        QRect seen;
        // As with the message box, the click blocks until the modal editor closes, so the check
        // runs from a timer. The geometry is copied before reject(); if no editor appears, `seen`
        // stays empty and the comparison fails.
        QTimer::singleShot(0, this, [&] {
            auto *editor = qobject_cast<ZKQuickReplySetWidget *>(QApplication::activeModalWidget());
            QVERIFY(editor);
            seen = editor->geometry();
            // Without a parent the editor's geometry is in screen coordinates, which is why the
            // expected corner goes through mapToGlobal().
            QVERIFY(!editor->parent());
            editor->reject();
        });
        QTest::mouseClick(w<QPushButton>("pbQuickReply"), Qt::LeftButton);
        // Half of what the window has left over on each axis, rounded down: a window 633 wide
        // leaves 201 beside the 432 of the editor, so the editor starts at 100.
        const QPoint corner((m_frame->width() - 432) / 2, (m_frame->height() - 185) / 2);
        QCOMPARE(seen, QRect(m_frame->mapToGlobal(corner), QSize(432, 185)));
        m_frame->hide();
        ZKQuickReplyFile::setFilePathForTesting(QString());
    }
};

QTEST_MAIN(TestSettingOptions)
#include "tst_settingoptions.moc"
