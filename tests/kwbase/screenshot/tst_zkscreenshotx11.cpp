/*
 * Follows one capture from the grab to the saved result, in a single test that needs a running X
 * server. Mouse events go straight to the surface through sendEvent, so the real pointer plays no
 * part, while the pixels come from the server. The order matters: the window has to be visible
 * before the grab, and the signals are connected before the events that raise them.
 */
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "zkmessagemanager.h"
#include "zkscreenshotlabel.h"

// Captures the real X screen: a coloured window is put on it, the surface
// grabs the screen, and a scripted drag and double click cut out part of the
// window into a JPEG file and the clipboard.
class TestScreenshotX11 : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;

    static void mouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
    {
        // The same point serves as local and global position, which is right only because the
        // surface lies at (0, 0), as the geometry check in the test confirms.
        QMouseEvent ev(type, QPointF(pos), QPointF(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }
    static bool near(const QColor &a, const QColor &b, int tolerance)
    {
        return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
               && qAbs(a.blue() - b.blue()) <= tolerance;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void capturesTheXScreenEndToEnd()
    {
        const QColor colour("#3366cc");
        QWidget target;
        target.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        target.setAutoFillBackground(true);
        QPalette pal = target.palette();
        pal.setColor(QPalette::Window, colour);
        target.setPalette(pal);
        target.setGeometry(200, 150, 300, 200);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        QScreen *screen = QGuiApplication::primaryScreen();
        // Wait until the X server shows the window's pixels.
        QTRY_VERIFY(screen->grabWindow(0, 350, 250, 1, 1).toImage().pixelColor(0, 0) == colour);

        auto *surface = new ZKScreenshotLabel(nullptr);
        QPointer<ZKScreenshotLabel> alive(surface);
        qint64 tick = 0;
        // The lambda holds a reference to tick, so the surface must be gone before tick leaves
        // scope; the wait at the end of the test ensures this.
        surface->setTickSourceForTesting([&tick] { return ++tick; });
        QString file;
        bool ended = false;
        connect(surface, &ZKScreenshotLabel::signalPixFile, this, [&](const QString &f) { file = f; });
        connect(surface, &ZKScreenshotLabel::signalEnd, this, [&] { ended = true; });
        surface->begin();

        const QPixmap grabbed = surface->pixmap();
        QCOMPARE(grabbed.size(), screen->geometry().size());
        QCOMPARE(grabbed.toImage().pixelColor(350, 250), colour);
        QCOMPARE(surface->geometry(), QRect(QPoint(0, 0), screen->geometry().size()));

        mouse(surface, QEvent::MouseButtonPress, QPoint(210, 160), Qt::LeftButton, Qt::LeftButton);
        mouse(surface, QEvent::MouseMove, QPoint(300, 200), Qt::NoButton, Qt::LeftButton);
        mouse(surface, QEvent::MouseMove, QPoint(409, 259), Qt::NoButton, Qt::LeftButton);
        mouse(surface, QEvent::MouseButtonRelease, QPoint(409, 259), Qt::LeftButton, Qt::NoButton);
        // Both end points belong to the selection: columns 210 to 409 make 200, rows 160 to 259
        // make 100.
        QCOMPARE(surface->selectRect(), QRect(210, 160, 200, 100));
        mouse(surface, QEvent::MouseButtonDblClick, QPoint(300, 200), Qt::LeftButton, Qt::LeftButton);

        QVERIFY(ended);
        QVERIFY(file.startsWith(ZKMessageManager::mmInstance()->tempDir()));
        const QImage written(file);
        QCOMPARE(written.size(), QSize(200, 100));
        // JPEG is lossy, so each channel may be off by up to 6; the clipboard picture below must
        // match exactly.
        QVERIFY(near(written.pixelColor(100, 50), colour, 6));
        const QImage clip = QApplication::clipboard()->image();
        QCOMPARE(clip.size(), QSize(200, 100));
        QCOMPARE(clip.pixelColor(100, 50), colour);
        // The surface has no parent and the test never deletes it. It has to go away by itself,
        // possibly only once the event loop runs, hence the polling.
        QTRY_VERIFY(alive.isNull());
    }
};

QTEST_MAIN(TestScreenshotX11)
#include "tst_zkscreenshotx11.moc"
