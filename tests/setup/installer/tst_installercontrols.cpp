/*
 * Paints the installer's widgets into images and compares single pixels, so that what the user
 * would see is tested along with the stored state. Pictures of one plain colour stand for the
 * states of the button and the check box, and the colour found names the picture that was drawn.
 * Mouse presses come from Qt Test, while entering and leaving are sent as events made by hand. The
 * panel is judged by the background behind it, and the window outline by which points its mask
 * contains.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "cutwindow.h"
#include "quietplatform.h"
#include "timagebutton.h"
#include "timgcheckbox.h"
#include "tpanel.h"
#include "widgetshot.h"

// The installer's picture button and check box, its see-through panel and the
// rounded window outline, judged by what they paint.
class TestInstallerControls : public QObject
{
    Q_OBJECT

private:
    // The default size equals that of the button in the first test, so its picture covers the
    // whole widget.
    static QPixmap solid(const QColor &colour, QSize size = QSize(40, 20))
    {
        QPixmap p(size);
        p.fill(colour);
        return p;
    }

    // The colour the button shows in its top-left corner.
    static QColor shown(QWidget *w) { return lvtest::renderWidget(w).pixelColor(1, 1); }

    // sendEvent() delivers at once, so the widget has its new state when this returns, without the
    // real pointer having moved.
    static void enter(QWidget *w)
    {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &e);
    }

    static void leave(QWidget *w)
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }

private Q_SLOTS:
    void initTestCase() { lvtest::silencePlatformNotices(); }

    void buttonPicturesFollowTheMouse()
    {
        // Away from the pointer, which the offscreen platform keeps at 0, 0.
        QWidget host;
        host.resize(100, 60);
        TImageButton b(&host);
        b.setGeometry(30, 30, 40, 20);
        b.setImgNormal(solid(Qt::red));
        b.setImgHover(solid(Qt::green));
        b.setImgPress(solid(Qt::blue));
        b.setImgDisable(solid(Qt::gray));
        host.show();
        QSignalSpy clicks(&b, &TImageButton::signalClick);

        QCOMPARE(shown(&b), QColor(Qt::red));
        enter(&b);
        QCOMPARE(b.currentStatus(), TImageButton::ibsHover);
        QCOMPARE(shown(&b), QColor(Qt::green));
        // Only the left button presses: the right one leaves the state at hover.
        QTest::mousePress(&b, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(b.currentStatus(), TImageButton::ibsHover);
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(shown(&b), QColor(Qt::blue));
        // The press alone is no click. The signal comes with the release.
        QCOMPARE(clicks.count(), 0);
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
        // After the release the state is normal although the pointer is still inside, and the next
        // move within the button brings hover back.
        QCOMPARE(b.currentStatus(), TImageButton::ibsNormal);
        QCOMPARE(clicks.count(), 1);
        QTest::mouseMove(&b, QPoint(6, 6));
        QCOMPARE(b.currentStatus(), TImageButton::ibsHover);
        leave(&b);
        QCOMPARE(shown(&b), QColor(Qt::red));

        // Disabled: the disabled picture whatever the state, and no clicks.
        enter(&b);
        // Disabling hides the hover state and does not clear it: once enabled again, the button is
        // green without a new enter event.
        b.setEnabled(false);
        QCOMPARE(shown(&b), QColor(Qt::gray));
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks.count(), 1);
        b.setEnabled(true);
        QCOMPARE(shown(&b), QColor(Qt::green));
    }

    // The numbers are read only by the test below, which brings about the matching state.
    void buttonWithOnlyNormalPicture_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("hover") << 1;
        QTest::newRow("pressed") << 2;
        QTest::newRow("disabled") << 3;
    }

    void buttonWithOnlyNormalPicture()
    {
        QFETCH(int, state);
        QWidget host;
        TImageButton b(&host);
        b.setGeometry(0, 0, 40, 20);
        b.setImgNormal(solid(Qt::red));
        host.show();
        if (state == 1)
            enter(&b);
        else if (state == 2)
            QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
        else
            b.setEnabled(false);
        // A state without a picture of its own falls back to the normal one and does not leave the
        // button empty.
        QCOMPARE(shown(&b), QColor(Qt::red));
    }

    void disabledCaptionIsGrey()
    {
        QWidget host;
        TImageButton b(&host);
        b.setGeometry(0, 0, 120, 40);
        b.setImgNormal(solid(Qt::black, QSize(120, 40)));
        // Full blocks leave no gaps between strokes, so the pixel in the middle of the button is
        // certain to be caption and not the black picture.
        b.setText(QStringLiteral("██████"));
        b.setStyleSheet(QStringLiteral("color: #ffffff; font-size: 20px;"));
        host.show();
        const QImage enabled = lvtest::renderWidget(&b);
        QCOMPARE(enabled.pixelColor(60, 20), QColor(Qt::white));
        b.setEnabled(false);
        const QImage disabled = lvtest::renderWidget(&b);
        // The disabled grey wins over the white that the style sheet asks for.
        QCOMPARE(disabled.pixelColor(60, 20), QColor(160, 160, 160));
    }

    // The text starts 10 pixels after the picture, plus the offset: 0 + 10 + 0 = 10, 0 + 10 + 5 =
    // 15, and 16 + 10 + 0 = 26.
    void checkBoxDrawsTextAfterItsPicture_data()
    {
        QTest::addColumn<bool>("withPicture");
        QTest::addColumn<int>("textOffsetX");
        QTest::addColumn<int>("textStart");
        QTest::newRow("no picture") << false << 0 << 10;
        QTest::newRow("no picture, offset") << false << 5 << 15;
        QTest::newRow("16-pixel box") << true << 0 << 26;
    }

    void checkBoxDrawsTextAfterItsPicture()
    {
        QFETCH(bool, withPicture);
        QFETCH(int, textOffsetX);
        QFETCH(int, textStart);
        QWidget host;
        host.resize(140, 24);
        TImgCheckBox box(&host);
        box.setGeometry(0, 0, 115, 19);
        if (withPicture) {
            // Light grey has a lightness of 204, well above the limit of 80 used below, so the
            // scan cannot take the picture for text.
            box.setImgUnchecked(solid(QColor("#cccccc"), QSize(16, 16)));
            box.setImgChecked(solid(QColor("#cccccc"), QSize(16, 16)));
        }
        box.setTextOffsetX(textOffsetX);
        box.setTextOffsetY(-1);
        box.setText(QStringLiteral("██"));
        host.show();
        QCOMPARE(box.textOrigin(), QPoint(textStart, -1));
        // The host's light window background lies behind the box.
        const QImage image = lvtest::renderWidget(&host);
        // Looks for the first dark pixel along row 9, the middle of the 19-pixel box. If none is
        // found the value stays -1, which is at least 11 away from every expected start and fails
        // the check.
        int firstDark = -1;
        for (int x = 0; x < image.width() && firstDark < 0; ++x) {
            if (image.pixelColor(x, 9).lightness() < 80)
                firstDark = x;
        }
        // Two pixels of tolerance allow for the way a font places and smooths the edge of its
        // first glyph.
        QVERIFY2(qAbs(firstDark - textStart) <= 2, qPrintable(QString::number(firstDark)));
    }

    void checkBoxTogglesOnlyByClick()
    {
        QWidget host;
        TImgCheckBox box(&host);
        box.setGeometry(0, 0, 115, 19);
        box.setImgUnchecked(solid(Qt::white, QSize(16, 16)));
        box.setImgChecked(solid(Qt::blue, QSize(16, 16)));
        box.setImgCheckedHover(solid(Qt::cyan, QSize(16, 16)));
        host.show();
        QSignalSpy changes(&box, &TImgCheckBox::signalChange);
        // A value set by the program is silent, so code may fill in the box without setting off
        // its own handler.
        box.setChecked(true);
        QCOMPARE(changes.count(), 0);

        // Starts as true, the opposite of what the slot should read, so a notice that came before
        // the change would be caught.
        bool seen = true;
        connect(&box, &TImgCheckBox::signalChange, this, [&seen](TImgCheckBox *sender) { seen = sender->checked(); });
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(changes.count(), 1);
        QVERIFY(!seen); // the value had changed before the notice
        QCOMPARE(lvtest::renderWidget(&box).pixelColor(2, 2), QColor(Qt::white));

        // The second click checks the box again, so the pictures below are the checked ones: cyan
        // under the pointer, blue without it.
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, 5));
        enter(&box);
        QCOMPARE(lvtest::renderWidget(&box).pixelColor(2, 2), QColor(Qt::cyan));
        leave(&box);
        QCOMPARE(lvtest::renderWidget(&box).pixelColor(2, 2), QColor(Qt::blue));
    }

    void panelShowsTheBackgroundThrough()
    {
        QWidget window;
        window.resize(200, 100);
        QLabel background(&window);
        background.setGeometry(0, 0, 200, 100);
        background.setPixmap(solid(Qt::magenta, QSize(200, 100)));
        TPanel panel(&window);
        panel.setGeometry(0, 40, 200, 60);
        QLabel text(QStringLiteral("x"), &panel);
        text.setGeometry(0, 0, 20, 20);
        window.show();
        const QImage image = lvtest::renderWidget(&window);
        // The point lies inside the panel, which starts at y = 40, and away from its small label.
        // A panel that filled its own background would hide the magenta.
        QCOMPARE(image.pixelColor(150, 80), QColor(Qt::magenta));
    }

    // The first height equals the window's starting size, so the outline is cut twice at one size.
    // The second makes the window 100 pixels taller between the cuts.
    void outlineCutsOnlyTheCorners_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("small") << 312;
        QTest::newRow("grown") << 412;
    }

    void outlineCutsOnlyTheCorners()
    {
        QFETCH(int, height);
        QWidget window;
        window.resize(520, 312);
        cutWindow(&window, 7);
        window.resize(520, height);
        // The outline does not follow a resize by itself. The new cut has to replace the old mask,
        // or the rows from 312 on would stay cut off.
        cutWindow(&window, 7);
        const QRegion mask = window.mask();
        const int w = 520;
        const int h = height;
        for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            QVERIFY2(!mask.contains(corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        // With a radius of 7 the straight edges begin at pixel 7 and end at w - 8 = 512, which
        // mirrors it. The point 4,4 lies inside the arc, so a corner cut too deeply would lose it.
        for (const QPoint edge : {QPoint(7, 0), QPoint(w - 8, 0), QPoint(0, 7), QPoint(0, h - 8), QPoint(w - 1, h / 2),
                                  QPoint(w / 2, h - 1), QPoint(4, 4), QPoint(w - 5, h - 5), QPoint(w / 2, h / 2)})
            QVERIFY2(mask.contains(edge), qPrintable(QStringLiteral("%1,%2").arg(edge.x()).arg(edge.y())));
        // The mask reaches all four sides, so no row or column is lost at the edges.
        QCOMPARE(mask.boundingRect(), QRect(0, 0, w, h));
    }
};

QTEST_MAIN(TestInstallerControls)
#include "tst_installercontrols.moc"
