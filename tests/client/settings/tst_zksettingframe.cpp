// The settings window on seeded cards, offscreen: the form, page switching,
// the filling of every page at each opening, the editing rules of the
// my-information and head-photo pages, and its life under the friends window.
#include <QTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include "kwglobal.h"
#include "lvautostart.h"
#include "lvconfig.h"
#include "lvtestenv.h"
#include "lvweb.h"
#include "widgetshot.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zklastphotofile.h"
#include "zkmessagemanager.h"
#include "zkregionlists.h"
#include "zksizeablewidgetfilter.h"
#include "settingcontrol.h"
#include "zksettingframe.h"
#include "zkuimanager.h"

namespace {

// The Chinese text in this source is UTF-8, so it is decoded explicitly before being compared with
// what the widgets show.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Compared as a whole string with a button's style sheet, so it has to match the window's own text
// character for character.
const QString Selected = QStringLiteral("QPushButton{border:none;border-image:url(:/img/settings/left_select_click.png);}");

// Seconds of local midnight on the given date, as the window saves birthdays.
std::string birthday(int year, int month, int day)
{
    // QDateTime built from a date and a time uses the local zone, so the number differs between
    // machines, but the date read back on the same machine is the one given.
    return std::to_string(QDateTime(QDate(year, month, day), QTime(0, 0)).toSecsSinceEpoch());
}

// Birth years are counted back from today, so an expected age such as 30 holds in whatever year
// the tests run.
int thisYear()
{
    return QDate::currentDate().year();
}

// The card most tests start from. Several values are chosen to sit at an edge: the signature has
// 80 characters where the window keeps 70, the birthday is the 31st of a month, and the city is
// not the first one in its province's list.
zkVCard fullCard()
{
    zkVCard card;
    card.uid = "1001";
    card.username = "alice";
    card.nick_name = "小爱同学";
    card.signature = std::string(80, 's');
    card.sex = "2";
    card.birthday = birthday(thisYear() - 30, 8, 31);
    card.authemail = "ab@qq.com.c";
    card.authphone = "13800138000";
    card.country = "中国";
    card.province = "北京";
    card.city = "海淀区";
    card.avatar = (lv::setting(QLatin1String(lv::keys::StaticBase)) + "/avatar/default/5_60.png").toStdString();
    return card;
}

QStringList items(QComboBox *box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// Types `text` key by key; QTest::keyClicks takes ASCII only.
void typeText(QWidget *widget, const QString &text)
{
    // Each character goes out as a press and release with no known key code, so only its text
    // counts. Unlike setText(), this passes through the field's input rules one character at a
    // time.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Compares pixels, not file names. The null check comes first because a label without a picture
// and a file that fails to load would otherwise compare as equal.
bool samePicture(const QPixmap &shown, const QString &file)
{
    return !shown.isNull() && shown.toImage() == QPixmap(file).toImage();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and most of them share one
// window, so what one test leaves in a control is what the next one finds. Tests therefore call
// open() to refill the pages, or set a control to a known value first. A slot ending in _data
// supplies the rows for the slot of the same name.
class TestZKSettingFrame : public QObject
{
    Q_OBJECT

private:
    // Declared first, so it is constructed before the other members and destroyed after them.
    LvTestEnv m_env;
    // The addresses the window asked to open, in order, as recorded by the opener installed in
    // initTestCase().
    QList<QUrl> m_opened;
    // The shared window. It is created once the roster entry and card are in place, and destroyed
    // in cleanupTestCase() while the application still exists.
    std::unique_ptr<ZKSettingFrame> m_frame;

    // Finds a control of the shared window by object name. Tests that build a window of their own
    // call findChild() on that window instead.
    template <class T>
    T *w(const char *name) const
    {
        return settingControl<T>(m_frame.get(), name);
    }

    void setCard(const zkVCard &card) { zkFriendsDatas::datasInstance()->setSelfcard(card); }

    void open(const zkVCard &card)
    {
        // The card has to be in place before loadSettings(), which fills the pages from it.
        setCard(card);
        m_frame->loadSettings();
    }

    // A cell that holds a label is covered by it, so the click must go to the label itself. The
    // cell without one, row 2 column 4, is clicked through the viewport, whose coordinates
    // visualRect() uses.
    void clickCell(int row, int column)
    {
        auto *table = w<QTableWidget>("tablePhoto");
        QWidget *cell = table->cellWidget(row, column);
        if (cell)
            QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        else
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualRect(table->model()->index(row, column)).center());
    }

private slots:
    void initTestCase()
    {
        // Addresses are recorded instead of opened. The lambda holds this object, so
        // cleanupTestCase() replaces it before the object goes away.
        lv::setWebOpenerForTesting([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
        ZKUIManager::instance();
        // The account is service staff: its own roster entry lists a staff group.
        UserData self;
        self.name = "alice";
        self.card.username = "alice";
        self.groups << u("游戏运营A组");
        // The roster entry and the card go in before the window is built, because a new window
        // already shows or hides the quick replies according to the groups.
        zkFriendsDatas::datasInstance()->insertOneUser(self);
        setCard(fullCard());
        m_frame.reset(new ZKSettingFrame());
    }

    void cleanupTestCase()
    {
        // The window goes first, while the recording opener is still installed.
        m_frame.reset();
        lv::setWebOpenerForTesting({});
    }

    void init()
    {
        // Runs before each test and each data row, so a size of 1 later on counts only the clicks
        // of that run.
        m_opened.clear();
    }

    // What the form alone gives, before any opening.
    void formBeforeTheFirstOpening()
    {
        // A window of its own, on which loadSettings() is not called, so the values below come
        // from construction alone.
        ZKSettingFrame fresh;
        QCOMPARE(fresh.size(), QSize(560, 450));
        QCOMPARE(fresh.minimumSize(), QSize(560, 450));
        QCOMPARE(fresh.objectName(), QStringLiteral("ZKSettingFrame"));
        QCOMPARE(fresh.windowTitle(), u("我的设置"));
        QVERIFY(fresh.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!fresh.parent());
        auto *stack = fresh.findChild<QStackedWidget *>("stackedWidget");
        QCOMPARE(stack->count(), 5);
        const QStringList pages = {"page", "page_2", "page_3", "page_4", "page_5"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(stack->widget(i)->objectName(), pages.at(i));
        // The form starts on the system page, while an opening moves to the my-information page,
        // as emptyCard() checks.
        QCOMPARE(stack->currentIndex(), int(ZKSettingFrame::SystemPage));

        QCOMPARE(items(fresh.findChild<QComboBox *>("cbSex")), (QStringList{u("男"), u("女")}));
        QCOMPARE(items(fresh.findChild<QComboBox *>("cbBirth_Month")),
                 QString("1 2 3 4 5 6 7 8 9 10 11 12").split(' '));
        // These lists get their entries only when the window is opened. After that there are 97
        // ages and 223 countries, for example.
        for (const char *empty : {"cbAge", "cbBirth_Day", "cbCountry", "cbProvince", "cbCity"})
            QCOMPARE(fresh.findChild<QComboBox *>(empty)->count(), 0);
        // A fixed text of the form: the day list is still empty, so no birthday stands behind this
        // sign.
        QCOMPARE(fresh.findChild<QLabel *>("lbXing")->text(), u("巨蟹座"));
        QCOMPARE(fresh.findChild<QLineEdit *>("leExtractMsg")->text(), QStringLiteral("Ctrl+D"));
        QCOMPARE(fresh.findChild<QLineEdit *>("leScreenShot")->text(), QStringLiteral("Ctrl+T"));
        QCOMPARE(fresh.findChild<QLineEdit *>("leHideAll")->text(), QStringLiteral("Alt+X"));
        QCOMPARE(fresh.findChild<QLabel *>("lbMsgStatus")->text(), u("打开"));
        QCOMPARE(fresh.findChild<QLabel *>("lbSysStatus")->text(), u("打开"));
        QCOMPARE(fresh.findChild<QPushButton *>("pbQuickReply")->text(), u("快捷回复速设置入口"));
        QCOMPARE(fresh.findChild<QLabel *>("label_19")->text(), u("您可以设置开启不同类型的声音设置,点击可以切换\"状态\":"));
        for (const char *button : {"pbChangePhoto", "pbMyInfo", "pbSysSet", "pbHotkeySet", "pbVoiceInfo"})
            QCOMPARE(fresh.findChild<QPushButton *>(button)->size(), QSize(150, 30));

        auto *table = fresh.findChild<QTableWidget *>("tablePhoto");
        QVERIFY(table->horizontalHeader()->isHidden());
        QVERIFY(table->verticalHeader()->isHidden());
        QVERIFY(!table->isCornerButtonEnabled());
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);

        // Card text is never read as markup.
        for (const char *label : {"lbAccount", "lbMail", "lbMobile"})
            QCOMPARE(fresh.findChild<QLabel *>(label)->textFormat(), Qt::PlainText);
        // Quick replies are for the service staff only.
        QVERIFY(!fresh.findChild<QWidget *>("widget_13")->isHidden());
    }

    // Rewrites the account's roster entry with an ordinary friends group and builds a new window,
    // since the shared one was made while the account was staff.
    void quickRepliesHiddenFromPlayers()
    {
        UserData player = zkFriendsDatas::datasInstance()->getUserData(QStringLiteral("alice"));
        player.groups = QStringList{u("我的好友")};
        zkFriendsDatas::datasInstance()->insertOneUser(player);
        ZKSettingFrame window;
        QVERIFY(window.findChild<QWidget *>("widget_13")->isHidden());
        // The staff group goes back into the shared roster, because fullCardFillsEveryPage() later
        // expects the quick replies to be shown.
        player.groups = QStringList{u("游戏运营A组")};
        zkFriendsDatas::datasInstance()->insertOneUser(player);
    }

    // Two different rules meet here. Some characters are refused as they are typed, so they never
    // reach the text, while a text that is too short stays in the field but is not acceptable.
    void nicknameField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("two characters") << u("小爱") << u("小爱") << true;
        QTest::newRow("ten characters") << "abcdefghij" << "abcdefghij" << true;
        // Ten characters is the limit: the k is dropped and the ten before it stay, which is still
        // an acceptable nick.
        QTest::newRow("eleventh is refused") << "abcdefghijk" << "abcdefghij" << true;
        QTest::newRow("one character") << "a" << "a" << false;
        // The @ is refused only as the first character. Here the field is still empty when it
        // arrives, so b and c then make up the whole text.
        QTest::newRow("leading at is refused") << "@bc" << "bc" << true;
        QTest::newRow("blank is refused") << "a b" << "ab" << true;
        QTest::newRow("at inside is fine") << "a@b" << "a@b" << true;
    }
    void nicknameField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, acceptable);
        auto *nick = w<QLineEdit>("leNick");
        // The field is shared between the rows, so the text left by the previous one is cleared
        // before typing.
        nick->clear();
        typeText(nick, typed);
        QCOMPARE(nick->text(), kept);
        QCOMPARE(nick->hasAcceptableInput(), acceptable);
    }

    void pageSlotsSelectTheirPage_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page");
        QTest::newRow("photo") << "pbChangePhoto" << int(ZKSettingFrame::PhotoPage);
        QTest::newRow("my info") << "pbMyInfo" << int(ZKSettingFrame::MyInfoPage);
        QTest::newRow("system") << "pbSysSet" << int(ZKSettingFrame::SystemPage);
        QTest::newRow("hot keys") << "pbHotkeySet" << int(ZKSettingFrame::HotkeyPage);
        QTest::newRow("sounds") << "pbVoiceInfo" << int(ZKSettingFrame::SoundPage);
    }
    void pageSlotsSelectTheirPage()
    {
        QFETCH(QString, button);
        QFETCH(int, page);
        QTest::mouseClick(m_frame->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(w<QStackedWidget>("stackedWidget")->currentIndex(), page);
        // Both sides are true or false: the clicked button must have the selected style, and each
        // of the other four must not.
        for (const char *b : {"pbChangePhoto", "pbMyInfo", "pbSysSet", "pbHotkeySet", "pbVoiceInfo"})
            QCOMPARE(w<QPushButton>(b)->styleSheet() == Selected, button == QLatin1String(b));
    }

    void emptyCard()
    {
        // With the stored login and the autostart entry gone, the check boxes below show what
        // their absence means.
        QFile::remove(ZKMessageManager::mmInstance()->loginInfoDir() + "lastlogininfo.info");
        QFile::remove(lv::autostartEntryPath());
        // A card without a birthday leaves the month as it was, so it is set to January here to
        // make the expected month, day and sign certain.
        w<QComboBox>("cbBirth_Month")->setCurrentIndex(0);
        open(zkVCard());
        QCOMPARE(w<QStackedWidget>("stackedWidget")->currentIndex(), int(ZKSettingFrame::MyInfoPage));
        // The label is built as name, blank, uid in brackets, so an empty card leaves just the
        // blank and the brackets.
        QCOMPARE(w<QLabel>("lbAccount")->text(), QStringLiteral(" ()"));
        QVERIFY(w<QLineEdit>("leNick")->text().isEmpty());
        QVERIFY(w<QPlainTextEdit>("teMood")->toPlainText().isEmpty());
        QCOMPARE(w<QComboBox>("cbSex")->currentText(), u("男"));
        QCOMPARE(w<QComboBox>("cbAge")->currentText(), QStringLiteral("3"));
        // The ages run from 3 to 99, which makes 97 entries.
        QCOMPARE(w<QComboBox>("cbAge")->count(), 97);
        QCOMPARE(w<QComboBox>("cbBirth_Month")->currentText(), QStringLiteral("1"));
        QCOMPARE(w<QComboBox>("cbBirth_Day")->currentText(), QStringLiteral("1"));
        QCOMPARE(w<QLabel>("lbXing")->text(), u("摩羯座"));
        QVERIFY(w<QLabel>("lbMail")->isHidden());
        QVERIFY(w<QLabel>("lbMobile")->isHidden());
        QVERIFY(w<QToolButton>("tbNick")->isHidden());
        // An empty country falls back to this entry. It has no provinces to offer, so the two
        // boxes below are hidden.
        QCOMPARE(w<QComboBox>("cbCountry")->currentText(), u("蒙古"));
        QVERIFY(w<QComboBox>("cbProvince")->isHidden());
        QVERIFY(w<QComboBox>("cbCity")->isHidden());
        QCOMPARE(w<QCheckBox>("ckbAuto")->checkState(), Qt::Unchecked);
        QCOMPARE(w<QCheckBox>("ckbRunOpen")->checkState(), Qt::Unchecked);
        // No stored option: opening the recent game is on.
        QCOMPARE(w<QCheckBox>("ckbOpenNearGame")->checkState(), Qt::Checked);
        // A card without an avatar shows the first built-in picture.
        QVERIFY(samePicture(w<QLabel>("lbPhoto")->pixmap(), ":/img/headphoto/1_60.png"));
    }

    void fullCardFillsEveryPage()
    {
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        // The three stored options are set to the opposite of what emptyCard() expects, so a check
        // box that was not refilled would still show the old state and fail.
        mm->saveLoginInfo(QStringLiteral("alice"), QStringLiteral("pw"), 2, 2);
        mm->setOpenNearGame(QStringLiteral("alice"), false);
        // Opening a file for writing does not create its directory, so the path is made first.
        QDir().mkpath(QFileInfo(lv::autostartEntryPath()).path());
        QFile entry(lv::autostartEntryPath());
        QVERIFY(entry.open(QIODevice::WriteOnly)); // present, even empty, counts
        entry.close();

        open(fullCard());
        QCOMPARE(w<QLabel>("lbAccount")->text(), QStringLiteral("alice (1001)"));
        QCOMPARE(w<QLineEdit>("leNick")->text(), u("小爱同学"));
        // The card's signature has 80 characters, and the page cuts it to 70.
        QCOMPARE(w<QPlainTextEdit>("teMood")->toPlainText(), QString(70, 's'));
        QCOMPARE(w<QComboBox>("cbSex")->currentText(), u("女"));
        // The age is the difference of the years alone, so it is 30 whether or not 31 August has
        // passed yet.
        QCOMPARE(w<QComboBox>("cbAge")->currentText(), QStringLiteral("30"));
        QCOMPARE(w<QComboBox>("cbBirth_Month")->currentText(), QStringLiteral("8"));
        QCOMPARE(w<QComboBox>("cbBirth_Day")->count(), 31);
        QCOMPARE(w<QComboBox>("cbBirth_Day")->currentText(), QStringLiteral("31"));
        QCOMPARE(w<QLabel>("lbXing")->text(), u("处女座"));
        QVERIFY(!w<QLabel>("lbMail")->isHidden());
        // The first two characters and the last stay, and the rest become stars one for one: 11
        // characters in, 2 + 8 + 1 out. The phone number below keeps three digits and the last: 3
        // + 7 + 1.
        QCOMPARE(w<QLabel>("lbMail")->text(), QStringLiteral("ab********c"));
        QVERIFY(!w<QLabel>("lbMobile")->isHidden());
        QCOMPARE(w<QLabel>("lbMobile")->text(), QStringLiteral("138*******0"));
        QCOMPARE(w<QComboBox>("cbCountry")->currentText(), u("中国"));
        QCOMPARE(w<QComboBox>("cbProvince")->currentText(), u("北京"));
        QCOMPARE(w<QComboBox>("cbCity")->currentText(), u("海淀区"));
        // The card's city is not the first entry, so its selection above comes from a match and
        // not from the default.
        QCOMPARE(w<QComboBox>("cbCity")->itemText(0), u("通州区"));
        QVERIFY(!w<QComboBox>("cbProvince")->isHidden());
        QCOMPARE(w<QCheckBox>("ckbAuto")->checkState(), Qt::Checked);
        QCOMPARE(w<QCheckBox>("ckbRunOpen")->checkState(), Qt::Checked);
        QCOMPARE(w<QCheckBox>("ckbOpenNearGame")->checkState(), Qt::Unchecked);
        // The card holds a web address ending in 5_60.png, and the built-in picture of the same
        // name is shown for it.
        QVERIFY(samePicture(w<QLabel>("lbPhoto")->pixmap(), ":/img/headphoto/5_60.png"));
        QVERIFY(!w<QWidget>("widget_13")->isHidden());
        // The hot-key and sound pages keep what they showed.
        QCOMPARE(w<QLineEdit>("leHideAll")->text(), QStringLiteral("Alt+X"));
        QCOMPARE(w<QLabel>("lbMsgStatus")->text(), u("打开"));
        // Removed again so that the autostart entry does not stay behind for later tests.
        QFile::remove(lv::autostartEntryPath());
    }

    // A second opening offers the birth month's days (never the fixed 30)
    // and doubles no list.
    void secondOpening_data()
    {
        QTest::addColumn<std::string>("first");
        QTest::addColumn<std::string>("second");
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("day");
        // Twenty years back lies well inside the age list, so only month and day matter in these
        // rows.
        const int y = thisYear() - 20;
        QTest::newRow("31st again") << birthday(y, 8, 31) << birthday(y, 8, 31) << "8" << 31 << "31";
        // The day list has to shrink from 31 entries to 29 and still select the 10th. February
        // offers 29 days whatever the birth year.
        QTest::newRow("from the 31st to February")
            << birthday(y, 8, 31) << birthday(y, 2, 10) << "2" << 29 << "10";
        // The second card has no birthday, so February stays from the first opening, but the day
        // goes back to 1.
        QTest::newRow("February, then no birthday") << birthday(y, 2, 10) << std::string() << "2" << 29 << "1";
        // The month is December both times, so the day has to move from 25 to 31 without any
        // change of month to trigger it.
        QTest::newRow("same month, other day") << birthday(y, 12, 25) << birthday(y, 12, 31) << "12" << 31 << "31";
    }
    void secondOpening()
    {
        QFETCH(std::string, first);
        QFETCH(std::string, second);
        QFETCH(QString, month);
        QFETCH(int, days);
        QFETCH(QString, day);
        zkVCard card = fullCard();
        // Only the birthday differs between the two openings; the rest of the card stays the same.
        card.birthday = first;
        open(card);
        card.birthday = second;
        open(card);
        // Each count below is that of a single filling. A list that was added to without being
        // cleared would show double, for example 194 ages.
        QCOMPARE(w<QComboBox>("cbAge")->count(), 97);
        QCOMPARE(w<QComboBox>("cbBirth_Month")->count(), 12);
        QCOMPARE(w<QComboBox>("cbBirth_Month")->currentText(), month);
        QCOMPARE(w<QComboBox>("cbBirth_Day")->count(), days);
        QCOMPARE(w<QComboBox>("cbBirth_Day")->currentText(), day);
        QCOMPARE(w<QComboBox>("cbCountry")->count(), 223);
        QCOMPARE(w<QComboBox>("cbProvince")->count(), 34);
        QCOMPARE(w<QComboBox>("cbCity")->count(), 17);
        QCOMPARE(m_frame->provinceCityMap().size(), 472);
    }

    void birthdayOfCard_data()
    {
        QTest::addColumn<std::string>("stored");
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("sign");
        const int y = thisYear();
        // This row and the next lie at opposite ends of the year and both give 30, because the age
        // ignores month and day.
        QTest::newRow("30 years, birthday to come") << birthday(y - 30, 12, 25) << "30" << "12" << "25" << u("摩羯座");
        QTest::newRow("30 years, birthday past") << birthday(y - 30, 1, 2) << "30" << "1" << "2" << u("摩羯座");
        // 22 June is the first day of this sign.
        QTest::newRow("cancer") << birthday(y - 10, 6, 22) << "10" << "6" << "22" << u("巨蟹座");
        // 2000 was a leap year, so the date exists and day 29 can be selected. The age is worked
        // out because the birth year is fixed.
        QTest::newRow("29 February") << birthday(2000, 2, 29) << QString::number(y - 2000) << "2" << "29" << u("双鱼座");
        // Outside the age list: no age selected, the date still shown.
        QTest::newRow("born this year") << birthday(y, 3, 1) << "" << "3" << "1" << u("双鱼座");
        // One year past the end of the list, which stops at 99, so the age box shows nothing.
        QTest::newRow("100 years") << birthday(y - 100, 4, 20) << "" << "4" << "20" << u("金牛座");
        // No birthday: the lists' first entries and the month kept.
        QTest::newRow("not a number") << std::string("soon") << "3" << "4" << "1" << u("白羊座");
        // This is the largest signed 64-bit number. It can be read as a number, but as seconds it
        // lies beyond any date QDateTime can hold, so it counts as no birthday.
        QTest::newRow("out of range") << std::string("9223372036854775807") << "3" << "4" << "1" << u("白羊座");
    }
    void birthdayOfCard()
    {
        QFETCH(std::string, stored);
        QFETCH(QString, age);
        QFETCH(QString, month);
        QFETCH(QString, day);
        QFETCH(QString, sign);
        // Index 3 is April. The rows without a usable birthday keep this month and so expect 4,
        // day 1 and the sign of 1 April.
        w<QComboBox>("cbBirth_Month")->setCurrentIndex(3);
        zkVCard card = fullCard();
        card.birthday = stored;
        open(card);
        QCOMPARE(w<QComboBox>("cbAge")->currentText(), age);
        QCOMPARE(w<QComboBox>("cbBirth_Month")->currentText(), month);
        QCOMPARE(w<QComboBox>("cbBirth_Day")->currentText(), day);
        QCOMPARE(w<QLabel>("lbXing")->text(), sign);
    }

    void monthChoice_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("sign");
        // The sign belongs to the 1st of the month, since choosing a month puts the day back to 1.
        QTest::newRow("February") << 2 << 29 << u("水瓶座");
        QTest::newRow("April") << 4 << 30 << u("白羊座");
        QTest::newRow("July") << 7 << 31 << u("巨蟹座");
        QTest::newRow("November") << 11 << 30 << u("天蝎座");
        QTest::newRow("December") << 12 << 31 << u("射手座");
    }
    void monthChoice()
    {
        QFETCH(int, month);
        QFETCH(int, days);
        QFETCH(QString, sign);
        open(fullCard());
        // Index 20 is the 21st, so the return to day 1 below is a visible change. No row uses
        // August, the card's own month, because choosing it again would not change the box.
        w<QComboBox>("cbBirth_Day")->setCurrentIndex(20);
        w<QComboBox>("cbBirth_Month")->setCurrentIndex(month - 1);
        QCOMPARE(w<QComboBox>("cbBirth_Day")->count(), days);
        QCOMPARE(w<QComboBox>("cbBirth_Day")->currentText(), QStringLiteral("1"));
        QCOMPARE(w<QLabel>("lbXing")->text(), sign);
        // Choosing a day must update the sign too. In December, the 1st and the 25th fall under
        // different signs, so that is the month where it is checked.
        w<QComboBox>("cbBirth_Day")->setCurrentText(QStringLiteral("25"));
        if (month == 12)
            QCOMPARE(w<QLabel>("lbXing")->text(), u("摩羯座"));
    }

    void regionOfCard_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("shownCountry");
        QTest::addColumn<QString>("shownProvince"); // empty: boxes hidden
        QTest::addColumn<QString>("shownCity");
        QTest::addColumn<int>("cities");
        // The word null stored in a card counts as no choice, so province and city fall back to
        // their defaults.
        QTest::newRow("China, null, null") << u("中国") << "null" << "null" << u("中国") << u("上海") << u("崇明区") << 19;
        QTest::newRow("China, Beijing") << u("中国") << u("北京") << u("海淀区") << u("中国") << u("北京") << u("海淀区") << 17;
        // The province falls back to 上海, but the card's city is still looked up there and found,
        // so it is kept.
        QTest::newRow("unknown province") << u("中国") << u("火星") << u("闵行区") << u("中国") << u("上海") << u("闵行区") << 19;
        // The province is known but the city belongs to another one, so the first city of 北京 is
        // selected.
        QTest::newRow("unknown city") << u("中国") << u("北京") << u("浦东") << u("中国") << u("北京") << u("通州区") << 17;
        // This province has a single city entry whose text is empty. The boxes are therefore
        // shown, with a count of 1 and no visible city name.
        QTest::newRow("Macau") << u("中国") << u("澳门") << "" << u("中国") << u("澳门") << "" << 1;
        // Outside China the card's province and city are ignored and both boxes are hidden. A city
        // count of 0 marks such rows.
        QTest::newRow("Japan") << u("日本") << u("北京") << u("海淀区") << u("日本") << "" << "" << 0;
        QTest::newRow("empty") << "" << "" << "" << u("蒙古") << "" << "" << 0;
        QTest::newRow("null") << "null" << "" << "" << u("蒙古") << "" << "" << 0;
        QTest::newRow("unknown country") << u("火星") << "" << "" << u("蒙古") << "" << "" << 0;
    }
    void regionOfCard()
    {
        QFETCH(QString, country);
        QFETCH(QString, province);
        QFETCH(QString, city);
        QFETCH(QString, shownCountry);
        QFETCH(QString, shownProvince);
        QFETCH(QString, shownCity);
        QFETCH(int, cities);
        zkVCard card = fullCard();
        card.country = country.toStdString();
        card.province = province.toStdString();
        card.city = city.toStdString();
        open(card);
        QCOMPARE(w<QComboBox>("cbCountry")->count(), 223);
        QCOMPARE(w<QComboBox>("cbCountry")->currentText(), shownCountry);
        QCOMPARE(w<QComboBox>("cbProvince")->isHidden(), shownProvince.isEmpty() && cities == 0);
        QCOMPARE(w<QComboBox>("cbCity")->isHidden(), shownProvince.isEmpty() && cities == 0);
        // Hidden boxes may still hold entries from an earlier card, as countryChoice() shows, so
        // their contents are compared only when they are visible.
        if (cities > 0) {
            QCOMPARE(w<QComboBox>("cbProvince")->currentText(), shownProvince);
            QCOMPARE(w<QComboBox>("cbCity")->currentText(), shownCity);
            QCOMPARE(w<QComboBox>("cbCity")->count(), cities);
            // For 澳门 the expected city text is empty, which is also what a box with nothing
            // selected returns. The index tells the two apart.
            QCOMPARE(w<QComboBox>("cbCity")->currentIndex() >= 0, true);
        }
    }

    void countryChoice()
    {
        open(fullCard());
        auto *country = w<QComboBox>("cbCountry");
        country->setCurrentText(u("日本"));
        QVERIFY(w<QComboBox>("cbProvince")->isHidden());
        QVERIFY(w<QComboBox>("cbCity")->isHidden());
        // Hidden, not emptied.
        QCOMPARE(w<QComboBox>("cbProvince")->currentText(), u("北京"));
        country->setCurrentText(u("中国"));
        QVERIFY(!w<QComboBox>("cbProvince")->isHidden());
        QCOMPARE(w<QComboBox>("cbProvince")->count(), 34);
        // Coming back to China starts from the default province, not from the 北京 the hidden box
        // was still holding.
        QCOMPARE(w<QComboBox>("cbProvince")->currentText(), u("上海"));
        // The city list must follow the province, so it is compared with the entries the window's
        // own map gives for it.
        QCOMPARE(items(w<QComboBox>("cbCity")), ZKRegionLists::cities(m_frame->provinceCityMap(), u("上海")));
        w<QComboBox>("cbProvince")->setCurrentText(u("吉林"));
        QCOMPARE(w<QComboBox>("cbCity")->count(), 9);
        QCOMPARE(w<QComboBox>("cbCity")->currentText(), u("延边"));
    }

    void signatureWhileTyping()
    {
        zkVCard card = fullCard();
        // 65 characters leave room for five more before the limit of 70.
        card.signature = QString(65, 'm').toStdString();
        open(card);
        auto *mood = w<QPlainTextEdit>("teMood");
        QTextCursor c = mood->textCursor();
        c.setPosition(30);
        // textCursor() returns a copy, so the moved cursor has to be set back on the editor to
        // take effect.
        mood->setTextCursor(c);
        mood->insertPlainText(QStringLiteral("0123456789"));
        // Of the ten inserted characters the first five fit and the rest are dropped. The text
        // behind the cursor is kept whole: 30 + 5 + 35 = 70.
        QCOMPARE(mood->toPlainText(), QString(30, 'm') + "01234" + QString(35, 'm'));
        // The cursor stands right after the part that was kept, 30 + 5, and does not jump to the
        // end.
        QCOMPARE(mood->textCursor().position(), 35);
        // No line break from the keyboard.
        QTest::keyClick(mood, Qt::Key_Return);
        QTest::keyClick(mood, Qt::Key_Enter);
        QVERIFY(!mood->toPlainText().contains('\n'));
        QCOMPARE(mood->toPlainText().size(), 70);
        // A character outside the BMP at the limit is not split.
        card.signature = (QString(69, 'w') + QString::fromUcs4(U"\U0001F600", 1) + "tail").toStdString();
        open(card);
        // The emoji takes two UTF-16 units, so 69 + 2 passes the limit by one. Cutting at 70 would
        // leave half of it, so it is dropped whole along with the text after it.
        QCOMPARE(mood->toPlainText(), QString(69, 'w'));
    }

    // The signal for finished editing is emitted by hand, so no focus change is needed, and the
    // server's answers are passed straight to slotCheckNickname(). The word error means the nick
    // is taken, and an empty answer means it is free.
    void nicknameIndicator()
    {
        open(fullCard());
        auto *nick = w<QLineEdit>("leNick");
        auto *indicator = w<QToolButton>("tbNick");
        QVERIFY(indicator->isHidden());
        // The own nick needs no question to the server.
        QMetaObject::invokeMethod(nick, "editingFinished");
        QVERIFY(!indicator->isHidden());
        QCOMPARE(indicator->text(), u("昵称可用"));
        QVERIFY(indicator->styleSheet().contains("#6dbc12"));

        m_frame->slotCheckNickname("error");
        QCOMPARE(indicator->text(), u("昵称被占用"));
        QVERIFY(indicator->styleSheet().contains("#ff0000"));
        QVERIFY(!indicator->icon().isNull());
        m_frame->slotCheckNickname("");
        QCOMPARE(indicator->text(), u("昵称可用"));
        // Leaves a refusal showing, so that the next opening has something to clear.
        m_frame->slotCheckNickname("error");

        // A refusal of the last opening does not linger unseen.
        open(fullCard());
        QVERIFY(indicator->isHidden());
        QVERIFY(indicator->text().isEmpty());
    }

    void photoTable()
    {
        open(fullCard());
        // Starts from picture 2, which differs from the card's picture 5. The token contains an
        // ampersand to test how the address is built later on.
        m_frame->setPhotoAndToken(QStringLiteral(":/img/headphoto/2_60.png"), QStringLiteral("tok&1"));
        QTest::mouseClick(w<QPushButton>("pbChangePhoto"), Qt::LeftButton);
        auto *table = w<QTableWidget>("tablePhoto");
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 5);
        QCOMPARE(table->rowHeight(2), 76);
        QCOMPARE(table->columnWidth(4), 76);
        // Five columns of 76 make 380 and three rows of 76 make 228, so the whole table fits
        // without scrolling.
        QCOMPARE(table->minimumSize(), QSize(380, 228));
        int labels = 0;
        // Cell n sits at row n / 5 and column n % 5 and shows picture n + 1. Picture 14 is at row
        // 2, column 3, and cell 14 is the empty one.
        for (int n = 0; n < 15; ++n) {
            auto *label = qobject_cast<QLabel *>(table->cellWidget(n / 5, n % 5));
            if (n == 14) {
                QVERIFY(!label);
                continue;
            }
            QVERIFY(label);
            QVERIFY(samePicture(label->pixmap(), QStringLiteral(":/img/headphoto/%1_60.png").arg(n + 1)));
            ++labels;
        }
        QCOMPARE(labels, 14);
        // A second visit rebuilds the table without keeping the old labels.
        QPointer<QWidget> old = table->cellWidget(0, 0);
        // The slot is called directly, as the page is already showing. The guarded pointer taken
        // before it turns null once the old label is deleted.
        m_frame->on_pbChangePhoto_clicked();
        // Waits instead of checking at once, since the label may be deleted only when the event
        // loop runs.
        QTRY_VERIFY(!old);

        // The empty last cell does nothing.
        QFile::remove(ZKLastPhotoFile::filePath());
        // The last-photo file was removed just before, so its absence afterwards proves that this
        // click wrote nothing.
        clickCell(2, 4);
        QCOMPARE(m_frame->photoChoice(), QStringLiteral("null"));
        QVERIFY(!QFileInfo::exists(ZKLastPhotoFile::filePath()));
        QVERIFY(samePicture(w<QLabel>("lbPhoto")->pixmap(), ":/img/headphoto/2_60.png"));

        // Row 1, column 1 is cell 1 * 5 + 1 = 6, which holds picture 7. The choice changes the
        // path, the preview and the stored last photo together.
        clickCell(1, 1);
        QCOMPARE(m_frame->photoPath(), QStringLiteral(":/img/headphoto/7_60.png"));
        QCOMPARE(m_frame->photoChoice(), QStringLiteral("default"));
        QVERIFY(samePicture(w<QLabel>("lbPhoto")->pixmap(), ":/img/headphoto/7_60.png"));
        QCOMPARE(ZKLastPhotoFile::photoOf("alice"), QStringLiteral(":/img/headphoto/7_60.png"));
        QVERIFY(m_opened.isEmpty());

        // The custom-avatar entry opens the page and keeps the chosen photo.
        clickCell(2, 3);
        // Cell 13 is the custom entry. Only the preview and the kind of choice change; the path
        // and the last-photo file stay on picture 7.
        QCOMPARE(m_opened.size(), 1);
        const QUrl page = m_opened.first();
        QVERIFY(page.toString().startsWith(kw::URL_CustomAvatar));
        QCOMPARE(QUrlQuery(page).queryItemValue("uid", QUrl::FullyDecoded), QStringLiteral("1001"));
        // The ampersand must be encoded in the address. Left as it is, it would end the value and
        // the token would read as tok.
        QCOMPARE(QUrlQuery(page).queryItemValue("token", QUrl::FullyDecoded), QStringLiteral("tok&1"));
        QCOMPARE(QUrlQuery(page).queryItemValue("ver"), QStringLiteral("3"));
        QCOMPARE(m_frame->photoChoice(), QStringLiteral("custom"));
        QCOMPARE(m_frame->photoPath(), QStringLiteral(":/img/headphoto/7_60.png"));
        QVERIFY(samePicture(w<QLabel>("lbPhoto")->pixmap(), ":/img/headphoto/14_60.png"));
        QCOMPARE(ZKLastPhotoFile::photoOf("alice"), QStringLiteral(":/img/headphoto/7_60.png"));
    }

    void safetyCentre_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("mail") << "tbMail";
        QTest::newRow("mobile") << "tbMobile";
    }
    void safetyCentre()
    {
        QFETCH(QString, button);
        zkVCard card = fullCard();
        // A blank in the uid and a plus in the token below must both come back from the query
        // unchanged.
        card.uid = "10 01";
        open(card);
        m_frame->setPhotoAndToken(QString(), QStringLiteral("a+b"));
        auto *tb = m_frame->findChild<QToolButton *>(button);
        QTest::mouseClick(tb, Qt::LeftButton);
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(m_opened.first().toString().startsWith(kw::URL_SAFE_CENTER));
        const QUrlQuery query(m_opened.first());
        QCOMPARE(query.queryItemValue("uid", QUrl::FullyDecoded), QStringLiteral("10 01"));
        QCOMPARE(query.queryItemValue("token", QUrl::FullyDecoded), QStringLiteral("a+b"));

        // Enter and leave events are sent directly, so the result does not depend on a real
        // pointer. The cursor is checked on the window, not on the button.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QVERIFY(QCoreApplication::sendEvent(tb, &enter));
        QCOMPARE(m_frame->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tb, &leave);
        QCOMPARE(m_frame->cursor().shape(), Qt::ArrowCursor);
    }

    void hotkeyFieldsTakeNoTypedText()
    {
        for (const char *name : {"leExtractMsg", "leScreenShot", "leHideAll"}) {
            auto *field = w<QLineEdit>(name);
            const QString before = field->text();
            typeText(field, QStringLiteral("abc"));
            QCOMPARE(field->text(), before);
            // Backspace is no editing key here: it clears the hot key.
            QTest::keyClick(field, Qt::Key_Backspace);
            QCOMPARE(field->text(), u("无"));
            // Opening the window does not reset the hot-key fields, so the old text is put back by
            // hand.
            field->setText(before);
        }
    }

    void headPhotoShownAndRestored()
    {
        open(fullCard());
        m_frame->setPhotoAndToken(QStringLiteral(":/img/headphoto/3_60.png"), QStringLiteral("t"));
        QCOMPARE(m_frame->photoPath(), QStringLiteral(":/img/headphoto/3_60.png"));
        // setPhotoAndToken() sets both the current photo and the one remembered from the opening,
        // which closing restores.
        QCOMPARE(m_frame->openedPhotoPath(), QStringLiteral(":/img/headphoto/3_60.png"));
        QCOMPARE(m_frame->token(), QStringLiteral("t"));
        QVERIFY(samePicture(w<QLabel>("lbPhoto")->pixmap(), ":/img/headphoto/3_60.png"));
        // The own card's avatar, whatever the chosen file.
        m_frame->updateHeadImg();
        QVERIFY(samePicture(w<QLabel>("lbPhoto")->pixmap(), ":/img/headphoto/5_60.png"));
        // updateHeadImg() changes only the preview. The chosen path stays on picture 3 although
        // picture 5 is shown.
        QCOMPARE(m_frame->photoPath(), QStringLiteral(":/img/headphoto/3_60.png"));

        // Cancel and the title bar's close put the opened photo back and hide.
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        // The preview shows picture 5 at this point, so its return to picture 3 can only come from
        // the close button.
        QTest::mouseClick(w<QToolButton>("close"), Qt::LeftButton);
        QVERIFY(!m_frame->isVisible());
        QVERIFY(samePicture(w<QLabel>("lbPhoto")->pixmap(), ":/img/headphoto/3_60.png"));
        // A file that cannot be loaded shows nothing.
        m_frame->setPhotoAndToken(QStringLiteral("/nonexistent.png"), QString());
        QVERIFY(w<QLabel>("lbPhoto")->pixmap().isNull());
    }

    void dialogsOpenCentred_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("even") << QSize(432, 186);
        // With the window at 560 by 450, the halves are 64.5 and 132.5, and integer division drops
        // the fraction. The even row gives the same 64 and 132 exactly.
        QTest::newRow("odd difference") << QSize(431, 185);
    }
    void dialogsOpenCentred()
    {
        QFETCH(QSize, size);
        // Moved away from the screen's corner, so that a position relative to the window and one
        // relative to the screen cannot be mistaken for each other.
        m_frame->move(100, 80);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        QDialog dialog;
        dialog.setFixedSize(size);
        QPoint seen;
        // execCentred() does not return until the dialog is finished, so the timer fires inside
        // it, notes the position and accepts the dialog to let the test go on.
        QTimer::singleShot(0, &dialog, [&] {
            seen = dialog.pos();
            QVERIFY(dialog.isModal());
            dialog.accept();
        });
        m_frame->execCentred(&dialog);
        const QPoint expected((m_frame->width() - size.width()) / 2, (m_frame->height() - size.height()) / 2);
        QCOMPARE(seen, m_frame->mapToGlobal(expected));
        m_frame->hide();
    }

    // The move-and-resize filter asks for maximise or restore; this window
    // has no slot for it, so it keeps its size and state.
    void titleStripDoubleClickChangesNothing()
    {
        open(fullCard());
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        auto *filter = m_frame->findChild<ZKSizeableWidgetFilter *>();
        QVERIFY(filter);
        // The spy proves that the double click did reach the filter. Without it, an unchanged
        // window could just mean a missed click.
        QSignalSpy asked(filter, &ZKSizeableWidgetFilter::signalMaxOrNormal);
        const QRect before = m_frame->geometry();
        QWidget *strip = w<QWidget>("widget");
        QTest::mouseDClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, strip->height() / 2));
        QCOMPARE(asked.count(), 1);
        // Lets any queued reaction to the request run before the geometry is compared.
        QCoreApplication::processEvents();
        QCOMPARE(m_frame->geometry(), before);
        QCOMPARE(m_frame->windowState(), Qt::WindowNoState);
        m_frame->hide();
    }

    void minimiseButton()
    {
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        QTest::mouseClick(w<QToolButton>("minimize"), Qt::LeftButton);
        QTRY_VERIFY(m_frame->isMinimized());
        // A minimised window still counts as visible, which tells it apart from one that was
        // merely hidden.
        QVERIFY(m_frame->isVisible());
        // Clears the minimised state before hiding, so that later tests which show the window get
        // it at normal size.
        m_frame->showNormal();
        m_frame->hide();
    }

    void friendsWindowOwnsIt()
    {
        // Guarded pointers are used because the friends window deletes itself when closed, and the
        // test has to notice that for both windows.
        QPointer<zkFriendsFrame> friends = new zkFriendsFrame();
        QPointer<ZKSettingFrame> settings = friends->settingFrame();
        QVERIFY(settings);
        // Without a parent, the settings window is not deleted by Qt's object tree, so its end
        // together with the friends window has to be checked separately.
        QVERIFY(!settings->parent());
        friends->openSettingFrame();
        QVERIFY(settings->isVisible());
        QCOMPARE(settings->findChild<QStackedWidget *>("stackedWidget")->currentIndex(),
                 int(ZKSettingFrame::MyInfoPage));
        // Leaves the my-information page, so that the return to it at the next opening shows.
        settings->on_pbSysSet_clicked();
        settings->close();
        QCoreApplication::processEvents();
        // Closing only hides the settings window. The next opening brings back the same object, as
        // the comparison below confirms.
        QVERIFY(settings && !settings->isVisible());
        friends->openSettingFrame();
        QCOMPARE(friends->settingFrame(), settings.data());
        QCOMPARE(settings->findChild<QStackedWidget *>("stackedWidget")->currentIndex(),
                 int(ZKSettingFrame::MyInfoPage));
        friends->close();
        QTRY_VERIFY(!friends);
        // By the time the friends window is gone, the settings window must be gone as well.
        QVERIFY(!settings);
    }

    void shotsOfFivePages()
    {
        open(fullCard());
        m_frame->setPhotoAndToken(QStringLiteral(":/img/headphoto/5_60.png"), QString());
        // Puts the refused-nickname notice on the my-information page, so that its picture
        // includes it.
        m_frame->slotCheckNickname("error");
        const QStringList names = {"photo", "myinfo", "system", "hotkeys", "sounds"};
        // Matched with the names above by position, so both lists have to keep the same order.
        const QStringList buttons = {"pbChangePhoto", "pbMyInfo", "pbSysSet", "pbHotkeySet", "pbVoiceInfo"};
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        for (int i = 0; i < 5; ++i) {
            QTest::mouseClick(m_frame->findChild<QPushButton *>(buttons.at(i)), Qt::LeftButton);
            // An empty result counts as a picture that was not saved.
            QVERIFY(!lvtest::saveWidgetShot(m_frame.get(), "settings_" + names.at(i)).isEmpty());
        }
        m_frame->hide();
    }
};

// The test class has Q_OBJECT inside a .cpp file, so the code moc generates for it has to be
// included below, or the program would not link.
QTEST_MAIN(TestZKSettingFrame)
#include "tst_zksettingframe.moc"
