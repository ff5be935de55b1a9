// Where the client's windows open under a real window manager (openbox on
// Xvfb, with a panel that keeps the bottom 40 pixels of the screen): the
// friends window centred on the work area, the first-run notice at its lower
// right, and the windows without a place of their own put by the manager on
// the work area and apart, never piled up at the screen's corner.
#include <QTest>

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>

#include "kwfonts.h"
#include "lvtestenv.h"
#include "openboxdesk.h"
#include "quietplatform.h"
#include "widgetshot.h"
#include "zkaboutdlg.h"
#include "zkfindfriendwidget.h"
#include "zkfirstrunnotice.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkpushmsgtypewidget.h"
#include "zksettingframe.h"
#include "zkuimanager.h"

static LvTestEnv *g_env = nullptr;

namespace {

using lvtest::OpenboxDesk;
const int WaitMs = OpenboxDesk::WaitMs;

QRect workArea() { return OpenboxDesk::workArea(); }
bool showManaged(QWidget *w) { return OpenboxDesk::showManaged(w); }

// The manager has placed a window once its frame (if any) is known and the
// window stands where it will stay: the same place twice in a row.
QRect settledFrame(QWidget *w)
{
    QRect last;
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(100);
        const QRect now = w->frameGeometry();
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

} // namespace

class TestPlacementOpenbox : public QObject
{
    Q_OBJECT

    OpenboxDesk m_desk;
    QWidget m_blocker;
    QPointer<zkFriendsFrame> m_frame;
    QList<QPointer<QWidget>> m_windows;

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display (runs under xvfb)");
        lvtest::silencePlatformNotices();
        kw::substituteWindowFonts();
        ZKUIManager::instance();
        zkVCard self;
        self.username = "placer";
        self.nick_name = "Placer";
        zkFriendsDatas::datasInstance()->setSelfcard(self);

        QString why;
        QVERIFY2(m_desk.start(&why), qPrintable(why));

        // A window over the middle of the work area: the manager's own
        // placement would go round it, so a window found centred was put there
        // by the client.
        m_blocker.setWindowFlags(Qt::FramelessWindowHint);
        const QSize blocker(300, 300);
        m_blocker.setGeometry(QRect(workArea().center() - QPoint(150, 150), blocker));
        QVERIFY(showManaged(&m_blocker));
        QTRY_COMPARE_WITH_TIMEOUT(m_blocker.frameGeometry().size(), blocker, WaitMs);
    }

    void cleanup()
    {
        for (const QPointer<QWidget> &w : std::as_const(m_windows)) {
            if (w)
                w->close();
        }
        m_windows.clear();
        if (m_frame)
            m_frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!m_frame);
    }

    void friendsWindowOpensCentredOnTheWorkArea()
    {
        m_frame = new zkFriendsFrame();
        QVERIFY(showManaged(m_frame));
        const QRect area = workArea();
        const QPoint centred(area.x() + (area.width() - m_frame->width()) / 2,
                             area.y() + (area.height() - m_frame->height()) / 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->frameGeometry().topLeft(), centred, WaitMs);
        QCOMPARE(settledFrame(m_frame).topLeft(), centred);
    }

    void noticeOpensAtTheLowerRightOfTheWorkArea()
    {
        ZKPushmsgTypeWidget *notice = ZKFirstRunNotice::make(workArea());
        m_windows << notice;
        QVERIFY(showManaged(notice));
        const QRect area = workArea();
        const QRect expected(area.right() + 1 - 260, area.bottom() + 1 - 170, 250, 170);
        QTRY_COMPARE_WITH_TIMEOUT(notice->frameGeometry(), expected, WaitMs);
        QCOMPARE(settledFrame(notice), expected);
    }

    // The about box, the find-friend window and the settings window have no
    // place of their own: the manager puts each wholly on the work area, the
    // second beside or apart from the first rather than on top of it.
    void windowsWithoutAPlaceOpenApartOnTheWorkArea()
    {
        m_frame = new zkFriendsFrame();
        QVERIFY(showManaged(m_frame));
        QTRY_VERIFY_WITH_TIMEOUT(workArea().contains(settledFrame(m_frame)), WaitMs);

        const QList<QPair<QString, QWidget *>> windows{
            {QStringLiteral("about box"), new ZKAboutDlg(nullptr)},
            {QStringLiteral("find-friend window"), m_frame->findFriendWidget()},
            {QStringLiteral("settings window"), m_frame->settingFrame()},
        };
        QList<QRect> placed;
        for (const auto &[name, window] : windows) {
            m_windows << window;
            QVERIFY2(showManaged(window), qPrintable(name));
            const QRect frame = settledFrame(window);
            QVERIFY2(workArea().contains(frame), qPrintable(name + QStringLiteral(" at ") + QString::number(frame.x())
                                                           + QLatin1Char(',') + QString::number(frame.y())));
            for (const QRect &other : std::as_const(placed))
                QVERIFY2(frame.topLeft() != other.topLeft(), qPrintable(name + QStringLiteral(" on another window")));
            placed << frame;
        }
    }
};

LVTEST_MAIN_WITH_ENV(TestPlacementOpenbox, g_env)

#include "tst_placementopenbox.moc"
