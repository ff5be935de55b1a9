// The chat window under a real window manager (openbox on Xvfb, with a panel
// that keeps the bottom 40 pixels of the screen): where a new window opens,
// and maximise and restore by the button and by a double click on the title
// strip, each way and again.
#include <QTest>

#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QToolButton>

#include "kwfonts.h"
#include "lvtestenv.h"
#include "openboxdesk.h"
#include "quietplatform.h"
#include "ui_zkchatframe.h"
#include "widgetshot.h"
#include "zkchatframe.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"

namespace {

using lvtest::OpenboxDesk;
const int WaitMs = OpenboxDesk::WaitMs;

QString xprop(const QStringList &args) { return OpenboxDesk::xprop(args); }

// Asks the X server for what the manager has written on the window, rather than Qt for its own
// idea of the state. While the property does not exist, the answer contains "not found".
QString netWmState(QWidget *w)
{
    return xprop({QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_STATE")});
}

// The two directions are separate states, and a window stretched in only one of them does not
// count as maximised.
bool maximisedByManager(QWidget *w)
{
    const QString state = netWmState(w);
    return state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT"))
        && state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

UserData peer(const char *name)
{
    UserData user;
    user.name = name;
    user.groups << QStringLiteral("我的好友");
    user.card.username = name;
    user.card.nick_name = name;
    user.status = "我在线上";
    return user;
}

} // namespace

class TestChatFrameOpenbox : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    OpenboxDesk m_desk;
    // Windows delete themselves after closing, so these pointers turn null and cleanup() can pass
    // over windows that are already gone.
    QList<QPointer<ZKChatFrame>> m_frames;

    // Makes and registers a window but does not show it, so the caller decides when the manager
    // first sees it.
    ZKChatFrame *open(const char *name)
    {
        auto *frame = new ZKChatFrame(nullptr);
        ZKMessageManager::mmInstance()->insertChatFrame(QString::fromLatin1(name), frame);
        frame->setUserData(peer(name));
        m_frames << frame;
        return frame;
    }

    static QRect workArea() { return OpenboxDesk::workArea(); }

    // The click is delivered inside Qt, so no real pointer has to be moved. Asking for the form
    // also builds it if needed.
    static void clickMaximize(ZKChatFrame *frame)
    {
        QToolButton *button = frame->formForTesting()->maximize;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

private slots:
    void initTestCase()
    {
        // On another platform plugin the windows would not be X windows, and neither xprop nor
        // openbox could see them.
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display (runs under xvfb)");
        lvtest::silencePlatformNotices();
        kw::substituteWindowFonts();
        zkVCard self;
        self.username = "me";
        self.nick_name = "Myself";
        zkFriendsDatas::datasInstance()->setSelfcard(self);

        QString why;
        QVERIFY2(m_desk.start(&why), qPrintable(why));
    }

    void cleanup()
    {
        for (const QPointer<ZKChatFrame> &frame : std::as_const(m_frames)) {
            if (frame)
                frame->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_frames.clear();
        ZKMessageManager::mmInstance()->clear(true);
    }

    void newWindowsOpenCentredInTheWorkAreaAndCascade()
    {
        ZKChatFrame *first = open("one");
        ZKChatFrame *second = open("two");
        // The first window is on screen before the second is shown; the second can only be
        // cascaded from one that already stands there.
        for (ZKChatFrame *frame : {first, second}) {
            frame->show();
            QVERIFY(QTest::qWaitForWindowExposed(frame));
        }
        const QRect area = workArea();
        // Centred in the work area, not in the screen. On a screen 800 high the panel leaves 760,
        // so a window 500 high opens at y = (760 - 500) / 2 = 130 and not at 150.
        const QPoint centred(area.x() + (area.width() - first->width()) / 2,
                             area.y() + (area.height() - first->height()) / 2);
        // Where the manager put them, frames included (they have none).
        QTRY_COMPARE_WITH_TIMEOUT(first->frameGeometry().topLeft(), centred, WaitMs);
        // The second window would have the same centre, so it stands 20 pixels right and 20 down
        // from the first.
        QTRY_COMPARE_WITH_TIMEOUT(second->frameGeometry().topLeft(), centred + QPoint(20, 20), WaitMs);
        lvtest::saveWidgetShot(first, QStringLiteral("chat-openbox-normal"));
    }

    void maximiseAndRestoreToggleBothWays_data()
    {
        QTest::addColumn<bool>("byTitleStrip");
        QTest::newRow("maximise button") << false;
        QTest::newRow("double click on the title strip") << true;
    }

    void maximiseAndRestoreToggleBothWays()
    {
        QFETCH(bool, byTitleStrip);
        ZKChatFrame *frame = open("pal");
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // Once the property exists the manager has taken the window over. Only then is the
        // geometry read below a fit measure for the restore.
        QTRY_VERIFY_WITH_TIMEOUT(!netWmState(frame).contains(QLatin1String("not found")), WaitMs);
        const QRect normal = frame->geometry();
        const auto toggle = [&] {
            // The width is read anew for each toggle, because the middle of the strip lies
            // elsewhere when the window is maximised.
            if (byTitleStrip)
                QTest::mouseDClick(frame, Qt::LeftButton, {}, QPoint(frame->width() / 2, 50));
            else
                clickMaximize(frame);
        };

        // The second round shows that a restored window can be maximised again and still finds its
        // old geometry.
        for (int round = 0; round < 2; ++round) {
            toggle();
            // The manager answers in its own time, so this waits. Equality with the work area also
            // means that the panel stays uncovered.
            QTRY_COMPARE_WITH_TIMEOUT(frame->geometry(), workArea(), WaitMs);
            QCOMPARE(frame->maxOrNormal(), QStringLiteral("max"));
            // The button shows what the next click will do: the restore picture while maximised,
            // the maximise picture while normal.
            QVERIFY(frame->formForTesting()->maximize->styleSheet().contains(QStringLiteral("button_restore_normal")));
            if (round == 0)
                lvtest::saveWidgetShot(frame, QStringLiteral("chat-openbox-maximised"));

            toggle();
            // maximisedByManager() turns false as soon as one direction is gone, so the geometry
            // is awaited as well before the round ends.
            QTRY_VERIFY_WITH_TIMEOUT(!maximisedByManager(frame), WaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(frame->geometry(), normal, WaitMs);
            QCOMPARE(frame->maxOrNormal(), QStringLiteral("normal"));
            QVERIFY(frame->formForTesting()->maximize->styleSheet().contains(QStringLiteral("button_max_normal")));
        }
    }
};

QTEST_MAIN(TestChatFrameOpenbox)
#include "tst_chatframeopenbox.moc"
