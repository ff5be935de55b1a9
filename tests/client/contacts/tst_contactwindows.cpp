/*
 * Drives three contact windows directly: a test builds the window on the stack, feeds it cards
 * made by the card() helper, then reads its child widgets by object name. What a user would do is
 * done by clicking buttons or calling slots. The windows and the tests share one friends store, a
 * singleton, so a test puts friends, strangers or the own card there, and the store is cleared
 * after every test and data row. Tests with a matching _data function run once per row; the last
 * one is a single long scenario whose steps build on each other.
 */
#include <QTest>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>

#include "contactstesthelpers.h"
#include "kwglobal.h"
#include "kwmetatypes.h"
#include "lvtestenv.h"
#include "quietplatform.h"
#include "userdata.h"
#include "widgetshot.h"
#include "zkaddfriendwidget.h"
#include "zkcardtext.h"
#include "zkcardwidget.h"
#include "zkfindfriendwidget.h"
#include "zkfriendsdatas.h"

using namespace contactstest;

// The contact windows on the offscreen platform, without a server: the card
// window's table of cards (run under TZ=Asia/Shanghai), the add-friend
// window's note and brief card, and the find window's answers fed to its
// slots as the XMPP connection would.
class TestContactWindows : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // Holds the generated photos; QTemporaryDir deletes the directory together with the test
    // object, so paths from photoFile() are good for the whole run.
    QTemporaryDir m_files;

    // Age here is the plain difference of calendar years, without regard to month or day: someone
    // born on 23 September 1995 turns a year older on 1 January. The windows are expected to count
    // the same way.
    static int yearsSince(int year) { return QDate::currentDate().year() - year; }

    // A photo of `size` pixels: left half red, right half blue.
    QString photoFile(int size)
    {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The painter is a temporary that dies at the end of this statement, so painting has
        // finished before the image is saved. The blue part takes size - size / 2 columns, which
        // also covers the last column of an odd size.
        QPainter(&image).fillRect(size / 2, 0, size - size / 2, size, Qt::blue);
        // The name depends on the size alone, so a second call with the same size writes the same
        // picture again and returns the same path.
        const QString path = m_files.filePath(QStringLiteral("photo%1.png").arg(size));
        image.save(path);
        return path;
    }

    // Puts a friend straight into the store. The name goes in as given, so callers pass an account
    // containing @ in its escaped spelling, with "kwzaldia" in place of the @.
    static void addFriend(const std::string &name)
    {
        UserData user;
        user.name = name;
        user.card.username = name;
        user.groups = QStringList{QStringLiteral("我的好友")};
        zkFriendsDatas::datasInstance()->insertOneUser(user);
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        kw::registerMetaTypes();
        // A failure in initTestCase() keeps the other tests from running, which is right here
        // because their photos need this directory.
        QVERIFY(m_files.isValid());
    }

    // QTest calls this after each data row as well as after each plain test. The store outlives
    // the windows, so without it a friend added by one row would still be a friend in the next and
    // change whether the add button is offered.
    void cleanup() { zkFriendsDatas::datasInstance()->clear(); }

    // Each row gives the raw card fields first and then what the window must show for them. The
    // rows cover the sex codes, missing nicks, birthdays that cannot be used, and the word "null"
    // standing in for a place.
    void cardWindowShowsTheCard_data()
    {
        QTest::addColumn<QByteArray>("sex");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QByteArray>("birthday");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("city");
        QTest::addColumn<bool>("woman");
        QTest::addColumn<QString>("shownNick");
        QTest::addColumn<int>("age");          // -1: no age, sign or birthday shown
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("place");
        // One day ahead of now, so the birthday is still in the future when its row runs a little
        // later.
        const QByteArray future = QByteArray::number(QDateTime::currentSecsSinceEpoch() + 86400);
        // 811785600 is 16:00 UTC on 22 September 1995, which is midnight on the 23rd in Shanghai.
        // A date worked out in UTC would be a day early and would also fall under the previous
        // star sign.
        QTest::newRow("man") << QByteArray("1") << "小明" << QByteArray("811785600") << "中国" << "浙江" << "杭州"
                             << false << "小明(1001)" << yearsSince(1995) << "9月23日" << "天秤座" << "中国 浙江 杭州";
        // An empty nick falls back to the user name, lily. The negative time is a valid birthday
        // before 1970: midnight on 1 May 1960 in Shanghai. Province and city "null" become empty,
        // but the two separating spaces stay, hence the trailing blanks in the place.
        QTest::newRow("woman without nick") << QByteArray("2") << "" << QByteArray("-305193600") << "美国" << "null"
                                            << "null" << true << "lily(1001)" << yearsSince(1960) << "5月1日"
                                            << "金牛座" << "美国  ";
        // Only sex "2" gives the woman's view; an empty value counts as a man. The time is 16:00
        // UTC on 28 February 2000, so the leap day appears only in local time. The blanked
        // province leaves two spaces between country and city.
        QTest::newRow("unknown sex, 29 February") << QByteArray("") << "小红" << QByteArray("951753600") << "中国"
                                                  << "null" << "上海" << false << "小红(1001)" << yearsSince(2000)
                                                  << "2月29日" << "双鱼座" << "中国  上海";
        QTest::newRow("sex 0, no birthday") << QByteArray("0") << "A" << QByteArray("") << "" << "" << ""
                                            << false << "A(1001)" << -1 << "" << "" << "  ";
        // Zero means no birthday, not 1 January 1970. A country of "null" is printed as it stands
        // in this window, while province and city of "null" are blanked; the brief text tested in
        // cardTextBriefPlace() drops such a country too.
        QTest::newRow("birthday zero") << QByteArray("2") << "B" << QByteArray("0") << "null" << "null" << "null"
                                       << true << "B(1001)" << -1 << "" << "" << "null  ";
        QTest::newRow("future birthday") << QByteArray("1") << "C" << future << "" << "" << "" << false << "C(1001)"
                                         << -1 << "" << "" << "  ";
        // Twenty digits do not fit in 64 bits, so the number cannot be converted and the card must
        // look like one without a birthday.
        QTest::newRow("huge birthday") << QByteArray("1") << "D" << QByteArray("99999999999999999999") << "" << ""
                                       << "" << false << "D(1001)" << -1 << "" << "" << "  ";
        // This time falls on 31 December 1898. Birthdays before 1900 are treated as absent, so
        // age, date and sign all stay empty.
        QTest::newRow("before 1900") << QByteArray("1") << "E" << QByteArray("-2240611200") << "" << "" << ""
                                     << false << "E(1001)" << -1 << "" << "" << "  ";
        // Tags and entities in nick and country must come out character for character, neither
        // rendered nor unescaped.
        QTest::newRow("html nick") << QByteArray("1") << "<b>粗</b>&amp;<img src=x>" << QByteArray() << "<i>国</i>"
                                   << "" << "" << false << "<b>粗</b>&amp;<img src=x>(1001)" << -1 << "" << ""
                                   << "<i>国</i>  ";
    }
    void cardWindowShowsTheCard()
    {
        QFETCH(QByteArray, sex);
        QFETCH(QString, nick);
        QFETCH(QByteArray, birthday);
        QFETCH(QString, country);
        QFETCH(QString, province);
        QFETCH(QString, city);
        QFETCH(bool, woman);
        QFETCH(QString, shownNick);
        QFETCH(int, age);
        QFETCH(QString, birth);
        QFETCH(QString, sign);
        QFETCH(QString, place);
        // The user name is always lily, which is why the row without a nick expects "lily(1001)".
        zkVCard c = card("lily", nick.toStdString(), sex.toStdString(), birthday.toStdString(),
                         country.toStdString(), province.toStdString(), city.toStdString());
        c.signature = "<b>心情</b>";
        const QPixmap photo(photoFile(60));
        // setCard() has two forms, one taking a user name and photo path, the other a pixmap
        // pointer. Both must show the same texts, so every row goes through both, each time with a
        // new window that holds nothing from the other form.
        for (int form = 1; form <= 2; ++form) {
            ZKCardWidget w;
            if (form == 1)
                w.setCard(QStringLiteral("lily"), photoFile(60), c, true);
            else
                w.setCard(&photo, c);
            QCOMPARE(w.windowTitle(), QStringLiteral("详细信息"));
            QCOMPARE(w.backgroundForTesting(), woman ? QStringLiteral(":/img/add/find_woman_base.png")
                                                     : QStringLiteral(":/img/add/find_man_base.png"));
            QCOMPARE(text(&w, "lbSex"), woman ? QStringLiteral("女") : QStringLiteral("男"));
            QCOMPARE(text(&w, "lbNick"), shownNick);
            QCOMPARE(text(&w, "lbMood"), QStringLiteral("<b>心情</b>"));
            QCOMPARE(text(&w, "lbAge"), age == -1 ? QString() : QString::number(age));
            QCOMPARE(text(&w, "lbBirth"), birth);
            QCOMPARE(text(&w, "lbXingzuo"), sign);
            QCOMPARE(text(&w, "lbAddress"), place);
            // Card texts are never read as markup.
            for (const char *name : {"lbNick", "lbMood", "lbAddress", "lbAge", "lbBirth", "lbXingzuo"})
                QCOMPARE(label(&w, name)->textFormat(), Qt::PlainText);
            // Only one row and one form save each picture, so later rows do not write over it.
            if (form == 1 && QByteArray(QTest::currentDataTag()) == "man")
                lvtest::saveWidgetShot(&w, QStringLiteral("contacts-card-man"));
            if (form == 2 && QByteArray(QTest::currentDataTag()) == "woman without nick")
                lvtest::saveWidgetShot(&w, QStringLiteral("contacts-card-woman"));
        }
    }

    void cardAddButtonIsOfferedForStrangersOnly_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("user");        // first form: the user name given
        QTest::addColumn<QString>("username");    // the card's username
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<bool>("offered");
        QTest::newRow("first form, no add") << 1 << "zoe" << "zoe" << false << false;
        QTest::newRow("first form, friend") << 1 << "bobkwzaldiax.com" << "bob@x.com" << true << false;
        QTest::newRow("first form, stranger") << 1 << "zoe" << "zoe" << true << true;
        // The card belongs to the friend, yet the button is offered, because the given name
        // differs from the stored one in case.
        QTest::newRow("first form, other case") << 1 << "BOBkwzaldiax.com" << "bob@x.com" << true << true;
        QTest::newRow("second form, friend") << 2 << "" << "Bob@X.com" << true << false;
        QTest::newRow("second form, stranger") << 2 << "" << "zoe" << true << true;
    }
    void cardAddButtonIsOfferedForStrangersOnly()
    {
        QFETCH(int, form);
        QFETCH(QString, user);
        QFETCH(QString, username);
        QFETCH(bool, canAdd);
        QFETCH(bool, offered);
        addFriend("bobkwzaldiax.com");
        ZKCardWidget w;
        const zkVCard c = card(username.toStdString(), "nick");
        const QPixmap photo(photoFile(60));
        if (form == 1)
            w.setCard(user, QString(), c, canAdd);
        else
            w.setCard(&photo, c);
        // The window is never shown in this test, so shown() has to report whether the button
        // would appear with its window, not whether it is on screen.
        QCOMPARE(shown(&w, "pbAdd"), offered);
    }

    void cardAddButtonOnlyAsks()
    {
        ZKCardWidget w;
        w.setCard(QStringLiteral("zoe"), QString(), card("zoe", "Zoe"), true);
        w.show();
        // The spy must exist before the click, since it counts only signals emitted after it was
        // connected.
        QSignalSpy asked(&w, &ZKCardWidget::signalAddFriendFromCardWidget);
        button(&w, "pbAdd")->click();
        QCOMPARE(asked.count(), 1);
        // The card only emits its signal; it neither closes nor withdraws the button, because
        // opening the add window is left to whoever listens.
        QVERIFY(w.isVisible());
        QVERIFY(shown(&w, "pbAdd"));
        // Cancel hides the window and leaves its contents in place, as the nick read afterwards
        // shows.
        button(&w, "pbCancel")->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(text(&w, "lbNick"), QStringLiteral("Zoe(1001)"));
    }

    void cardPhotosAreScaledAndNeverKeptFromTheLastUser()
    {
        ZKCardWidget w;
        // A large photo is scaled to the label, not cut to its top-left corner.
        w.setCard(QStringLiteral("zoe"), photoFile(120), card("zoe", "Zoe"), true);
        QImage shownPhoto = label(&w, "lbPhoto")->pixmap().toImage();
        QCOMPARE(shownPhoto.size(), QSize(60, 60));
        // Scaled from 120 to 60 pixels, the colours meet at x = 30 and x = 55 is blue. A 60-pixel
        // cut from the top-left corner would hold only the red columns 0 to 59.
        QCOMPARE(shownPhoto.pixelColor(55, 30), QColor(Qt::blue));

        // The second form without a photo shows the new user's own head photo.
        zkVCard other = card("amy", "Amy");
        other.avatar = zkFriendsDatas::datasInstance()->defaultAvatarList().first().toStdString();
        // The same window is used again on purpose: a null photo must lead to Amy's own avatar and
        // not leave Zoe's picture in the label.
        w.setCard(nullptr, other);
        QString small;
        QString large;
        zkFriendsDatas::datasInstance()->localHpPath(QString::fromStdString(other.avatar), small, large);
        // Both images are brought to the same pixel format before single pixels are compared.
        const QImage expected = QPixmap(large).scaled(60, 60).toImage().convertToFormat(QImage::Format_ARGB32);
        shownPhoto = label(&w, "lbPhoto")->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shownPhoto.pixelColor(30, 30), expected.pixelColor(30, 30));
        // This pixel was blue in Zoe's photo, so any other colour shows that her picture has gone.
        QVERIFY(shownPhoto.pixelColor(55, 30) != QColor(Qt::blue));
        QCOMPARE(text(&w, "lbNick"), QStringLiteral("Amy(1001)"));
    }

    // A photo that is not square keeps its shape in the square it is shown
    // in, with clear bands beside it.
    void cardPhotoKeepsItsShape()
    {
        QImage wide(120, 60, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QPainter(&wide).fillRect(60, 0, 60, 60, Qt::blue);
        const QString path = m_files.filePath(QStringLiteral("wide.png"));
        QVERIFY(wide.save(path));
        ZKCardWidget w;
        w.setCard(QStringLiteral("zoe"), path, card("zoe", "Zoe"), true);
        const QImage shown = label(&w, "lbPhoto")->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown.size(), QSize(60, 60));
        QCOMPARE(shown.pixelColor(10, 30), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(50, 30), QColor(Qt::blue));
        QCOMPARE(shown.pixelColor(10, 17), QColor(Qt::red));
        // The 120 by 60 picture shrinks to 60 by 30 and sits in rows 15 to 44, leaving 15 clear
        // rows above and below. Rows 13 and 46 lie just outside it and row 17, checked above, just
        // inside, so a picture placed a few rows off would fail.
        for (const QPoint &band : {QPoint(10, 5), QPoint(50, 55), QPoint(30, 13), QPoint(30, 46)})
            QCOMPARE(shown.pixelColor(band).alpha(), 0);
    }

    // The brief text is the age and a space, then the place. Inside China the place is province
    // and city without the country; elsewhere it is the country alone. Parts that are "null" or
    // empty are dropped together with their separator.
    void cardTextBriefPlace_data()
    {
        QTest::addColumn<QByteArray>("birthday");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("expected");
        const QString age = QString::number(yearsSince(1995)) + QLatin1Char(' ');
        QTest::newRow("China") << QByteArray("811785600") << "中国" << "浙江" << "杭州" << age + "浙江 杭州";
        QTest::newRow("China, null province") << QByteArray("811785600") << "中国" << "null" << "杭州" << age + "杭州";
        QTest::newRow("other country") << QByteArray("811785600") << "日本" << "东京" << "x" << age + "日本";
        // With no place left, the space after the age remains, so the expected text ends in a
        // blank.
        QTest::newRow("null country") << QByteArray("811785600") << "null" << "" << "" << age;
        QTest::newRow("no birthday") << QByteArray("0") << "日本" << "" << "" << "日本";
        QTest::newRow("bad birthday") << QByteArray("-99999999999") << "日本" << "" << "" << "日本";
        // An age of 0 is a real age and is printed; it must not be mistaken for a missing
        // birthday.
        QTest::newRow("this year") << QByteArray::number(QDateTime(QDate(QDate::currentDate().year(), 1, 1), QTime(12, 0)).toSecsSinceEpoch())
                                   << "null" << "" << "" << "0 ";
    }
    void cardTextBriefPlace()
    {
        QFETCH(QByteArray, birthday);
        QFETCH(QString, country);
        QFETCH(QString, province);
        QFETCH(QString, city);
        QFETCH(QString, expected);
        const zkVCard c = card("u", "n", "1", birthday.toStdString(), country.toStdString(), province.toStdString(),
                               city.toStdString());
        // The text is checked twice, from the function itself and from the add window's label, so
        // the window cannot drift to a format of its own.
        QCOMPARE(ZKCardText::ageAndPlace(c, ZKCardBirth::fromCard(c.birthday)), expected);
        ZKAddFriendWidget w;
        w.setTarget(c, QStringLiteral("u"));
        QCOMPARE(text(&w, "lbAgeAndAddr"), expected);
    }

    // The note holds at most 30 UTF-16 units. Whatever does not fit is cut from the inserted text,
    // never from the text already there, and the cursor ends right after the part that was kept.
    void addNoteIsCutAtTheCursor_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursor");
        const QString forty = QStringLiteral("一二三四五六七八九十").repeated(4);
        const QString thirty = QStringLiteral("abcdefghij").repeated(3);
        QTest::newRow("paste forty") << "" << 0 << forty << forty.left(30) << 30;
        // The note is already full, so the X is dropped. Cutting at the end of the note instead
        // would let the X in and push out the last letter.
        QTest::newRow("one more into thirty") << thirty << 10 << "X" << thirty << 10;
        // The emoji is a surrogate pair of two units and only one is free. Half a pair is not a
        // character, so the whole emoji goes and the note stays at 29.
        QTest::newRow("pair at the limit") << thirty.left(29) << 29 << QStringLiteral("😀") << thirty.left(29) << 29;
        // Three units are free for six: the first emoji brings the note to 29, and the second
        // would need units 30 and 31, so it is dropped whole rather than split.
        QTest::newRow("pairs pasted") << thirty.left(27) << 27 << QStringLiteral("😀😀😀") << thirty.left(27) + QStringLiteral("😀")
                                      << 29;
        QTest::newRow("fits") << "" << 0 << QStringLiteral("你好") << QStringLiteral("你好") << 2;
    }
    void addNoteIsCutAtTheCursor()
    {
        QFETCH(QString, before);
        QFETCH(int, at);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(int, cursor);
        ZKAddFriendWidget w;
        w.setTarget(card("zoe", "Zoe"), QStringLiteral("zoe"));
        auto *note = w.findChild<QTextEdit *>(QStringLiteral("teMsg"));
        note->setPlainText(before);
        // textCursor() returns a copy, so the moved cursor has to be handed back with
        // setTextCursor() before the insertion uses it.
        QTextCursor c = note->textCursor();
        c.setPosition(at);
        note->setTextCursor(c);
        note->insertPlainText(typed);
        QCOMPARE(note->toPlainText(), after);
        QCOMPARE(note->textCursor().position(), cursor);
    }

    void pastedPicturesStayOutOfTheNote()
    {
        ZKAddFriendWidget w;
        w.setTarget(card("zoe", "Zoe"), QStringLiteral("zoe"));
        auto *note = w.findChild<QTextEdit *>(QStringLiteral("teMsg"));
        // The clipboard offers the same content as image, HTML and plain text, and the note must
        // take only the plain text. setMimeData() takes ownership of the object, so it is not
        // deleted here.
        auto *mime = new QMimeData;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        mime->setImageData(image);
        mime->setHtml(QStringLiteral("hi<img src=\"%1\">").arg(photoFile(60)));
        mime->setText(QStringLiteral("hi"));
        QApplication::clipboard()->setMimeData(mime);
        note->paste();
        QCOMPARE(note->toPlainText(), QStringLiteral("hi"));
        QVERIFY(!note->toHtml().contains(QStringLiteral("<img")));
    }

    void addWindowStaysWhileDisconnected()
    {
        // No connection runs here: nothing can leave.
        ZKAddFriendWidget w;
        w.setTarget(card("zoe", "Zoe", "2", "811785600", "中国", "浙江", "杭州"), QStringLiteral("zoe"));
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("添加好友"));
        QCOMPARE(text(&w, "lbName"), QStringLiteral("Zoe"));
        QCOMPARE(text(&w, "lbInfo"), QStringLiteral("添加对方需要验证信息:"));
        w.findChild<QTextEdit *>(QStringLiteral("teMsg"))->setPlainText(QStringLiteral("你好"));
        lvtest::saveWidgetShot(&w, QStringLiteral("contacts-add-note"));
        button(&w, "pbOk")->click();
        // A request that cannot be sent leaves the window on the note page with its button and
        // text in place, so the user can try again without retyping.
        QCOMPARE(page(&w, "stackedWidget"), 0);
        QVERIFY(shown(&w, "pbOk"));
        QVERIFY(shown(&w, "lbState"));
        QCOMPARE(text(&w, "lbState"), QStringLiteral("未连接到服务器,好友请求没有发送,请稍后再试."));
        QCOMPARE(w.findChild<QTextEdit *>(QStringLiteral("teMsg"))->toPlainText(), QStringLiteral("你好"));
        lvtest::saveWidgetShot(&w, QStringLiteral("contacts-add-disconnected"));

        // A press on the nick opens the card without its add button.
        QTest::mouseClick(label(&w, "lbName"), Qt::LeftButton);
        QVERIFY(w.cardWindow()->isVisible());
        QVERIFY(!shown(w.cardWindow(), "pbAdd"));
        QCOMPARE(text(w.cardWindow(), "lbNick"), QStringLiteral("Zoe(1001)"));
        // Closing only hides.
        button(&w, "pbCancel")->click();
        QVERIFY(!w.isVisible());
    }

    // The account itself is shown but never offered as a friend, however the
    // answer or the own card spell it.
    void findWindowNeverOffersTheOwnAccount_data()
    {
        QTest::addColumn<QString>("own");    // the own card's user name
        QTest::addColumn<QString>("answer"); // what the search answered
        QTest::newRow("answer in capitals") << "me" << "ME";
        QTest::newRow("own card in capitals") << "Me" << "me";
        QTest::newRow("@ account, answer in capitals") << "bob@example.com" << "Bob@Example.com";
        QTest::newRow("@ account, escaped answer") << "bob@example.com" << "bobkwzaldiaexample.com";
        QTest::newRow("@ account, own card in capitals") << "Bob@Example.COM" << "bob@example.com";
    }

    // Both names are compared regardless of case and of how the @ is written. Since the own card
    // is already in the store, the row is filled at once, without waiting for a card to arrive.
    void findWindowNeverOffersTheOwnAccount()
    {
        QFETCH(QString, own);
        QFETCH(QString, answer);
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        datas->setSelfcard(card(own.toStdString(), "Me"));
        zkFindFriendWidget w;
        w.show();
        w.slotFindUsername(answer.toStdString());
        QCOMPARE(page(&w, "stackedWidget"), 0);
        QCOMPARE(text(&w, "lbName"), QStringLiteral("Me"));
        QVERIFY(shown(&w, "pbInfo"));
        QVERIFY(!shown(&w, "pbAdd"));
        // The slot is called directly because a hidden button cannot be clicked by a user; the
        // slot itself must refuse the own account too.
        w.on_pbAdd_clicked();
        QVERIFY(!w.addFriendWindow()->isVisible());
        button(&w, "pbInfo")->click();
        QVERIFY(w.cardWindow()->isVisible());
        QVERIFY(!shown(w.cardWindow(), "pbAdd"));
        w.cardWindow()->hide();
    }

    void findWindowFollowsTheAnswers()
    {
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        zkVCard self = card("me", "Me");
        datas->setSelfcard(self);
        addFriend("carol");
        // The friend was stored with little more than a user name; this card supplies the nick,
        // birthday and place that the result row shows later.
        datas->updateUsercard(card("carol", "卡罗尔", "2", "811785600", "中国", "null", "杭州"));

        zkFindFriendWidget w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("查找好友"));
        QCOMPARE(page(&w, "findStackedWidget"), 0);
        lvtest::saveWidgetShot(&w, QStringLiteral("contacts-find-start"));

        // Nobody found.
        w.slotFindUsername(std::string());
        QCOMPARE(page(&w, "findStackedWidget"), 1);
        QCOMPARE(page(&w, "stackedWidget"), 1);
        QCOMPARE(text(&w, "lbFindInfo"), QStringLiteral("联系人未找到"));
        lvtest::saveWidgetShot(&w, QStringLiteral("contacts-find-nobody"));

        // A friend fills the row at once, without the add button.
        w.slotFindUsername("Carol");
        QCOMPARE(page(&w, "stackedWidget"), 0);
        QCOMPARE(text(&w, "lbName"), QStringLiteral("卡罗尔"));
        QCOMPARE(text(&w, "lbAge"), QString::number(yearsSince(1995)));
        QCOMPARE(text(&w, "lbAddress"), QStringLiteral("中国  杭州"));
        QVERIFY(!shown(&w, "pbAdd"));
        QVERIFY(shown(&w, "pbInfo"));

        // A stranger: the row is reset at once, so "add" cannot reach the
        // friend still on show, and filled when the card is stored.
        w.slotFindUsername("Dave@X.com");
        // The answer is lowered in case and its @ escaped for lookups, while the label shows the
        // readable lower-case form until the card brings a nick.
        QCOMPARE(w.foundUser(), QStringLiteral("davekwzaldiax.com"));
        QVERIFY(!shown(&w, "pbAdd"));
        QVERIFY(!shown(&w, "pbInfo"));
        QCOMPARE(text(&w, "lbName"), QStringLiteral("dave@x.com"));
        w.on_pbAdd_clicked();
        QVERIFY(!w.addFriendWindow()->isVisible());
        // Erin was not searched for, so her card must not settle in the row; it has to end up with
        // Dave's.
        datas->insertStrangerUser(card("erin", "Erin"));
        datas->insertStrangerUser(card("dave@x.com", "戴夫", "1", "-2240611200"));
        // The row may be filled through the event loop after the card is stored, so this check
        // keeps processing events until the name appears or the wait times out.
        QTRY_COMPARE(text(&w, "lbName"), QStringLiteral("戴夫"));
        // Dave's birthday lies before 1900, so the age is empty; this also shows that Carol's age
        // did not stay behind.
        QCOMPARE(text(&w, "lbAge"), QString());
        QVERIFY(shown(&w, "pbAdd"));
        lvtest::saveWidgetShot(&w, QStringLiteral("contacts-find-result"));
        button(&w, "pbInfo")->click();
        QVERIFY(w.cardWindow()->isVisible());
        QVERIFY(shown(w.cardWindow(), "pbAdd"));
        // The card's add button leads to the add window for the user on show.
        button(w.cardWindow(), "pbAdd")->click();
        QVERIFY(w.addFriendWindow()->isVisible());
        QCOMPARE(w.addFriendWindow()->targetUser(), QStringLiteral("davekwzaldiax.com"));
        lvtest::saveWidgetShot(w.addFriendWindow(), QStringLiteral("contacts-add-target"));

        // The account itself: shown, never offered.
        w.addFriendWindow()->hide();
        w.slotFindUsername("ME");
        datas->insertStrangerUser(self);
        QTRY_COMPARE(text(&w, "lbName"), QStringLiteral("Me"));
        QVERIFY(!shown(&w, "pbAdd"));
        w.on_pbAdd_clicked();
        QVERIFY(!w.addFriendWindow()->isVisible());

        // Closing with the title button only hides and keeps the view.
        w.findChild<QWidget *>(QStringLiteral("close"))->metaObject()->invokeMethod(
            w.findChild<QWidget *>(QStringLiteral("close")), "click");
        QVERIFY(!w.isVisible());
        w.show();
        QCOMPARE(text(&w, "lbName"), QStringLiteral("Me"));
    }
};

// Creates the QApplication before the test object, which the widgets and pixmaps need. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestContactWindows)
#include "tst_contactwindows.moc"
