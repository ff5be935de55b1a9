/*
 * Tests the about box in two ways: versionText is called on folders prepared for each row, and the
 * dialog itself is shown and inspected. Its labels are found by object name, so renaming one in
 * the dialog breaks these tests. Clicks on links end in a replacement web opener that records the
 * address instead of starting a browser.
 */
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>

#include "lvtestenv.h"
#include "lvweb.h"
#include "widgetshot.h"
#include "zkaboutdlg.h"

// Must be set before the version rows run, as they read its root without a null check.
static LvTestEnv *g_env = nullptr;

// The about box: its version from the build's version record, its two links
// and its fixed size.
class TestZKAboutDlg : public QObject
{
    Q_OBJECT

private slots:
    void versionShowsItsTwoLeadingNumbers_data()
    {
        QTest::addColumn<QByteArray>("record"); // null: no record at all
        QTest::addColumn<QString>("version");
        QTest::newRow("four numbers") << QByteArray("[StringFileInfo]\nFileVersion=2.5.13.4\n") << "2.5.0.0";
        QTest::newRow("three numbers") << QByteArray("[StringFileInfo]\nFileVersion=1.0.1\n") << "1.0.0.0";
        QTest::newRow("no version") << QByteArray("[StringFileInfo]\nProductName=x\n") << "";
        QTest::newRow("not a version") << QByteArray("[StringFileInfo]\nFileVersion=beta\n") << "";
        QTest::newRow("no record") << QByteArray() << "";
    }
    void versionShowsItsTwoLeadingNumbers()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, version);
        // The row's name is part of the path, so a record written for one row cannot turn up in
        // another.
        const QString dir = g_env->root + QStringLiteral("/prog-") + QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(dir));
        if (!record.isNull()) {
            // Leaving this block closes the file, so the record is flushed before versionText
            // looks for it.
            QFile f(dir + QStringLiteral("/lorvanet.version"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(record);
        }
        QCOMPARE(ZKAboutDlg::versionText(dir), version);
    }

    void theBuiltClientsVersionIsShown()
    {
        // The build writes the record beside the programs, the test's own folder.
        auto *about = new ZKAboutDlg();
        // Becomes null once the dialog is destroyed. The wait at the end runs the event loop until
        // closing has led to that, which is why the dialog lives on the heap.
        QPointer<ZKAboutDlg> guard = about;
        const QStringList parts = QStringLiteral(LORVANET_VERSION).split(QLatin1Char('.'));
        QCOMPARE(about->findChild<QLabel *>(QStringLiteral("lbVersion"))->text(),
                 QStringLiteral("Lorvanet游戏中心 ") + parts.value(0) + QLatin1Char('.') + parts.value(1)
                     + QStringLiteral(".0.0"));
        QCOMPARE(about->minimumSize(), QSize(380, 270));
        QCOMPARE(about->maximumSize(), QSize(380, 270));
        QCOMPARE(about->windowTitle(), QStringLiteral("关于Lorvanet游戏中心"));
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QVERIFY(!lvtest::saveWidgetShot(about, QStringLiteral("aboutdlg")).isEmpty());
        about->close();
        QTRY_VERIFY(!guard);
    }

    void linksOpenOnAnyButtonButTheRight_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("opened");
        QTest::newRow("maker, left") << "lbLorva" << int(Qt::LeftButton) << ZKAboutDlg::makerAddress();
        QTest::newRow("brand, middle") << "lbZenkit" << int(Qt::MiddleButton) << ZKAboutDlg::brandAddress();
        QTest::newRow("maker, right") << "lbLorva" << int(Qt::RightButton) << "";
    }
    void linksOpenOnAnyButtonButTheRight()
    {
        QFETCH(QString, label);
        QFETCH(int, button);
        QFETCH(QString, opened);
        QStringList seen;
        lv::setWebOpenerForTesting([&seen](const QUrl &url) {
            seen << url.toString();
            return true;
        });
        // On the stack and not closed here, because closing makes the dialog destroy itself, as
        // the test above expects.
        ZKAboutDlg about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        const QPoint before = about.pos();
        auto *link = about.findChild<QLabel *>(label);
        QTest::mouseClick(link, Qt::MouseButton(button));
        // Removed before the comparisons: a failing one returns at once, and the opener would keep
        // a reference to the dead list.
        lv::setWebOpenerForTesting({});
        // An empty address means no call at all, not one call with an empty address.
        QCOMPARE(seen, opened.isEmpty() ? QStringList() : QStringList { opened });
        QCOMPARE(about.pos(), before);
    }
};

LVTEST_MAIN_WITH_ENV(TestZKAboutDlg, g_env)

#include "tst_zkaboutdlg.moc"
