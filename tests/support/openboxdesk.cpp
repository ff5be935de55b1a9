/*
 * Brings up openbox as a child process, then a frameless widget as the panel, and reserves the
 * panel's strip with a strut property. Each step in start() waits until its effect can be seen
 * before the next one relies on it. The waits process Qt events, so a QGuiApplication must exist.
 * The destructor takes the panel down first and then the window manager.
 */
#include "openboxdesk.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace lvtest {

OpenboxDesk::OpenboxDesk() = default;

OpenboxDesk::~OpenboxDesk()
{
    m_panel.reset();
    if (m_wm.state() == QProcess::NotRunning)
        return;
    m_wm.terminate();
    // Five seconds to end by itself, then a kill; the last wait collects the process in either
    // case.
    if (!m_wm.waitForFinished(5000))
        m_wm.kill();
    m_wm.waitForFinished();
}

bool OpenboxDesk::start(QString *why)
{
    m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_wm.waitForStarted()) {
        *why = QStringLiteral("openbox did not start: ") + m_wm.errorString();
        return false;
    }
    // xprop prints "window id" once the property holds a window, which is how a running window
    // manager announces itself.
    if (!QTest::qWaitFor(
            [] {
                return xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QLatin1String("window id"));
            },
            WaitMs)) {
        *why = QStringLiteral("openbox did not take the screen");
        return false;
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    m_panel = std::make_unique<QWidget>();
    m_panel->setWindowFlags(Qt::FramelessWindowHint);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: on a screen 1080 high
    // at 0 the panel starts at 1079 + 1 - 40 = 1040.
    m_panel->setGeometry(screen.x(), screen.bottom() + 1 - PanelHeight, screen.width(), PanelHeight);
    if (!showManaged(m_panel.get())) {
        *why = QStringLiteral("the panel was never shown");
        return false;
    }
    // The four numbers are the left, right, top and bottom strut; only the bottom edge is
    // reserved.
    xprop({QStringLiteral("-id"), QString::number(m_panel->winId()), QStringLiteral("-f"),
           QStringLiteral("_NET_WM_STRUT"), QStringLiteral("32c"), QStringLiteral("-set"),
           QStringLiteral("_NET_WM_STRUT"), QStringLiteral("0, 0, 0, %1").arg(PanelHeight)});
    // Qt learns of the new work area through an event, so the value read right after xprop may
    // still be the old one.
    if (!QTest::qWaitFor([&] { return workArea().height() == screen.height() - PanelHeight; }, WaitMs)) {
        *why = QStringLiteral("the work area does not leave out the panel");
        return false;
    }
    return true;
}

QRect OpenboxDesk::workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

bool OpenboxDesk::showManaged(QWidget *w)
{
    // Ten attempts of up to a second each. The hide() in between is needed for the next show() to
    // send a fresh map request.
    for (int attempt = 0; attempt < 10; ++attempt) {
        w->show();
        if (QTest::qWaitFor([w] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 1000))
            return true;
        w->hide();
    }
    return false;
}

QString OpenboxDesk::xprop(const QStringList &args)
{
    // If xprop cannot run the result is empty, which the check in start() takes as "not yet".
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    p.waitForFinished(WaitMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace lvtest
