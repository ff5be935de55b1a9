/*
 * Checks the download figures at three levels: the plain functions of UpdateProgress, the form and
 * window that display them, and a transfer through UpdateHttpClient. The form is driven in the
 * order a download has: workBegin() with the announced total, work() with the bytes received so
 * far, then workEnd(). Label, bar width and tray hint are compared after the steps that change
 * them, and one test looks at rendered pixels.
 */
#include <QApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>

#include "lvhttpserver.h"
#include "tupdateform.h"
#include "tupdateformui.h"
#include "updatehttpclient.h"
#include "updateprogress.h"
#include "widgetshot.h"

// What the progress window and the tray hint show while a package downloads.
class TestUpdateProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TUpdateForm::configureApplication();
    }

    void figures_data()
    {
        // Sizes are whole kilobytes of 1024 bytes, rounded down, and the bar is a share of 360
        // pixels. Half of 2411724 bytes gives 1177 of 2355 KB, 50% and 180 pixels.
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<QString>("beginLabel");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("bar");
        QTest::newRow("2,411,724 bytes, first block") << qint64(2411724) << qint64(1000) << "0KB / 2355KB"
                                                      << "0KB / 2355KB" << "正在下载更新 0%" << 0;
        QTest::newRow("2,411,724 bytes, all in") << qint64(2411724) << qint64(2411724) << "0KB / 2355KB"
                                                 << "2355KB / 2355KB" << "正在下载更新 100%" << 360;
        QTest::newRow("half") << qint64(2411724) << qint64(1205862) << "0KB / 2355KB" << "1177KB / 2355KB"
                              << "正在下载更新 50%" << 180;
        // Neither figure fits in 32 bits, so this row breaks if a step narrows them; 5/6 gives 83%
        // and 300 pixels.
        QTest::newRow("5,000,000,000 of 6,000,000,000")
            << qint64(6000000000) << qint64(5000000000) << "0KB / 5859375KB" << "4882812KB / 5859375KB"
            << "正在下载更新 83%" << 300;
        // Percentage and bar stop at their ends, 250% becoming 100% and 360 pixels, while the
        // label keeps the true figures.
        QTest::newRow("more than announced") << qint64(2048) << qint64(5120) << "0KB / 2KB" << "5KB / 2KB"
                                             << "正在下载更新 100%" << 360;
        // Without a positive total there is nothing to divide by: the total and the percentage are
        // left out and the bar stays at 0. 3077 bytes show as 3KB.
        QTest::newRow("total unknown (-1)") << qint64(-1) << qint64(3 * 1024 + 5) << "0KB" << "3KB"
                                            << "正在下载更新 3KB" << 0;
        QTest::newRow("total 0") << qint64(0) << qint64(100) << "0KB" << "0KB" << "正在下载更新 0KB" << 0;
    }

    void figures()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, received);
        QFETCH(QString, beginLabel);
        QFETCH(QString, label);
        QFETCH(QString, hint);
        QFETCH(int, bar);

        QCOMPARE(UpdateProgress::beginLabel(total), beginLabel);
        QCOMPARE(UpdateProgress::workLabel(received, total), label);
        QCOMPARE(UpdateProgress::workHint(received, total), hint);
        QCOMPARE(UpdateProgress::barWidth(received, total, 360), bar);

        // The same figures through the windows.
        TUpdateForm form;
        form.showTrayIcon();
        QCOMPARE(form.trayIconForTesting()->toolTip(), QStringLiteral("0%"));
        form.workBegin(total);
        TUpdateFormUI *window = form.progressWindowForTesting();
        QVERIFY(window->isVisible());
        QCOMPARE(window->labelTextForTesting(), beginLabel);
        // A fresh window has a bar one pixel wide; the first work() replaces that with the
        // computed width, which may be 0.
        QCOMPARE(window->barWidthForTesting(), 1);
        form.work(received);
        QCOMPARE(window->labelTextForTesting(), label);
        QCOMPARE(window->barWidthForTesting(), bar);
        QCOMPARE(form.trayIconForTesting()->toolTip(), hint);
        form.workEnd();
        QCOMPARE(form.trayIconForTesting()->toolTip(), QStringLiteral("更新下载完成"));
    }

    void halfwayLooksRight()
    {
        TUpdateForm form;
        form.workBegin(2411724);
        form.work(1205862);
        TUpdateFormUI *window = form.progressWindowForTesting();
        QCOMPARE(window->windowTitle(), QStringLiteral("Tamlo自动更新"));
        QCOMPARE(window->size(), QSize(376, 90));
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        // The track starts at x = 5 and is 360 pixels wide, so at half its colours meet at 185;
        // the samples at 95 and 275 lie well to either side.
        const QImage shot = lvtest::renderWidget(window);
        // Blue up to the middle of the track, grey after it.
        QCOMPARE(shot.pixelColor(5 + 90, 31), QColor(106, 178, 230));
        QCOMPARE(shot.pixelColor(5 + 270, 31), QColor(215, 215, 215));
        QVERIFY(!lvtest::saveWidgetShot(window, QStringLiteral("update-progress-half")).isEmpty());

        // Figures of a large package stay whole, ending where the track ends.
        form.workBegin(6000000000);
        form.work(5000000000);
        QVERIFY(!lvtest::saveWidgetShot(window, QStringLiteral("update-progress-large")).isEmpty());
        const QLabel *label = window->findChild<QLabel *>(QStringLiteral("Label1"));
        QVERIFY(label->width() >= label->sizeHint().width());
        // right() is the last pixel inside: 5 + 360 - 1.
        QCOMPARE(label->geometry().right(), 364);
    }

    void closingHidesAndTheDownloadGoesOn()
    {
        lvtest::HttpServer server;
        QVERIFY(server.start());
        const QByteArray package(300 * 1024, 'p');
        server.putFile(QStringLiteral("pkg.run"), package);

        TUpdateForm form;
        UpdateHttpClient http(1024 * 1024, 0);
        int ends = 0;
        bool closed = false;
        // The callbacks run inside http.get(). The first must release the gate, or the transfer
        // would go on waiting for the half held back; it closes the window before that, so the
        // later progress reaches a hidden window.
        http.setProgress(
            [&](qint64 max) {
                form.workBegin(max);
                // The server holds back the second half: the transfer is
                // under way when the user closes the window.
                closed = form.progressWindowForTesting()->close();
                server.release(QStringLiteral("gate"));
            },
            [&](qint64 n) { form.work(n); },
            [&] {
                form.workEnd();
                ++ends;
            });
        QByteArray body;
        QVERIFY2(http.get(server.url(QStringLiteral("/fault/pause/gate/pkg.run")), &body),
                 qPrintable(http.errorString()));
        QVERIFY(closed);
        QCOMPARE(body, package);
        QCOMPARE(ends, 1);
        // Later work() and workEnd() calls must not bring the window back, though they keep its
        // label up to date.
        QVERIFY(!form.progressWindowForTesting()->isVisible());
        QCOMPARE(form.progressWindowForTesting()->labelTextForTesting(), QStringLiteral("300KB / 300KB"));
        QCOMPARE(form.trayIconForTesting()->toolTip(), QStringLiteral("更新下载完成"));
    }
};

QTEST_MAIN(TestUpdateProgress)
#include "tst_updateprogress.moc"
