/*
 * Checks the head label, its presence menu and the animation that slides it. Presses are sent as
 * events, and the results are read from status() and from single pixels of the rendered label,
 * compared with the pictures it should have drawn. An open menu may keep the press from returning,
 * so pressOpensMenu queues the code that closes it before it sends the press.
 */
#include <QApplication>
#include <QEasingCurve>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "quietplatform.h"

#include "widgetshot.h"
#include "zkheadlabelanimation.h"
#include "zklabelhead.h"

class TestLabelHead : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Presses at `pos`; if a popup menu opens, `onMenu` gets it and must close it.
    static bool pressOpensMenu(ZKLabelHead &label, const QPoint &pos, Qt::MouseButton button,
                               std::function<void(QMenu *)> onMenu = {})
    {
        bool opened = false;
        // Queued before the press: if the menu runs an event loop of its own, only a call already
        // waiting can get in to close it.
        QTimer::singleShot(0, &label, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                opened = true;
                if (onMenu)
                    onMenu(menu);
                else
                    menu->close();
            }
        });
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), QPointF(label.mapToGlobal(pos)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(&label, &press);
        // When no menu opened, the queued call runs here, while the locals it refers to still
        // exist.
        QCoreApplication::processEvents();
        return opened;
    }
    // Pixel (8, 8) of a status picture is compared with pixel (52, 52) of the label, which fits a
    // picture drawn with its top left corner at (44, 44).
    static QColor statusColour(const QString &name)
    {
        return QImage(":/img/login/status-" + name + ".png").pixelColor(8, 8);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        lvtest::silencePlatformNotices();
    }

    void startsOnlineWithDefaultPhoto()
    {
        ZKLabelHead label;
        QCOMPARE(label.size(), QSize(60, 60));
        QCOMPARE(label.status(), QStringLiteral("status_online.png"));
        QVERIFY(label.photoPath().isEmpty());
        const QStringList texts = [&] {
            QStringList t;
            for (QAction *a : label.presenceMenu()->actions())
                t << a->text();
            return t;
        }();
        // The order matters beyond this test, as others pick entries by index: 0 is online and 3
        // is busy.
        QCOMPARE(texts, (QStringList{"我在线上", "游戏中", "离开", "忙碌", "隐身"}));
        const QImage img = lvtest::renderWidget(&label);
        QCOMPARE(img.pixelColor(52, 52), statusColour("online"));
        // Far from the status icon, so this pixel shows the photo alone.
        QCOMPARE(img.pixelColor(20, 5), QImage(":/img/headphoto/1_60.png").pixelColor(20, 5));
    }

    // The corner covers 41 to 59 on both axes of the 60 pixel label. The rows take its first and
    // last pixel and then step to 40 on one axis at a time, so an error of one pixel in either
    // limit shows.
    void onlyLeftPressInCornerOpensMenu_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("corner inner pixel") << QPoint(41, 41) << int(Qt::LeftButton) << true;
        QTest::newRow("corner outer pixel") << QPoint(59, 59) << int(Qt::LeftButton) << true;
        QTest::newRow("left of corner") << QPoint(40, 59) << int(Qt::LeftButton) << false;
        QTest::newRow("above corner") << QPoint(59, 40) << int(Qt::LeftButton) << false;
        QTest::newRow("right button in corner") << QPoint(50, 50) << int(Qt::RightButton) << false;
    }
    void onlyLeftPressInCornerOpensMenu()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, button);
        QFETCH(bool, opens);
        ZKLabelHead label;
        label.show();
        QCOMPARE(pressOpensMenu(label, pos, Qt::MouseButton(button)), opens);
    }

    void pressOutsideCornerPassesToWindow()
    {
        QWidget window;
        auto *label = new ZKLabelHead(&window);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &press);
        // The label must leave the press unaccepted, since Qt hands only ignored mouse events on
        // to the parent.
        QVERIFY(!press.isAccepted());
    }

    void choosingPresenceChangesIconAndName_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("picture");
        QTest::newRow("online") << 0 << "status_online.png" << "online";
        QTest::newRow("game") << 1 << "status_game.png" << "game";
        QTest::newRow("leave") << 2 << "status_leave.png" << "leave";
        QTest::newRow("busy") << 3 << "status_busy.png" << "busy";
        QTest::newRow("stealth") << 4 << "status_stealth.png" << "stealth";
    }
    void choosingPresenceChangesIconAndName()
    {
        QFETCH(int, entry);
        QFETCH(QString, name);
        QFETCH(QString, picture);
        ZKLabelHead label;
        label.show();
        // Start from another presence so that every entry shows a change.
        label.actionTriggered(label.presenceMenu()->actions().at(entry == 0 ? 3 : 0));
        // Closing the menu chooses nothing by itself, so the entry's action is triggered by hand
        // afterwards.
        QVERIFY(pressOpensMenu(label, QPoint(50, 50), Qt::LeftButton, [entry](QMenu *menu) {
            QAction *action = menu->actions().at(entry);
            menu->close();
            action->trigger();
        }));
        QCOMPARE(label.status(), name);
        const QImage img = lvtest::renderWidget(&label);
        QCOMPARE(img.pixelColor(52, 52), statusColour(picture));
        lvtest::saveWidgetShot(&label, "head-label-" + picture);
    }

    // Starts from busy, because a wrong return to the default would go unnoticed if the label were
    // still online.
    void dismissingMenuKeepsPresence()
    {
        ZKLabelHead label;
        label.show();
        label.actionTriggered(label.presenceMenu()->actions().at(3));
        QVERIFY(pressOpensMenu(label, QPoint(50, 50), Qt::LeftButton));
        QCOMPARE(label.status(), QStringLiteral("status_busy.png"));
    }

    void unknownActionChangesNothing()
    {
        ZKLabelHead label;
        // Neither its text nor the action itself belongs to the presence menu.
        QAction other(QStringLiteral("在线"));
        label.actionTriggered(&other);
        QCOMPARE(label.status(), QStringLiteral("status_online.png"));
    }

    // The 120x60 photo is scaled to the label's width and becomes 60x30, so it fills rows 0 to 29,
    // and row 30 is the first to show the background.
    void widePhotoIsFittedToTheTop()
    {
        QImage wide(120, 60, QImage::Format_RGB32);
        wide.fill(QColor("#123456"));
        const QString path = m_dir.path() + "/wide.png";
        QVERIFY(wide.save(path));
        QWidget host;
        // Rendering a white host instead of the label alone gives the unpainted part a known
        // colour.
        host.setStyleSheet("background:white");
        host.resize(60, 60);
        auto *label = new ZKLabelHead(&host);
        label->setPhoto(path);
        QCOMPARE(label->photoPath(), path);
        const QImage img = lvtest::renderWidget(&host);
        QCOMPARE(img.pixelColor(30, 29), QColor("#123456"));
        QCOMPARE(img.pixelColor(30, 30), QColor(Qt::white));
        QCOMPARE(img.pixelColor(59, 0), QColor("#123456"));
    }

    void slideMovesLabelRight()
    {
        QWidget window;
        window.resize(800, 440);
        auto *label = new ZKLabelHead(&window);
        label->move(183, 311);
        // It has the window as parent but lives on the stack. Declared after the window, it is
        // destroyed first and is not deleted a second time.
        ZKHeadLabelAnimation animation(&window);
        QCOMPARE(animation.parent(), &window);
        animation.prepare(label);
        QCOMPARE(animation.duration(), 500);
        QCOMPARE(animation.propertyName(), QByteArray("geometry"));
        QCOMPARE(animation.startValue().toRect(), QRect(183, 311, 60, 60));
        QCOMPARE(animation.endValue().toRect(), QRect(300, 311, 60, 60));
        QCOMPARE(animation.easingCurve().type(), QEasingCurve::Linear);
        // Halfway through, the label is halfway along.
        animation.start();
        // Paused so that only setCurrentTime moves it, and the clock cannot change the position
        // between two checks.
        animation.pause();
        animation.setCurrentTime(250);
        // Half of the 117 pixels from 183 to 300 is 58.5, and 241.5 is cut to 241.
        QCOMPARE(label->geometry(), QRect(241, 311, 60, 60));
        animation.setCurrentTime(500);
        QCOMPARE(label->geometry(), QRect(300, 311, 60, 60));
    }
};

QTEST_MAIN(TestLabelHead)
#include "tst_zklabelhead.moc"
