#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QThread>

#include "tupdateformui.h"
#include "widgetshot.h"

// The progress window under a real window manager (openbox on Xvfb): its
// title bar offers closing and minimising, never maximising or resizing.
namespace {

QString xprop(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString windowProperty(QWidget *w, const QString &name)
{
    return xprop({QStringLiteral("-id"), QString::number(w->winId()), name});
}

} // namespace

class TestUpdateWindowFrame : public QObject
{
    Q_OBJECT

private:
    QProcess m_wm;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display (runs under xvfb)");
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(m_wm.waitForStarted());
        // The manager is up once it names its check window on the root.
        QTRY_VERIFY_WITH_TIMEOUT(xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                     .contains(QLatin1String("window id")),
                                 20000);
    }

    void cleanupTestCase()
    {
        m_wm.terminate();
        if (!m_wm.waitForFinished(5000))
            m_wm.kill();
        m_wm.waitForFinished();
    }

    void titleBarOffersCloseAndMinimiseOnly()
    {
        QWidget owner;
        auto *window = new TUpdateFormUI(&owner);
        window->OnBegin(2411724);
        window->OnWork(1205862);
        window->showCentred();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QString actions;
        QTRY_VERIFY_WITH_TIMEOUT((actions = windowProperty(window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")))
                                     .contains(QLatin1String("_NET_WM_ACTION_CLOSE")),
                                 10000);
        QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_MINIMIZE")), qPrintable(actions));
        QVERIFY2(!actions.contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE")), qPrintable(actions));
        QVERIFY2(!actions.contains(QLatin1String("_NET_WM_ACTION_RESIZE")), qPrintable(actions));
        // The screen as a person sees it, frame included.
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     lvtest::shotFolder() + QStringLiteral("/update-progress-openbox.png")});

        // Asked to maximise, the manager refuses; the minimise asked next is
        // the sign that it has handled the first request.
        window->setWindowState(Qt::WindowMaximized);
        window->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY_WITH_TIMEOUT(windowProperty(window, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("_NET_WM_STATE_HIDDEN")),
                                 10000);
        const QString state = windowProperty(window, QStringLiteral("_NET_WM_STATE"));
        QVERIFY2(!state.contains(QLatin1String("MAXIMIZED")), qPrintable(state));
        QCOMPARE(window->size(), QSize(376, 90));
    }
};

QTEST_MAIN(TestUpdateWindowFrame)
#include "tst_updatewindowframe.moc"
