// The chat window offscreen: the peer's card and presence, the status bar,
// received messages, the history pages, maximise and restore, the cascade of
// new windows and closing with Alt+C.
#include <QTest>

#include <QComboBox>
#include <QGraphicsColorizeEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTimer>
#include <QToolButton>

#include "chattesthelpers.h"
#include "fakepeerdirectory.h"
#include "kwchatpictures.h"
#include "kwfonts.h"
#include "kwglobal.h"
#include "kwmessagepictures.h"
#include "lvconfig.h"
#include "lvtestenv.h"
#include "lvweb.h"
#include "quietplatform.h"
#include "ui_zkchatframe.h"
#include "widgetshot.h"
#include "zkcardwidget.h"
#include "zkchatframe.h"
#include "zkchatsendqueue.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zkpagewidget.h"
#include "zkpeerdirectory.h"

namespace {

// The login name of the user under test. It is the sender of the messages made here and names the
// settings folder in which font.ini and sendshortcut.ini are looked for.
const char *const Self = "me";

// Makes the record of a chat partner who is online, so a window opened with it starts without the
// presence bar. The record is not put into zkFriendsDatas; a test that needs a stored friend
// inserts it and removes it again.
UserData peer(const char *name, const char *nick = "", bool service = false)
{
    UserData user;
    user.name = name;
    user.groups << (service ? kw::LORVA_NORMAL_SERVICE : QStringLiteral("我的好友"));
    user.card.username = name;
    user.card.nick_name = nick;
    user.status = "我在线上";
    return user;
}

// The number in the text lets the history tests count and recognise messages. The time is fixed,
// so a header can be compared as a whole, and no id is set; a test that needs one takes it from
// produceMessageId().
ZKMessage sentTo(const std::string &to, int n)
{
    ZKMessage msg;
    msg.type = ZKMessage::Sent;
    msg.msgto = to;
    msg.msgfrom = Self;
    msg.msgbody = "message " + std::to_string(n);
    msg.msgformat = msg.msgbody;
    msg.msgtime = "2026/01/02 03:04:05";
    return msg;
}

// The view collects appended messages and puts them into its document later, so they are flushed
// first. Reading the text without that could miss a message that was just appended.
QString shownText(ZKMessageDisplayTextEdit *view)
{
    view->appendPendingNow();
    return view->toPlainText();
}

} // namespace

// The tests run without a server and share the message manager and the friends store, which are
// single instances. Windows are made through open(), so that cleanup() can close them, empty the
// message store and remove the font file. Users put into zkFriendsDatas are not cleared there; the
// test that inserts one removes it.
class TestChatFrame : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // A window deletes itself after it is closed, also in the middle of a test, so the list holds
    // guarded pointers that turn null instead of dangling.
    QList<QPointer<ZKChatFrame>> m_frames;

    // Registers the window under the peer's name before the user data is set, as the message
    // manager looks windows up by that name. The window is not shown and has no parent; it lives
    // until it is closed, by the test or by cleanup().
    ZKChatFrame *open(const UserData &user)
    {
        auto *frame = new ZKChatFrame(nullptr);
        ZKMessageManager::mmInstance()->insertChatFrame(QString::fromStdString(user.name), frame);
        frame->setUserData(user);
        m_frames << frame;
        return frame;
    }

    QString fontIni() const
    {
        return ZKMessageManager::mmInstance()->settingsDir(QLatin1String(Self)) + QStringLiteral("font.ini");
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        // The substitution has to be in place before the first window is built, as
        // windowFontsResolveToThePackagedFont() checks which font the form's labels end up with.
        kw::substituteWindowFonts();
        zkVCard self;
        self.username = Self;
        // This nick heads the user's own messages in the window and in the history, which is why
        // tests look for "Myself" and not for the login name.
        self.nick_name = "Myself";
        self.uid = "7";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
    }

    void cleanup()
    {
        // Closed, as a user would: the count of open windows goes down.
        for (const QPointer<ZKChatFrame> &frame : std::as_const(m_frames)) {
            // Many tests do not show their window at all. close() still delivers a close event to
            // a hidden widget, so the window's closing code runs for these too.
            if (frame)
                frame->close();
        }
        // Deletion asked for with deleteLater() waits for the event loop, which does not run
        // between tests. Sending the events by hand makes the windows go now, so the check below
        // can see that each is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<ZKChatFrame> &frame : std::as_const(m_frames))
            QVERIFY(!frame);
        m_frames.clear();
        ZKMessageManager::mmInstance()->clear(true);
        // Closing a window writes the typing font, so the file is removed after all windows are
        // closed. Otherwise the next test would start with the font of this one.
        QFile::remove(fontIni());
    }

    void titleAndNameByNickAndGroup_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::newRow("no nick") << QString() << false << "a@b.c" << "akwzaldiab.c";
        QTest::newRow("nick") << "Ann" << false << "Ann" << "Ann";
        // For a service the label is put together from "Lorvanet.", the nick or else the name, " -
        // " and the service number, here 12. The title gets none of these additions.
        QTest::newRow("service, no nick") << QString() << true << "Lorvanet.a@b.c - 12" << "akwzaldiab.c";
        QTest::newRow("service, nick") << "Ann" << true << "Lorvanet.Ann - 12" << "Ann";
        // Card text is shown as it stands, never as markup.
        QTest::newRow("markup nick") << "<img src=\"/etc/passwd\">" << false << "<img src=\"/etc/passwd\">"
                                     << "<img src=\"/etc/passwd\">";
    }

    void titleAndNameByNickAndGroup()
    {
        QFETCH(QString, nick);
        QFETCH(bool, service);
        QFETCH(QString, label);
        QFETCH(QString, title);
        // A null QString is fine here: toUtf8() gives an empty array whose constData() points to
        // an empty string, not to null. The array is a temporary, but peer() copies the text
        // before it goes away.
        UserData user = peer("akwzaldiab.c", nick.toUtf8().constData(), service);
        user.card.service_no = "12";
        // The text is 62 characters long with a line break after the eighth. The checks below ask
        // that the break is gone and that the shortened text ends in dots; the exact place of the
        // cut is not checked.
        user.card.signature = "line one\nline two that is long enough to be cut at thirty-five";
        ZKChatFrame *frame = open(user);
        Ui::ZKChatFrame *ui = frame->formForTesting();
        QCOMPARE(ui->lbName->text(), label);
        // The text alone would prove nothing for the markup row, as text() returns the same string
        // whether it is rendered as markup or not. A QLabel left on its default format would
        // detect the tag and render it.
        QCOMPARE(ui->lbName->textFormat(), Qt::PlainText);
        QCOMPARE(frame->windowTitle(), title);
        QCOMPARE(frame->isService(), service);
        // isHidden() tells whether the widget itself was hidden. isVisible() would be false in
        // every row, because this window is not shown.
        QCOMPARE(ui->customWidget->isHidden(), !service);
        QVERIFY(!ui->lbMood->text().contains(QLatin1Char('\n')));
        QVERIFY(ui->lbMood->text().endsWith(QStringLiteral("...")));
        QCOMPARE(ui->lbCusNick->textFormat(), Qt::PlainText);
        // The user is not filed as staff here, so the staff's buttons stay hidden. surveyButton()
        // files the user in a staff group and checks the quick reply button again.
        QVERIFY(ui->pbSurvey->isHidden());
        QVERIFY(ui->tbQuickReply->isHidden());
        QCOMPARE(ui->lbPhone->text(), lv::setting(QLatin1String(lv::keys::ServicePhone)));
        // Without this a missing setting would pass the comparison above, since two empty strings
        // are equal.
        QVERIFY(!ui->lbPhone->text().isEmpty());
    }

    void windowFontsResolveToThePackagedFont()
    {
        // The form names the Windows font; the layout must not depend on
        // which font the machine picks for it.
        ZKChatFrame *frame = open(peer("pal", "Pal", true));
        Ui::ZKChatFrame *ui = frame->formForTesting();
        for (QWidget *w : {static_cast<QWidget *>(ui->lbName), static_cast<QWidget *>(ui->lbMood),
                           static_cast<QWidget *>(ui->lbMail), static_cast<QWidget *>(ui->lbStatusText),
                           static_cast<QWidget *>(ui->lbCusNick), static_cast<QWidget *>(ui->lbTousu)}) {
            // QFont::family() only returns the name that was asked for, and this stays the Windows
            // font. QFontInfo tells which font was really matched, and that has to be the
            // substitute.
            QCOMPARE(w->font().family(), QStringLiteral("微软雅黑"));
            QCOMPARE(QFontInfo(w->font()).family(), kw::WindowFontSubstitute);
        }
        QCOMPARE(QFontInfo(ui->lbName->font()).bold(), true);
    }

    void clicksOnThePeerAndTheComplaintLink()
    {
        FakePeerDirectory directory;
        // The space in the token makes a difference between an encoded and a raw address, so the
        // comparison of the encoded addresses below also covers how the token is written into the
        // link.
        directory.token = QStringLiteral("tok en");
        QList<QUrl> opened;
        lv::setWebOpenerForTesting([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        ZKChatFrame *frame = open(peer("helper", "Helper", true));
        Ui::ZKChatFrame *ui = frame->formForTesting();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));

        // The right button asks for nothing; the left one on the photo or the
        // name asks the server for the card.
        QTest::mouseClick(ui->lbPhoto, Qt::RightButton);
        QTest::mouseClick(ui->lbPhoto, Qt::LeftButton);
        QTest::mouseClick(ui->lbName, Qt::LeftButton);
        // Three clicks leave two entries, one for the photo and one for the name; the right click
        // left none.
        QCOMPARE(directory.log, (QStringList{"fetchCard:helper", "fetchCard:helper"}));

        QTest::mouseClick(ui->lbTousu, Qt::LeftButton);
        // The opener refers to the local list, so it is taken away as soon as the last click is
        // done.
        lv::setWebOpenerForTesting({});
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().toString(QUrl::FullyEncoded),
                 QUrl(kw::tokenPageAddress(kw::URL_COMPLAINT, QString(), directory.token)).toString(QUrl::FullyEncoded));
    }

    void servicePhotoFromTheFolderOrTheLoader()
    {
        const QString address = QStringLiteral("http://127.0.0.1:9/staff/photo.png");
        QImage red(20, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        // The file lies where the window looks for a picture of this address, so the photo is
        // there right after open(), without a download. The format is given outright, so saving
        // does not depend on the ending of the file name.
        QVERIFY(red.save(kw::getNameByUrl(address), "PNG"));
        UserData user = peer("helper", "Helper", true);
        user.card.service_photo = address.toStdString();
        ZKChatFrame *frame = open(user);
        QLabel *photo = frame->formForTesting()->lbCustomPhoto;
        // The pictures are of one colour, so one pixel inside tells which is shown, however the
        // label scales them.
        QCOMPARE(photo->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));

        // A download for another address leaves the photo; one for this address shows.
        QImage blue(red);
        // The copy shares its pixels with red until fill() detaches it, so red keeps its colour.
        blue.fill(Qt::blue);
        const QString arrived = ZKMessageManager::mmInstance()->tempDir() + QStringLiteral("arrived.png");
        QVERIFY(blue.save(arrived, "PNG"));
        frame->slotLoadImgurl(QStringLiteral("http://127.0.0.1:9/other.png"), arrived);
        QCOMPARE(photo->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
        frame->slotLoadImgurl(address, arrived);
        QCOMPARE(photo->pixmap().toImage().pixelColor(5, 5), QColor(Qt::blue));
        // The file would outlive the test, and a later window with the same address would find it.
        QFile::remove(kw::getNameByUrl(address));
    }

    void servicePanelAgeAndSex_data()
    {
        QTest::addColumn<QByteArray>("birthday");
        QTest::addColumn<QByteArray>("sex");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QString>("sexPicture");
        // The birthday is a count of seconds since 1970 held as text, and 0 means not given, not
        // the first of January 1970. Of the sex values tried, "2" gives the woman's picture, while
        // "1" and an empty text give the man's.
        QTest::newRow("zero") << QByteArray("0") << QByteArray("2") << false << ":/img/add/sex_woman.png";
        QTest::newRow("not a number") << QByteArray("soon") << QByteArray("") << false << ":/img/add/sex_man.png";
        QTest::newRow("dated") << QByteArray("631152000") << QByteArray("1") << true << ":/img/add/sex_man.png";
        // Damaged dates count as not given, as on every card window.
        QTest::newRow("after today") << QByteArray::number(QDateTime::currentSecsSinceEpoch() + 400 * 86400)
                                     << QByteArray("1") << false << ":/img/add/sex_man.png";
        // The value lies about 73 years before 1970, in 1897. It does not fit a signed 32-bit
        // number, whose lowest value only reaches back to 1901, so the row also needs the birthday
        // to be read in a wider type.
        QTest::newRow("before 1900") << QByteArray("-2300000000") << QByteArray("1") << false
                                     << ":/img/add/sex_man.png";
    }

    void servicePanelAgeAndSex()
    {
        QFETCH(QByteArray, birthday);
        QFETCH(QByteArray, sex);
        QFETCH(bool, dated);
        QFETCH(QString, sexPicture);
        UserData user = peer("helper", "Helper", true);
        user.card.birthday = birthday.toStdString();
        user.card.sex = sex.toStdString();
        user.card.level_name = "<b>gold</b>";
        ZKChatFrame *frame = open(user);
        Ui::ZKChatFrame *ui = frame->formForTesting();
        const QString age = ui->lbCusAge->text();
        const QString sign = ui->lbCusxingzuo->text();
        if (dated) {
            // 1990-01-01 UTC: Capricorn; the age counts calendar years.
            QCOMPARE(age.toInt(), QDate::currentDate().year() - 1990);
            QCOMPARE(sign, kw::GetConstellation(1, 1));
        } else {
            // A second form, fresh from setupUi(), supplies the texts expected when no usable date
            // is given. The labels must still hold what the form put there, and a change to the
            // form's texts needs no change here.
            Ui::ZKChatFrame fresh;
            QWidget host;
            fresh.setupUi(&host);
            QCOMPARE(age, fresh.lbCusAge->text());
            QCOMPARE(sign, fresh.lbCusxingzuo->text());
        }
        QCOMPARE(ui->lbXingbie->pixmap().toImage(), QPixmap(sexPicture).toImage());
        QCOMPARE(ui->lbCusjibie->text(), QStringLiteral("<b>gold</b>"));
        QCOMPARE(ui->lbCusjibie->textFormat(), Qt::PlainText);
    }

    void presenceOfThePeer_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("overlay");
        // Only an offline or invisible peer is shown grey, and both get the same notice, so the
        // window does not give away which it is. The other absences keep the photo's colour and
        // add a small picture instead. The space at the start of a notice is part of the text.
        QTest::newRow("offline") << "Unavailable" << true << true << " 对方离线或者隐身,可能无法立即回复" << QString();
        QTest::newRow("invisible") << "隐身" << true << true << " 对方离线或者隐身,可能无法立即回复" << QString();
        QTest::newRow("away") << "离开" << false << true << " 对方离开,可能无法立即回复"
                              << ":/img/main/status_leave.png";
        QTest::newRow("busy") << "忙碌" << false << true << " 对方忙碌,可能无法立即回复"
                              << ":/img/main/status_busy.png";
        QTest::newRow("gaming") << "游戏中" << false << true << " 对方游戏中,可能无法立即回复"
                                << ":/img/main/status_game.png";
        QTest::newRow("online") << "我在线上" << false << false << QString() << QString();
        // An empty status counts like being online: no grey, no bar and no picture.
        QTest::newRow("stranger, empty") << "" << false << false << QString() << QString();
    }

    void presenceOfThePeer()
    {
        QFETCH(QString, status);
        QFETCH(bool, grey);
        QFETCH(bool, bar);
        QFETCH(QString, notice);
        QFETCH(QString, overlay);
        UserData user = peer("pal");
        // As a stranger the peer has no roster entry to take the presence from, so the status in
        // the record itself decides. friendsPresenceComesFromTheStore() covers the other case.
        user.groups = QStringList{QStringLiteral("stranger")};
        user.status = status.toStdString();
        ZKChatFrame *frame = open(user);
        Ui::ZKChatFrame *ui = frame->formForTesting();
        // graphicsEffect() returns null when no effect is set, and qobject_cast passes null
        // through, so a missing effect simply compares as not grey.
        QCOMPARE(qobject_cast<QGraphicsColorizeEffect *>(ui->lbPhoto->graphicsEffect()) != nullptr, grey);
        QCOMPARE(!ui->widgetStatus->isHidden(), bar);
        if (bar)
            QCOMPARE(ui->lbStatusText->text(), notice);
        QString small, large;
        // The peer has no head photo of its own, so the expected picture starts from what
        // localHpPath() gives for a null path. It fills in both sizes, and the large one is what
        // the window shows.
        ZKPeerDirectory::instance()->localHpPath(QString(), small, large);
        QPixmap expected(large);
        QVERIFY(!expected.isNull());
        if (!overlay.isEmpty()) {
            // The presence picture sits in the head photo's bottom-right corner.
            QPainter painter(&expected);
            // The offset of 16 pixels from the right and bottom edges is applied to the unscaled
            // picture. The whole image is compared below, so the size and place of the presence
            // picture have to match to the pixel.
            painter.drawPixmap(expected.width() - 16, expected.height() - 16, QPixmap(overlay));
        }
        QCOMPARE(ui->lbPhoto->pixmap().toImage(), expected.toImage());

        // Another user's presence changes nothing; the peer's return hides the bar.
        const QImage before = ui->lbPhoto->pixmap().toImage();
        frame->slotUserStatus("someone", "Unavailable");
        QCOMPARE(ui->lbPhoto->pixmap().toImage(), before);
        QCOMPARE(!ui->widgetStatus->isHidden(), bar);
        // The return has to undo both signs, the bar and the grey effect. The same call runs in
        // the rows where neither was there and must do no harm then.
        frame->slotUserStatus("pal", "我在线上");
        QVERIFY(ui->widgetStatus->isHidden());
        QVERIFY(!ui->lbPhoto->graphicsEffect());
    }

    void friendsPresenceComesFromTheStore()
    {
        UserData user = peer("buddy");
        user.status = "Unavailable";
        UserData stored = user;
        // The record given to the window and the stored one disagree on purpose: offline in the
        // one, busy in the other. The busy notice can therefore only come from the store.
        stored.status = "忙碌";
        zkFriendsDatas::datasInstance()->insertOneUser(stored);
        ZKChatFrame *frame = open(user);
        QCOMPARE(frame->formForTesting()->lbStatusText->text(), QStringLiteral(" 对方忙碌,可能无法立即回复"));
        zkFriendsDatas::datasInstance()->removeUser(QStringLiteral("buddy"));
    }

    // The card a click on the photo or name asks for opens, whether it is
    // filed on the friend's roster entry or among the strangers; cards that
    // come unasked refresh the header only, and a stranger stays a stranger.
    void cardOfThePeerArrives_data()
    {
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<bool>("clicked");
        QTest::newRow("stranger, clicked") << false << true;
        QTest::newRow("friend, clicked") << true << true;
        QTest::newRow("stranger, unasked") << false << false;
        QTest::newRow("friend, unasked") << true << false;
    }

    void cardOfThePeerArrives()
    {
        QFETCH(bool, isFriend);
        QFETCH(bool, clicked);
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        UserData visitor = peer("visitor");
        if (isFriend) {
            visitor.groups = QStringList{QStringLiteral("我的好友")};
            // The friend is stored before the window opens. fileCard() below then finds a roster
            // entry for the name, while without one the card is filed among the strangers.
            datas->insertOneUser(visitor);
        }
        ZKChatFrame *frame = open(visitor);
        Ui::ZKChatFrame *ui = frame->formForTesting();
        // A card for somebody else is filed while the window is open; the title must not react to
        // it.
        datas->insertStrangerUser(peer("another", "Someone Else").card);
        QCOMPARE(frame->windowTitle(), QStringLiteral("visitor"));
        if (clicked)
            QTest::mousePress(ui->lbName, Qt::LeftButton);
        // The click only asks for the card. Nothing opens until a card for this peer is filed.
        QVERIFY(frame->cardWidgetForTesting()->isHidden());

        zkVCard card = peer("visitor", "Visiting Vera").card;
        card.signature = "walking by";
        // Filing the card reaches the window within this call, so the header can be checked on the
        // next line without waiting.
        datas->fileCard(QStringLiteral("visitor"), card);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Visiting Vera"));
        QCOMPARE(ui->lbName->text(), QStringLiteral("Visiting Vera"));
        QCOMPARE(ui->lbMood->text(), QStringLiteral("walking by"));
        // The header is refreshed in every row, but the card window opens only if a click has
        // asked for it.
        QCOMPARE(frame->cardWidgetForTesting()->isVisible(), clicked);
        if (clicked) {
            ZKCardWidget *shown = frame->cardWidgetForTesting();
            QVERIFY(shown->findChild<QLabel *>(QStringLiteral("lbNick"))->text().startsWith(QStringLiteral("Visiting Vera")));
            // Only a stranger may be added from the card.
            QCOMPARE(!shown->findChild<QWidget *>(QStringLiteral("pbAdd"))->isHidden(), !isFriend);
            // Once: the next card that comes unasked opens nothing.
            shown->hide();
            // The same card again, now without a click: the request was used up by the first one,
            // so the hidden card window stays hidden.
            datas->fileCard(QStringLiteral("visitor"), card);
            QVERIFY(shown->isHidden());
        }
        // getUserData() gives a record without a name for somebody who is not on the roster. This
        // shows that filing a stranger's card did not make a friend of the stranger.
        QCOMPARE(datas->getUserData(QStringLiteral("visitor")).name.empty(), !isFriend);
        datas->removeUser(QStringLiteral("visitor"));
    }

    void receivedMessages_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("notice");
        // The message counts as a notice only when the system text stands at its very start. The
        // second row has the same words after a short prefix and has to be shown as an ordinary
        // message.
        QTest::newRow("web version") << "系统消息：对方正在使用网页版，无法查看/回复您的消息。" << true;
        QTest::newRow("same words inside") << "看：系统消息：对方正在使用网页版，无法查看/回复您的消息。" << false;
        QTest::newRow("ordinary") << "hello" << false;
    }

    void receivedMessages()
    {
        QFETCH(QString, format);
        QFETCH(bool, notice);
        ZKChatFrame *frame = open(peer("pal", "Pal"));
        Ui::ZKChatFrame *ui = frame->formForTesting();
        ZKMessage msg;
        msg.type = ZKMessage::Received;
        msg.msgfrom = "pal";
        msg.nick = "Pal's nick";
        msg.msgbody = format.toStdString();
        msg.msgformat = format.toStdString();
        msg.msgtime = "2026/01/02 03:04:05";
        frame->appendMessage(msg);
        // The last message is remembered even when it is a notice, although the notice is neither
        // shown nor counted below.
        QCOMPARE(frame->lastMessage().msgformat, msg.msgformat);
        // The bar shows the system text without its leading "系统消息：" and with a space in front, so
        // it is not simply the received string.
        const QString webNotice = QStringLiteral(" 对方正在使用网页版，无法查看/回复您的消息。");
        QCOMPARE(!ui->widgetStatus->isHidden() && ui->lbStatusText->text() == webNotice, notice);
        const QString shown = shownText(ui->teMsg);
        QCOMPARE(shown.contains(QStringLiteral("Pal's nick")), !notice);
        QCOMPARE(frame->shownMessageCount(), notice ? 0 : 1);
    }

    void receivedPicturesAreNotWrittenAgain()
    {
        // The message manager kept the picture when the message came; the
        // record handed on may come from the store, without picture data.
        const QString folder = ZKMessageManager::mmInstance()->tempDir();
        const QString kept = folder + QStringLiteral("{kept}.jpg");
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("JPEG bytes");
        file.close();

        ZKChatFrame *frame = open(peer("pal"));
        ZKMessage msg;
        msg.type = ZKMessage::Received;
        msg.msgfrom = "pal";
        // One placeholder, but two file names follow. The window has to cope with the surplus name
        // and still keep both names in its record.
        msg.msgformat = "\xEF\xBF\xBC";
        msg.msgtime = "2026/01/02 03:04:05";
        // This entry has no data, so writing it would leave the kept file empty. Its path leads
        // out of the folder, and the test checks that no file appears at that place either.
        msg.filenames << qMakePair(std::string("../../elsewhere/{kept}.jpg"), std::string());
        // This entry does carry data, so a window that wrote pictures would leave {other}.jpg in
        // the folder. The backslashes check that a Windows path in a name does not lead to a file
        // either.
        msg.filenames << qMakePair(std::string("C:\\dir\\{other}.jpg"), QByteArray("abc").toBase64().toStdString());
        frame->appendMessage(msg);
        shownText(frame->formForTesting()->teMsg);

        QFile again(kept);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("JPEG bytes"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("{other}.jpg")));
        QVERIFY(!QFile::exists(QDir(folder).absoluteFilePath(QStringLiteral("../../elsewhere/{kept}.jpg"))));
        // The window's record names the pictures and holds none of their bytes.
        const ZKMessage last = frame->lastMessage();
        QCOMPARE(last.filenames.size(), 2);
        QCOMPARE(last.filenames.at(1).first, std::string("C:\\dir\\{other}.jpg"));
        for (const auto &picture : last.filenames)
            QVERIFY(picture.second.empty());
    }

    void historyPages_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("service");
        QTest::addColumn<int>("pages");
        // A page holds 30 messages and the last one takes the rest: 31 messages need 2 pages, and
        // 1000 need 34, as 33 full pages hold 990. No messages give 0 pages, not one empty page.
        QTest::newRow("none") << 0 << false << 0;
        QTest::newRow("31") << 31 << false << 2;
        QTest::newRow("31, service") << 31 << true << 2;
        QTest::newRow("1000") << 1000 << false << 34;
    }

    void historyPages()
    {
        QFETCH(int, count);
        QFETCH(bool, service);
        QFETCH(int, pages);
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        for (int i = 1; i <= count; ++i)
            mm->setMessageStazan(sentTo("pal", i), 0);
        ZKChatFrame *frame = open(peer("pal", "Pal", service));
        Ui::ZKChatFrame *ui = frame->formForTesting();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        const int width = frame->width();

        ui->tbMsgHistory->setChecked(true);
        QVERIFY(ui->histroyWidget->isVisible());
        QVERIFY(ui->customWidget->isHidden());
        // For a service window the history takes the place of customWidget, which is hidden at the
        // same moment, so the window grows by 158 instead of 303. The minimum width of 545 rises
        // by the same amounts, to 703 and 848.
        QCOMPARE(frame->width(), width + (service ? 158 : 303));
        QCOMPARE(frame->minimumWidth(), service ? 703 : 848);
        QCOMPARE(frame->historyMessages().size(), count);
        // The history opens on its last page, so the page number in the field equals the number of
        // pages.
        QCOMPARE(ui->pageWidget->findChild<QLineEdit *>()->text(), QString::number(pages));

        const QString last = shownText(ui->teMsgHistory);
        // For 31 messages this is 31 - 30 = 1, for 1000 it is 1000 - 990 = 10. Zero has to be
        // handled apart, because with 0 pages the formula would give 30.
        const int onLastPage = count == 0 ? 0 : count - (pages - 1) * 30;
        QCOMPARE(last.count(QStringLiteral("message ")), onLastPage);
        if (count > 0) {
            QVERIFY(last.contains(QStringLiteral("message %1").arg(count)));
            QVERIFY(last.contains(QStringLiteral("Myself")));
            // The signal is emitted as if the user had turned to page one. A row with messages
            // needs at least 31 of them, since the checks below expect a full first page.
            emit ui->pageWidget->currentPage(1);
            const QString first = shownText(ui->teMsgHistory);
            QCOMPARE(first.count(QStringLiteral("message ")), 30);
            // The line break keeps "message 1" from being found in "message 10" and the numbers
            // after it.
            QVERIFY(first.contains(QStringLiteral("message 1\n")));
            QVERIFY(first.contains(QStringLiteral("message 30")));
            QVERIFY(!first.contains(QStringLiteral("message 31")));
        }
        if (count == 31)
            lvtest::saveWidgetShot(frame, QStringLiteral("chatframe-history") + (service ? "-service" : ""));

        ui->tbMsgHistory->setChecked(false);
        QVERIFY(ui->histroyWidget->isHidden());
        QCOMPARE(ui->customWidget->isHidden(), !service);
        // Closing the history has to give back exactly the width it took, lower the minimum width
        // again and empty the view, so that opening and closing repeatedly does not let the window
        // grow.
        QCOMPARE(frame->width(), width);
        QCOMPARE(frame->minimumWidth(), 545);
        QVERIFY(shownText(ui->teMsgHistory).isEmpty());
    }

    // A sent message whose receipt never came, in this session or an
    // earlier one, shows in the history as not delivered, with its resend link.
    void historyMarksMessagesWithoutReceipt()
    {
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        ZKMessage confirmed = sentTo("pal", 1);
        confirmed.id = mm->produceMessageId();
        ZKMessage waiting = sentTo("pal", 2);
        waiting.id = mm->produceMessageId();
        mm->setMessageStazan(confirmed, -1);
        mm->setMessageStazan(waiting, -1);
        // Only the waiting message gets an entry that says unconfirmed. The other one has no entry
        // at all and must not be marked, so the absence of a status does not count as a failure.
        mm->setSendedMsgStatus(std::to_string(waiting.id), false);
        ZKChatFrame *frame = open(peer("pal"));
        Ui::ZKChatFrame *ui = frame->formForTesting();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        ui->tbMsgHistory->setChecked(true);
        const QString shown = describeView(ui->teMsgHistory);
        QCOMPARE(shown.count(QStringLiteral("发送失败")), 1);
        // The expected text ties the notice to the right message: it stands in the header directly
        // above "message 2", and the link carries that message's id.
        QVERIFY2(shown.contains(QStringLiteral("Myself 2026/01/02 03:04:05  发送失败,<kwzaldia%1|重新发送>\nmessage 2")
                                    .arg(waiting.id)),
                 qPrintable(shown));
        lvtest::saveWidgetShot(frame, QStringLiteral("chatframe-history-unconfirmed"));
    }

    void maximiseMinimiseRestore()
    {
        ZKChatFrame *frame = open(peer("pal"));
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QCOMPARE(frame->maxOrNormal(), QStringLiteral("normal"));
        frame->slotMaxOrNormal();
        // A change of window state comes back through events, so the tests wait for it instead of
        // checking at once.
        QTRY_VERIFY(frame->isMaximized());
        QCOMPARE(frame->maxOrNormal(), QStringLiteral("max"));
        QVERIFY(frame->formForTesting()->maximize->styleSheet().contains(QStringLiteral("button_restore_normal")));

        frame->showMinimized();
        QTRY_VERIFY(frame->isMinimized());
        // maxOrNormal() tells what the window returns to, not how it looks now, so minimising must
        // not change it. The way back to the maximised state depends on this value.
        QCOMPARE(frame->maxOrNormal(), QStringLiteral("max"));
        // The taskbar restores to the normal state; the window goes back to maximised.
        frame->setWindowState(Qt::WindowNoState);
        QTRY_VERIFY(frame->isMaximized());
        QVERIFY(!frame->isMinimized());

        frame->slotMaxOrNormal();
        QTRY_VERIFY(!frame->isMaximized());
        QCOMPARE(frame->maxOrNormal(), QStringLiteral("normal"));
        QVERIFY(frame->formForTesting()->maximize->styleSheet().contains(QStringLiteral("button_max_normal")));
    }

    void newWindowsCascade()
    {
        // The place of a new window depends on how many are open, so the test needs a count of
        // zero. It relies on cleanup() having closed the windows of earlier tests.
        QCOMPARE(ZKChatFrame::openChatCount(), 0);
        ZKChatFrame *first = open(peer("one"));
        ZKChatFrame *second = open(peer("two"));
        ZKChatFrame *third = open(peer("three"));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The first window is centred in the screen's available area, and each further one is
        // moved by 20 pixels to the right and down per window already open: 0, 20 and 40. The
        // third window's size serves for all, as they have the same size.
        const QPoint centred(area.x() + (area.width() - third->width()) / 2,
                             area.y() + (area.height() - third->height()) / 2);
        QCOMPARE(first->pos(), centred);
        QCOMPARE(second->pos(), centred + QPoint(20, 20));
        QCOMPARE(third->pos(), centred + QPoint(40, 40));
        QCOMPARE(ZKChatFrame::openChatCount(), 3);
        second->close();
        // The count goes down during close() itself, before the window is deleted.
        QCOMPARE(ZKChatFrame::openChatCount(), 2);
    }

    void altCClosesAndKeepsTheTypingFont_data()
    {
        QTest::addColumn<bool>("inInput");
        QTest::newRow("input box") << true;
        QTest::newRow("window") << false;
    }

    void altCClosesAndKeepsTheTypingFont()
    {
        QFETCH(bool, inInput);
        // The window deletes itself after the key, so the pointer has to be a guarded one; waiting
        // for it to turn null is how the test sees the closing finish.
        QPointer<ZKChatFrame> frame = open(peer("pal"));
        Ui::ZKChatFrame *ui = frame->formForTesting();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        ui->tbBold->setChecked(true);
        ui->cbFontSize->setCurrentIndex(4);
        // The key goes once to the input box and once to the window itself, because the focused
        // text box sees a key first and could keep it from the window.
        QTest::keyClick(inInput ? static_cast<QWidget *>(ui->textEdit) : static_cast<QWidget *>(frame),
                        Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(!frame);
        QVERIFY(!ZKMessageManager::mmInstance()->getChatFrame(QStringLiteral("pal")));

        // The file is written on closing, not when a button is pressed, so it is read only after
        // the window has gone. Untouched settings are written too: italic as "false" and the
        // colour as black.
        QSettings ini(fontIni(), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("bold")).toString(), QStringLiteral("true"));
        QCOMPARE(ini.value(QStringLiteral("size")).toString(), QStringLiteral("12"));
        QCOMPARE(ini.value(QStringLiteral("italic")).toString(), QStringLiteral("false"));
        QCOMPARE(ini.value(QStringLiteral("color")).toString(), QStringLiteral("#000000"));

        // The next window of the user types in the same font.
        ZKChatFrame *next = open(peer("pal"));
        QVERIFY(next->formForTesting()->tbBold->isChecked());
        QVERIFY(next->inputFont().bold());
        // The size chosen by index 4 is 12 points. It has to come back both in the font used for
        // typing and in the text of the size box.
        QCOMPARE(next->inputFont().pointSize(), 12);
        QCOMPARE(next->formForTesting()->cbFontSize->currentText(), QStringLiteral("12"));
    }

    void typingFontFile_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("colourChecked");
        QTest::addColumn<QString>("colour");
        QTest::newRow("bold only") << "bold=true\n" << true << false << "#000000";
        // An empty colour still checks the colour button, since the key is present, but the colour
        // itself stays black.
        QTest::newRow("empty colour") << "color=\n" << false << true << "#000000";
        // The size is not a number and is ignored; the test expects the form's own size in every
        // row. The good colour next to it still has to be taken over.
        QTest::newRow("colour") << "color=#ff0000\nsize=abc\n" << false << true << "#ff0000";
        QTest::newRow("missing") << QString() << false << false << "#000000";
    }

    void typingFontFile()
    {
        QFETCH(QString, content);
        QFETCH(bool, bold);
        QFETCH(bool, colourChecked);
        QFETCH(QString, colour);
        // Only the null string of the last row means that there is no file. isNull() keeps this
        // apart from an empty file, which a new row could ask for with "".
        if (!content.isNull()) {
            QDir().mkpath(QFileInfo(fontIni()).path());
            // The file object ends with this block, which flushes and closes it. The window opened
            // below reads the file, so the content has to be on the disk by then.
            QFile file(fontIni());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content.toUtf8());
        }
        QWidget probe;
        // An untouched form tells the default point size, so the test does not repeat a number
        // from the form.
        Ui::ZKChatFrame form;
        form.setupUi(&probe);
        ZKChatFrame *frame = open(peer("pal"));
        Ui::ZKChatFrame *ui = frame->formForTesting();
        QCOMPARE(frame->inputFont().bold(), bold);
        QCOMPARE(ui->tbBold->isChecked(), bold);
        QCOMPARE(ui->tbColor->isChecked(), colourChecked);
        QCOMPARE(frame->inputColor().name(), colour);
        QCOMPARE(frame->inputFont().pointSize(), form.textEdit->font().pointSize());
        // A loaded font does not open the font bar by itself.
        QVERIFY(ui->widgetFont->isHidden());
    }

    // ---- Sending

    QString sendShortcutIni() const
    {
        // The send key has a file of its own beside font.ini. cleanup() does not remove it, so
        // sendKeys() does so before each row.
        return ZKMessageManager::mmInstance()->settingsDir(QLatin1String(Self)) + QStringLiteral("sendshortcut.ini");
    }

    // The messages the manager holds for the peer. A message with pictures gets there only after
    // its files are read, so tests with pictures have to wait for it.
    QList<ZKMessage> keptFor(const char *peerName) const
    {
        QList<ZKMessage> kept;
        ZKMessageManager::mmInstance()->getMessageOfUser(QLatin1String(peerName), kept);
        return kept;
    }

    // Puts only the name of the picture at the cursor, with no image data. Sending gets back to
    // the file through that name, so the file has to exist when the message is sent.
    void insertPicture(ZKChatFrame *frame, const QString &path)
    {
        QTextImageFormat image;
        image.setName(kw::chatImageName(path));
        frame->formForTesting()->textEdit->textCursor().insertImage(image);
    }

    void sendKeys_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("written");
        const int ctrl = Qt::ControlModifier;
        const int pad = Qt::KeypadModifier;
        const QByteArray enter("[General]\nSendShortcut=enter\n");
        const QByteArray ctrlEnter("[General]\nSendShortcut=ctrlenter\n");
        QTest::newRow("enter: Return") << enter << int(Qt::Key_Return) << 0 << true << "enter";
        QTest::newRow("enter: keypad Enter") << enter << int(Qt::Key_Enter) << pad << true << "enter";
        // With the setting "enter", only Ctrl keeps the key from sending; Shift and the keypad
        // make no difference.
        QTest::newRow("enter: Shift+Return") << enter << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true
                                             << "enter";
        QTest::newRow("enter: Ctrl+Return") << enter << int(Qt::Key_Return) << ctrl << false << "enter";
        QTest::newRow("ctrlenter: Return") << ctrlEnter << int(Qt::Key_Return) << 0 << false << "ctrlenter";
        QTest::newRow("ctrlenter: Ctrl+Return") << ctrlEnter << int(Qt::Key_Return) << ctrl << true << "ctrlenter";
        QTest::newRow("ctrlenter: Ctrl+Enter") << ctrlEnter << int(Qt::Key_Enter) << ctrl << true << "ctrlenter";
        // With "ctrlenter" the modifiers have to be Ctrl and nothing else. The Enter of the keypad
        // adds a modifier of its own, so this combination writes a new line.
        QTest::newRow("ctrlenter: Ctrl+keypad Enter") << ctrlEnter << int(Qt::Key_Enter) << (ctrl | pad) << false
                                                      << "ctrlenter";
        QTest::newRow("missing file") << QByteArray() << int(Qt::Key_Return) << 0 << true << "enter";
        // The value is compared with its case. "CtrlEnter" is not "ctrlenter" and falls back to
        // "enter", so Ctrl+Return does not send here.
        QTest::newRow("other value") << QByteArray("[General]\nSendShortcut=CtrlEnter\n") << int(Qt::Key_Return)
                                     << ctrl << false << "enter";
        // The length from the literal itself: it holds a NUL.
        static const char garbage[] = "\xff\xfe\x00[[[=\n\x01SendShortcut\n";
        QTest::newRow("garbage") << QByteArray(garbage, sizeof(garbage) - 1) << int(Qt::Key_Return) << 0 << true
                                 << "enter";
    }
    void sendKeys()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, sends);
        QFETCH(QString, written);
        QFile::remove(sendShortcutIni());
        if (!file.isNull()) {
            QDir().mkpath(QFileInfo(sendShortcutIni()).path());
            QFile ini(sendShortcutIni());
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(file);
        }
        ZKChatFrame *frame = open(peer("pal", "Pal"));
        Ui::ZKChatFrame *ui = frame->formForTesting();
        // Opening a window also writes the setting it settled on, so a missing, unknown or damaged
        // file holds "enter" afterwards.
        QCOMPARE(frame->sendShortcut(), written);
        QCOMPARE(QSettings(sendShortcutIni(), QSettings::IniFormat).value(QStringLiteral("SendShortcut")).toString(),
                 written);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        ui->textEdit->setFocus();
        QTest::keyClicks(ui->textEdit, QStringLiteral("hi"));
        QTest::keyClick(ui->textEdit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const QList<ZKMessage> kept = keptFor("pal");
        if (sends) {
            // A message without pictures is kept during the key press, so no waiting is needed
            // here.
            QCOMPARE(kept.size(), 1);
            QCOMPARE(kept.first().msgbody, std::string("hi"));
            QVERIFY(ui->textEdit->toPlainText().isEmpty());
        } else {
            QVERIFY(kept.isEmpty());
            // A key that does not send has to put a line break into the text, for Ctrl+Return as
            // well as for Return.
            QCOMPARE(ui->textEdit->toPlainText(), QStringLiteral("hi\n"));
        }
        // The menu switches the key and keeps it for the next window.
        ui->textEdit->clear();
        // The setting becomes "ctrlenter" whichever it was before, and Return then writes a new
        // line. The file keeps this value after the last row, which is why the tests below send
        // with the button and not with a key.
        frame->slotCtrlTrigger();
        QCOMPARE(QSettings(sendShortcutIni(), QSettings::IniFormat).value(QStringLiteral("SendShortcut")).toString(),
                 QStringLiteral("ctrlenter"));
        QTest::keyClicks(ui->textEdit, QStringLiteral("x"));
        QTest::keyClick(ui->textEdit, Qt::Key_Return);
        QCOMPARE(ui->textEdit->toPlainText(), QStringLiteral("x\n"));
        QCOMPARE(keptFor("pal").size(), kept.size());
    }

    void sendingKeepsShowsAndWatchesTheMessage()
    {
        const QString folder = ZKMessageManager::mmInstance()->tempDir();
        QVERIFY(solidImage(6, 4, Qt::red).save(folder + QStringLiteral("{sent}.png")));
        ZKChatFrame *frame = open(peer("pal", "Pal's card nick"));
        Ui::ZKChatFrame *ui = frame->formForTesting();
        ui->tbBold->setChecked(true);
        QTest::keyClicks(ui->textEdit, QStringLiteral("<b>a</b>"));
        insertPicture(frame, folder + QStringLiteral("{sent}.png"));
        QTest::keyClicks(ui->textEdit, QStringLiteral("b"));
        // The time of sending is bracketed by two clock readings instead of being guessed. The
        // format has a fixed width and runs from the year down to the second, so comparing the
        // strings compares the times.
        const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        QTest::mouseClick(ui->pbSend, Qt::LeftButton);
        const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        // Shown and cleared at once; kept and sent once the picture is read.
        QVERIFY(ui->textEdit->toPlainText().isEmpty());
        QTRY_COMPARE(keptFor("pal").size(), 1);

        const QList<ZKMessage> kept = keptFor("pal");
        const ZKMessage &msg = kept.first();
        QCOMPARE(msg.type, int(ZKMessage::Sent));
        // The typed tags are ordinary text and come through unchanged. The picture becomes {图片} in
        // the body and the single character U+FFFC in the format, each at the place where it stood
        // between the letters.
        QCOMPARE(QString::fromStdString(msg.msgbody), QStringLiteral("<b>a</b>{图片}b"));
        QCOMPARE(QString::fromStdString(msg.msgformat), QStringLiteral("<b>a</b>\uFFFCb"));
        // For a sent message the nick field holds the peer's nick, not the user's own.
        QCOMPARE(msg.nick, std::string("Pal's card nick"));
        QCOMPARE(msg.msgfrom, std::string(Self));
        QCOMPARE(msg.msgto, std::string("pal"));
        QCOMPARE(msg.color, std::string("#000000"));
        QVERIFY(msg.font.bold());
        QVERIFY(QString::fromStdString(msg.msgtime) >= before && QString::fromStdString(msg.msgtime) <= after);
        QCOMPARE(msg.filenames.size(), 1);
        // Only the file name is kept, without the folder it was inserted from.
        QCOMPARE(msg.filenames.first().first, std::string("{sent}.png"));
        QVERIFY(ui->textEdit->toPlainText().isEmpty());
        // The send queue watches the id until the message is confirmed. There is no server here,
        // so it stays on the list.
        QCOMPARE(frame->sendQueue()->watchedIds(), QList<int>{int(msg.id)});
        QCOMPARE(describeView(ui->teMsg).trimmed(),
                 QStringLiteral("Myself %1\n<b>a</b>[{sent}.png]b").arg(QString::fromStdString(msg.msgtime)));

        // An empty input sends nothing.
        QTest::mouseClick(ui->pbSend, Qt::LeftButton);
        QCOMPARE(keptFor("pal").size(), 1);
        QCOMPARE(frame->sendQueue()->watchedIds().size(), 1);
    }

    void serviceWindowWithPicturesBothWays()
    {
        const QString folder = ZKMessageManager::mmInstance()->tempDir();
        QVERIFY(solidImage(120, 80, QColor("#e05a2a")).save(folder + QStringLiteral("{theirs}.png")));
        QVERIFY(solidImage(90, 60, QColor("#2a7ae0")).save(folder + QStringLiteral("{mine}.png")));
        UserData user = peer("helper", "小助手", true);
        user.card.service_no = "0086";
        user.card.level_name = "金牌客服";
        user.card.signature = "有问题请随时找我";
        ZKChatFrame *frame = open(user);
        Ui::ZKChatFrame *ui = frame->formForTesting();
        frame->resize(640, 560);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        ZKMessage msg;
        msg.type = ZKMessage::Received;
        msg.msgfrom = "helper";
        msg.nick = "小助手";
        msg.msgformat = "您好，请看截图 \xEF\xBF\xBC";
        msg.msgtime = "2026/01/02 03:04:05";
        // The picture data is empty: the window has to find the file by its name in the folder
        // where it was saved above.
        msg.filenames << qMakePair(std::string("{theirs}.png"), std::string());
        frame->appendMessage(msg);
        // The text is inserted directly, because keyClicks() can only type Latin-1 characters.
        ui->textEdit->insertPlainText(QStringLiteral("收到，这是我的："));
        insertPicture(frame, folder + QStringLiteral("{mine}.png"));
        QTest::mouseClick(ui->pbSend, Qt::LeftButton);
        // Both messages are shown at once, though the sent picture is still to be read. That
        // message may go out after this test has ended, which the next test allows for.
        const QString shown = describeView(ui->teMsg);
        QVERIFY2(shown.contains(QStringLiteral("您好，请看截图 [{theirs}.png]")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("收到，这是我的：[{mine}.png]")), qPrintable(shown));
        QVERIFY(ui->customWidget->isVisible());
        lvtest::saveWidgetShot(frame, QStringLiteral("chatframe-service-pictures"));
    }

    void textAfterAPictureGoesOutAfterIt()
    {
        const QString folder = ZKMessageManager::mmInstance()->tempDir();
        QVERIFY(solidImage(300, 200, Qt::green).save(folder + QStringLiteral("{first}.png")));
        const UserData pal = peer("pal");
        ZKChatFrame *frame = open(pal);
        Ui::ZKChatFrame *ui = frame->formForTesting();
        QStringList order;
        // A picture message of an earlier case may still go out now (a closed
        // window still sends what was asked): only this peer's count.
        const std::string to = pal.name;
        // The signal gives only an id, so the message is looked up to learn its peer and its text.
        // The order in which the ids arrive here is what the test is about.
        connect(frame->sendQueue(), &ZKChatSendQueue::signalSent, this, [&order, to](int id) {
            const ZKMessage sent = ZKMessageManager::mmInstance()->getMessageById(id);
            if (sent.msgto == to)
                order << QString::fromStdString(sent.msgbody);
        });
        insertPicture(frame, folder + QStringLiteral("{first}.png"));
        QTest::mouseClick(ui->pbSend, Qt::LeftButton);
        QTest::keyClicks(ui->textEdit, QStringLiteral("second"));
        QTest::mouseClick(ui->pbSend, Qt::LeftButton);
        // The text is ready at once while the picture has to be read first. If each message went
        // out as soon as it was ready, "second" would come first; the queue has to hold it back.
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, (QStringList{QStringLiteral("{图片}"), QStringLiteral("second")}));
        QCOMPARE(describeView(ui->teMsg).count(QStringLiteral("Myself ")), 2);
        QCOMPARE(frame->sendQueue()->watchedIds().size(), 2);
    }

    void picturesOverTheLimitAreRefused_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QString>("refusal");
        const qint64 mib = 1024 * 1024;
        // The limit is 8 MiB for the message as a whole. One byte more is refused in a single
        // picture, and so are 5 and 4 MiB, which would each pass alone but make 9 together.
        QTest::newRow("one too large") << QList<qint64>{8 * mib + 1} << "box:系统消息:图片太大";
        QTest::newRow("two too large together") << QList<qint64>{5 * mib, 4 * mib} << "box:系统消息:图片太大";
        // One picture too many, at 100 bytes each, stays far below the size limit, so only the
        // count can cause this refusal and its different text.
        QTest::newRow("more pictures than a message carries")
            << QList<qint64>(kw::MaxPicturesPerMessage + 1, 100) << "box:系统消息:图片太多";
    }
    void picturesOverTheLimitAreRefused()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QString, refusal);
        ZKChatFrame *frame = open(peer("pal"));
        Ui::ZKChatFrame *ui = frame->formForTesting();
        QTest::keyClicks(ui->textEdit, QStringLiteral("big"));
        for (int i = 0; i < sizes.size(); ++i) {
            // Sparse files: the size is all that counts.
            QFile file(ZKMessageManager::mmInstance()->tempDir() + QStringLiteral("{big%1}.png").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.resize(sizes.at(i)));
            file.close();
            insertPicture(frame, file.fileName());
        }
        // The HTML is compared, not the plain text, because it also names the pictures. After a
        // refusal the user must find the whole input again, text and pictures.
        const QString input = ui->textEdit->toHtml();
        // The message box blocks inside the click, so whatever answers it has to exist before the
        // button is pressed.
        ModalAnswerer answers;
        QTest::mouseClick(ui->pbSend, Qt::LeftButton);
        QCOMPARE(answers.seen.size(), 1);
        QVERIFY2(answers.seen.first().startsWith(refusal), qPrintable(answers.seen.first()));
        QCOMPARE(ui->textEdit->toHtml(), input);
        QVERIFY(keptFor("pal").isEmpty());
        QVERIFY(frame->sendQueue()->watchedIds().isEmpty());
        QVERIFY(shownText(ui->teMsg).isEmpty());
    }

    void watchdogMarksAndClearsTheFailure()
    {
        ZKChatFrame *frame = open(peer("pal"));
        // The short interval is set before anything is sent, so the test does not have to sit
        // through the normal waiting time.
        frame->sendQueue()->setCheckInterval(30);
        QSignalSpy checks(frame->sendQueue(), &ZKChatSendQueue::signalUnconfirmed);
        Ui::ZKChatFrame *ui = frame->formForTesting();
        QTest::keyClicks(ui->textEdit, QStringLiteral("anyone there"));
        QTest::mouseClick(ui->pbSend, Qt::LeftButton);
        const int id = frame->sendQueue()->watchedIds().value(0, -1);
        QVERIFY(id != -1);
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        // Not confirmed (no server here): the mark and the resend link, once.
        QTRY_VERIFY(describeView(ui->teMsg).contains(QStringLiteral("发送失败,<kwzaldia%1|重新发送>").arg(id)));
        // Several more checks are let pass on purpose. Each finds the message still unconfirmed,
        // but the notice and its link must not be added again.
        QTRY_VERIFY(checks.count() >= 3);
        QCOMPARE(describeView(ui->teMsg).count(QStringLiteral("重新发送")), 1);
        // The receipt comes: the next check takes the mark away and ends the watchdog.
        mm->setSendedMsgStatus(std::to_string(id), true);
        QTRY_VERIFY(frame->sendQueue()->watchedIds().isEmpty());
        QVERIFY(!describeView(ui->teMsg).contains(QStringLiteral("发送失败")));
        // The queue has also dropped the status entry, so the id reads as unconfirmed again
        // although the receipt came. Whoever asks after this point cannot tell it from a message
        // without one.
        QVERIFY(!mm->getSendedMsgStatusById(std::to_string(id)));
        // An id that belongs to no message has to be accepted and do nothing.
        frame->slotHandleMsgId(-1);
    }

    void surveyButton_data()
    {
        QTest::addColumn<bool>("staff");
        QTest::addColumn<bool>("yes");
        QTest::newRow("staff, yes") << true << true;
        QTest::newRow("staff, no") << true << false;
        QTest::newRow("player, yes") << false << true;
    }
    void surveyButton()
    {
        QFETCH(bool, staff);
        QFETCH(bool, yes);
        UserData self;
        self.name = Self;
        // The group on the user's own roster entry decides whether the user is staff, so the entry
        // has to be stored before the window is opened.
        self.groups << (staff ? QStringLiteral("游戏运营A组") : QStringLiteral("我的好友"));
        zkFriendsDatas::datasInstance()->insertOneUser(self);
        ZKChatFrame *frame = open(peer("player"));
        Ui::ZKChatFrame *ui = frame->formForTesting();
        QCOMPARE(ui->tbQuickReply->isHidden(), !staff);
        QTest::keyClicks(ui->textEdit, QStringLiteral("typed before"));
        QStringList asked;
        QTimer answer;
        answer.setInterval(5);
        // The slot does not return while its question is open, so the answer has to come from a
        // timer that runs in the box's own event loop. The input is read at that moment too,
        // because the survey text stands there only while the question is asked.
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                asked << box->windowTitle() + QLatin1Char(':') + box->text() + QLatin1Char(':')
                        + ui->textEdit->toPlainText();
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            }
        });
        answer.start();
        // The slot is called directly, so the player's row takes the same way as the staff's
        // without depending on whether the button is shown.
        frame->on_pbSurvey_clicked();
        answer.stop();
        // cleanup() does not empty the friends store. The user's entry is taken out before the
        // closing checks, as it would make later windows staff windows.
        zkFriendsDatas::datasInstance()->removeUser(QLatin1String(Self));
        // Exactly one question was asked, and by then the survey text had replaced "typed before"
        // in the input.
        QCOMPARE(asked, QStringList{QStringLiteral("系统消息:确定发送满意度调查消息？:") + kw::LV_SatisfactionSurvey});
        // The input is empty after either answer: a "no" does not bring back what was typed
        // before.
        QVERIFY(ui->textEdit->toPlainText().isEmpty());
        // Sent by staff: watched, but neither shown nor kept.
        QCOMPARE(frame->sendQueue()->watchedIds().size(), yes ? 1 : 0);
        // Only a player's survey is shown and kept. With "no" nothing is sent at all, so the watch
        // list stays empty too.
        const bool shown = yes && !staff;
        QCOMPARE(keptFor("player").size(), shown ? 1 : 0);
        QCOMPARE(shownText(ui->teMsg).contains(QStringLiteral("Myself")), shown);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// moc code has to be included after it.
QTEST_MAIN(TestChatFrame)
#include "tst_zkchatframe.moc"
