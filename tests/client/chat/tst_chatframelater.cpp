// A chat window made for a sender is not built until it is shown: what it
// was given meanwhile (the peer's records, presence, head photo, messages)
// must show exactly as in a window built from the start and given the same.
#include <functional>

#include <QTest>

#include <QApplication>

#include <QGraphicsColorizeEffect>
#include <QLabel>
#include <QPointer>

#include "kwfonts.h"
#include "kwglobal.h"
#include "lvtestenv.h"
#include "quietplatform.h"
#include "ui_zkchatframe.h"
#include "widgetshot.h"
#include "zkchatframe.h"
#include "zkfriendsdatas.h"
#include "zkmessagedisplaytextedit.h"
#include "zkmessagemanager.h"

namespace {

// Builds a contact record that is the same on each call with equal arguments. The service flag
// only chooses the group, and the status stays empty so that presence comes from the steps of a
// row alone.
UserData record(const char *name, const char *nick, bool service = false, const char *birthday = "")
{
    UserData user;
    user.name = name;
    user.groups << (service ? kw::LORVA_NORMAL_SERVICE : QStringLiteral("stranger"));
    user.card.username = name;
    user.card.nick_name = nick;
    // The line break is deliberate: the mood label's text is compared later, so both windows must
    // treat a signature of two lines alike.
    user.card.signature = "一起来玩\n吧";
    user.card.birthday = birthday;
    user.card.level_name = "金牌";
    user.status = "";
    return user;
}

// The time is fixed, not taken from the clock, so the early and the later window get equal
// messages although each is handed its own copy. Body and format start out the same; a caller that
// needs another format overwrites it.
ZKMessage received(const char *from, const std::string &text)
{
    ZKMessage msg;
    msg.type = ZKMessage::Received;
    msg.msgfrom = from;
    msg.msgto = "me";
    msg.nick = "Pal";
    msg.msgbody = text;
    msg.msgformat = text;
    msg.msgtime = "2026/01/02 03:04:05";
    return msg;
}

using Step = std::function<void(ZKChatFrame *)>;

// A picture's pixels, as a text to compare.
QString pixels(const QPixmap &pixmap)
{
    // One fixed format makes equal pictures give equal bytes, whatever format the pixmap had.
    // ARGB32 takes 4 bytes a pixel, so rows have no padding bytes that could upset the hash. An
    // empty pixmap ends in "/0x0".
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    return QString::number(qHash(QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes())))
        + QLatin1Char('/') + QString::number(image.width()) + QLatin1Char('x') + QString::number(image.height());
}

// Everything the window shows of what it was given.
QStringList shown(ZKChatFrame *frame)
{
    // Asking for the form builds it if it is not there yet, so a check that a window is still
    // unbuilt must come before this call.
    Ui::ZKChatFrame *ui = frame->formForTesting();
    ui->teMsg->appendPendingNow();
    // The tests may call this on windows that were never shown, where isVisible() would be false
    // for every child. isHidden() tells whether the part itself was hidden. Status text and
    // picture count only while their widget is not hidden, so leftovers in a hidden one make no
    // difference.
    return {frame->windowTitle(),
            ui->lbName->text(),
            ui->lbMood->text(),
            QString::number(!ui->widgetStatus->isHidden()),
            ui->widgetStatus->isHidden() ? QString() : ui->lbStatusText->text(),
            ui->widgetStatus->isHidden() ? QString() : pixels(ui->lbStatus->pixmap()),
            QString::number(qobject_cast<QGraphicsColorizeEffect *>(ui->lbPhoto->graphicsEffect()) != nullptr),
            pixels(ui->lbPhoto->pixmap()),
            QString::number(!ui->customWidget->isHidden()),
            ui->lbCusAge->text(),
            ui->lbCusjibie->text(),
            ui->teMsg->toPlainText(),
            QString::number(frame->shownMessageCount()),
            QString::fromStdString(frame->lastMessage().msgbody)};
}

} // namespace

class TestChatFrameLater : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;

private slots:
    // The self card must be set before a window is made. Its name "me" is also the receiver in
    // received() and the settings folder looked up in the last test.
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        kw::substituteWindowFonts();
        zkVCard self;
        self.username = "me";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
    }

    void cleanup()
    {
        // Closed, as a user would, also after a failed check.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // topLevelWidgets() returns a list of its own, so closing windows inside the loop does
            // not disturb the iteration.
            if (qobject_cast<ZKChatFrame *>(w))
                w->close();
        }
        // Closing only schedules the deletion. Without sending these events here the windows would
        // still be alive when they are counted on the next line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(ZKChatFrame::openChatCount(), 0);
        ZKMessageManager::mmInstance()->clear(true);
    }

    // Each row is a list of closures that can be run on any window, so one and the same history is
    // played to both.
    void shownAsIfBuiltFromTheStart_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        // The record is captured by value because the closure runs long after this function has
        // returned.
        const auto user = [](UserData u) { return Step([u](ZKChatFrame *f) { f->setUserData(u); }); };
        const auto status = [](const char *who, const char *what) {
            // Only the pointers are captured; that holds as long as callers pass string literals,
            // which live as long as the program.
            return Step([who, what](ZKChatFrame *f) { f->slotUserStatus(who, what); });
        };
        const auto message = [](const std::string &text) {
            return Step([text](ZKChatFrame *f) { f->appendMessage(received("pal", text)); });
        };
        const Step webNotice = [](ZKChatFrame *f) {
            ZKMessage msg = received("pal", "x");
            msg.msgformat = ZKChatFrame::WebVersionNotice;
            f->appendMessage(msg);
        };
        const Step headPhoto = [](ZKChatFrame *f) { f->updateHeadImg(); };

        QTest::newRow("offline, then two messages")
            << QList<Step>{user(record("pal", "Pal")), status("pal", "Unavailable"), message("one"), message("two")};
        QTest::newRow("web notice, then back online")
            << QList<Step>{user(record("pal", "Pal")), webNotice, message("three"), status("pal", "我在线上")};
        QTest::newRow("away, then the web notice")
            << QList<Step>{user(record("pal", "Pal")), status("pal", "离开"), webNotice};
        QTest::newRow("a new record after messages")
            << QList<Step>{user(record("pal", "Pal")), message("four"), status("pal", "忙碌"),
                           user(record("pal", "行者")), message("five")};
        // The second record replaces the first before anything is built, so an age kept from the
        // first one would show up as a difference.
        QTest::newRow("service record with an age, then one without")
            << QList<Step>{user(record("pal", "客服", true, "631152000")), user(record("pal", "客服小蓝", true, "0"))};
        QTest::newRow("another user's presence")
            << QList<Step>{user(record("pal", "Pal")), status("someone", "Unavailable"), message("six")};
        QTest::newRow("game status, head photo again")
            << QList<Step>{user(record("pal", "Pal")), status("pal", "游戏中"), headPhoto, message("seven")};
        // No record is ever set here: messages alone must be enough for a window to be built
        // later.
        QTest::newRow("nothing but messages") << QList<Step>{message("eight"), message("nine")};
    }

    void shownAsIfBuiltFromTheStart()
    {
        QFETCH(QList<Step>, steps);
        QPointer<ZKChatFrame> early = new ZKChatFrame(nullptr);
        QPointer<ZKChatFrame> later = new ZKChatFrame(nullptr);
        // Builds the early window before the first step; this call is the only difference between
        // the two.
        early->formForTesting();
        for (const Step &step : steps) {
            step(early);
            step(later);
        }
        // Given everything, the later window has built nothing yet.
        QVERIFY(!later->isFormBuilt());
        // Count and title are compared before shown() is called, since that builds the later
        // window. They must be right without a form.
        QCOMPARE(later->shownMessageCount(), early->shownMessageCount());
        QCOMPARE(later->windowTitle(), early->windowTitle());
        // On a failure the reported index is the position in the list that shown() returns, which
        // tells the part that differs.
        QCOMPARE(shown(later), shown(early));
        QVERIFY(later->isFormBuilt());
    }

    // Showing builds the window: it comes up with the form in place, where a
    // window built from the start would stand.
    void showingBuildsTheWindow()
    {
        QPointer<ZKChatFrame> frame = new ZKChatFrame(nullptr);
        frame->setUserData(record("pal", "Pal"));
        frame->appendMessage(received("pal", "hello"));
        // Place and size are taken before the form exists, so the checks below fail if building it
        // moves or resizes the window.
        const QPoint place = frame->pos();
        const QSize size = frame->size();
        QVERIFY(!frame->isFormBuilt());
        frame->show();
        QVERIFY(frame->isFormBuilt());
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QCOMPARE(frame->pos(), place);
        QCOMPARE(frame->size(), size);
        frame->formForTesting()->teMsg->appendPendingNow();
        QVERIFY(frame->formForTesting()->teMsg->toPlainText().contains(QStringLiteral("hello")));
        QVERIFY(!lvtest::saveWidgetShot(frame, QStringLiteral("chatframe-built-when-shown")).isEmpty());
        frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!frame);
        QCOMPARE(ZKChatFrame::openChatCount(), 0);
    }

    // A window closed without ever being built leaves the typing font alone.
    void closingAWindowNeverBuiltKeepsTheTypingFont()
    {
        const QString fontIni = ZKMessageManager::mmInstance()->settingsDir(QStringLiteral("me"))
            + QStringLiteral("font.ini");
        // A file left from before would make the last check fail for no reason, so the test starts
        // without one.
        QFile::remove(fontIni);
        QPointer<ZKChatFrame> frame = new ZKChatFrame(nullptr);
        frame->setUserData(record("pal", "Pal"));
        // A window counts as open from its construction, whether or not its form was built.
        QCOMPARE(ZKChatFrame::openChatCount(), 1);
        frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!frame);
        QCOMPARE(ZKChatFrame::openChatCount(), 0);
        QVERIFY(!QFile::exists(fontIni));
    }
};

QTEST_MAIN(TestChatFrameLater)
#include "tst_chatframelater.moc"
