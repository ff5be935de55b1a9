// Where the client's windows open under a real window manager (openbox on
// Xvfb, with a panel that keeps the bottom 40 pixels of the screen): the
// friends window centred on the work area, the first-run notice at its lower
// right, and the windows without a place of their own put by the manager on
// the work area and apart, never piled up at the screen's corner.
#include <QtTest>

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>

#include "kwfonts.h"
#include "lvtestenv.h"
#include "quietplatform.h"
#include "widgetshot.h"
#include "zkaboutdlg.h"
#include "zkfindfriendwidget.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkpushmsgtypewidget.h"
#include "zksettingframe.h"
#include "zkuimanager.h"

static LvTestEnv *g_env = nullptr;

namespace {

const int PanelHeight = 40;
const int WaitMs = 10000;

QString xprop(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    p.waitForFinished(WaitMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Openbox names itself on the root before it has finished starting and drops
// a map request that comes in between: such a window is shown again.
bool showManaged(QWidget *w)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        w->show();
        if (QTest::qWaitFor([w] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 1000))
            return true;
        w->hide();
    }
    return false;
}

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

    QProcess m_wm;
    QWidget m_panel;
    QWidget m_blocker;
    QPointer<zkFriendsFrame> m_frame;
    QList<QPointer<QWidget>> m_windows;

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display (runs under xvfb)");
        lvtest::silencePlatformNotices();
        kw::substituteDesignFonts();
        ZKUIManager::instance();
        zkVCard self;
        self.username = "placer";
        self.nick_name = "Placer";
        zkFriendsDatas::datasInstance()->setSelfcard(self);

        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(m_wm.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                     .contains(QLatin1String("window id")),
                                 WaitMs);

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        m_panel.setWindowFlags(Qt::FramelessWindowHint);
        m_panel.setGeometry(screen.x(), screen.bottom() + 1 - PanelHeight, screen.width(), PanelHeight);
        QVERIFY(showManaged(&m_panel));
        xprop({QStringLiteral("-id"), QString::number(m_panel.winId()), QStringLiteral("-f"),
               QStringLiteral("_NET_WM_STRUT"), QStringLiteral("32c"), QStringLiteral("-set"),
               QStringLiteral("_NET_WM_STRUT"), QStringLiteral("0, 0, 0, %1").arg(PanelHeight)});
        QTRY_COMPARE_WITH_TIMEOUT(workArea().height(), screen.height() - PanelHeight, WaitMs);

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

    void cleanupTestCase()
    {
        m_wm.terminate();
        if (!m_wm.waitForFinished(5000))
            m_wm.kill();
        m_wm.waitForFinished();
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
        auto *notice = new ZKPushmsgTypeWidget(nullptr);
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->setWindowFlags(Qt::WindowStaysOnTopHint | Qt::Tool | Qt::FramelessWindowHint);
        notice->setPopupMode(true);
        STPushData data;
        data.type = QStringLiteral("Lorvanet游戏中心");
        data.DisplayStyle = QStringLiteral("3");
        data.content = QStringLiteral("支持当前游戏窗体全屏化和还原(f11)");
        notice->setPushData(data);
        notice->setGeometry(ZKPushmsgTypeWidget::popupGeometry(workArea()));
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
