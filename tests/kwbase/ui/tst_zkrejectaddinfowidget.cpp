/*
 * Drives the reject dialog through the object names of its controls and checks what it returns and
 * what it stores per sender in an ini file. initTestCase() first points the XDG directories into a
 * temporary folder, and init() then deletes the ini file before each test and data row, so no
 * stored choice carries over. Tests of exec() queue their input beforehand; two others open() the
 * dialog without blocking and click directly.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "widgetshot.h"
#include "zkmessage.h"
#include "zkmessagemanager.h"
#include "zkrejectaddinfowidget.h"

class TestRejectDialog : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;

    static ZKMessage request(const char *from)
    {
        ZKMessage m;
        m.type = 2;
        m.msgfrom = from;
        return m;
    }
    static QVariant stored(const QString &key)
    {
        QSettings s(ZKRejectAddinfoWidget::rejectFilePath(), QSettings::IniFormat);
        // A key that was never written gives an invalid QVariant, which differs from "false", so a
        // missing entry cannot pass for a stored "false".
        return s.value(key);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
        // If either path check fails, QtTest runs no test function, so init() cannot delete a file
        // outside the temporary folder.
        QVERIFY(ZKRejectAddinfoWidget::rejectFilePath().startsWith(m_home.path()));
        QVERIFY(ZKRejectAddinfoWidget::rejectFilePath().endsWith("/login/reject.ini"));
    }
    void init()
    {
        QFile::remove(ZKRejectAddinfoWidget::rejectFilePath());
    }

    // The rows cross both buttons with both checkbox states, because the title bar's close button
    // accepts and stores the choice just as pbOk does, unlike Escape.
    void confirmingWritesTheChoice_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("checked");
        QTest::newRow("ok, refuse again") << "pbOk" << true;
        QTest::newRow("ok, ask again") << "pbOk" << false;
        QTest::newRow("title close, refuse again") << "close" << true;
        QTest::newRow("title close, ask again") << "close" << false;
    }
    void confirmingWritesTheChoice()
    {
        QFETCH(QString, button);
        QFETCH(bool, checked);
        ZKRejectAddinfoWidget dialog;
        dialog.setAddInfo(request("zhangsan"));
        dialog.findChild<QLineEdit *>("leRejectInfo")->insert(QStringLiteral("不认识你"));
        dialog.findChild<QCheckBox *>("cbReject")->setChecked(checked);
        // The caller runs the dialog with exec(); click once it is running.
        QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QAbstractButton *>(button)->click(); });
        // exec() blocks in its own event loop, where the queued click fires. It returns before the
        // locals go out of scope, so the references held by the lambda stay valid.
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.rejectInfo(), QStringLiteral("不认识你"));
        QVERIFY(QFile::exists(ZKRejectAddinfoWidget::rejectFilePath()));
        QCOMPARE(stored("zhangsan"), QVariant(checked ? "true" : "false"));
        // QSettings objects on the same file share their data within a process, so stored() alone
        // would not prove that anything reached the disk; the raw bytes do.
        QFile f(ZKRejectAddinfoWidget::rejectFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains(checked ? "zhangsan=true" : "zhangsan=false"));
    }

    void escapeLeavesWithoutWriting()
    {
        ZKRejectAddinfoWidget dialog;
        dialog.setAddInfo(request("lisi"));
        dialog.findChild<QCheckBox *>("cbReject")->setChecked(true);
        QTest::keyClicks(dialog.findChild<QLineEdit *>("leRejectInfo"), "spam");
        QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(dialog.rejectInfo().isEmpty());
        QVERIFY(!QFile::exists(ZKRejectAddinfoWidget::rejectFilePath()));
    }

    void reasonTakesAtMostThirtyCharacters()
    {
        ZKRejectAddinfoWidget dialog;
        auto *edit = dialog.findChild<QLineEdit *>("leRejectInfo");
        QTest::keyClicks(edit, QString(35, QLatin1Char('x')));
        QCOMPARE(edit->text().size(), 30);
    }

    void laterChoiceForTheSamePersonReplacesTheEarlier()
    {
        // The order matters: true is stored first and false second, so a dialog that kept an
        // existing entry would leave "true" and fail the check after the loop.
        for (bool checked : {true, false}) {
            ZKRejectAddinfoWidget dialog;
            dialog.setAddInfo(request("wangwu"));
            dialog.findChild<QCheckBox *>("cbReject")->setChecked(checked);
            dialog.open();
            dialog.findChild<QPushButton *>("pbOk")->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(stored("wangwu"), QVariant("false"));
    }

    void everyAccountSharesOneFile()
    {
        // The file hangs off the login folder, not an account's folder.
        for (const char *who : {"alice", "bob"}) {
            ZKRejectAddinfoWidget dialog;
            dialog.setAddInfo(request(who));
            dialog.findChild<QCheckBox *>("cbReject")->setChecked(true);
            dialog.open();
            dialog.findChild<QToolButton *>("close")->click();
        }
        // Both keys are read after the second dialog has written, so a save that replaced the
        // whole file with bob's entry would show up as a missing alice.
        QCOMPARE(stored("alice"), QVariant("true"));
        QCOMPARE(stored("bob"), QVariant("true"));
    }

    void dialogShowsWhiteFaceWithGreyFrame()
    {
        ZKRejectAddinfoWidget dialog;
        QCOMPARE(dialog.size(), QSize(320, 145));
        QCOMPARE(dialog.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        dialog.findChild<QCheckBox *>("cbReject")->setChecked(true);
        dialog.findChild<QLineEdit *>("leRejectInfo")->setText(QStringLiteral("广告"));
        const QImage img = lvtest::renderWidget(&dialog);
        QCOMPARE(img.pixelColor(0, 70), QColor("#c0c0c0"));
        // At 320 x 145 the last pixel is (319, 144), so this probes the frame's bottom-right
        // corner, while (5, 60) lies inside the frame.
        QCOMPARE(img.pixelColor(319, 144), QColor("#c0c0c0"));
        QCOMPARE(img.pixelColor(5, 60), QColor(Qt::white));
        QVERIFY(!lvtest::saveWidgetShot(&dialog, "reject-dialog").isEmpty());
    }
};

QTEST_MAIN(TestRejectDialog)
#include "tst_zkrejectaddinfowidget.moc"
