// The satisfaction vote dialog: its answers, the one chosen at each opening,
// and the three ways out.
#include <QTest>

#include <QButtonGroup>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "quietplatform.h"
#include "widgetshot.h"
#include "zkvotewidget.h"

namespace {

const QStringList Answers = {QStringLiteral("rbSatis"), QStringLiteral("rbGeneral"), QStringLiteral("rbUnsatis"),
                             QStringLiteral("rbSuggest")};

// Returns the names of the checked buttons in the order of Answers, so comparing it with a
// one-item list shows both that the expected answer is on and that the other three are off. Each
// name must exist in the dialog, because the lookup result is used directly.
QStringList checkedAnswers(const ZKVoteWidget &dialog)
{
    QStringList checked;
    for (const QString &name : Answers) {
        if (dialog.findChild<QRadioButton *>(name)->isChecked())
            checked << name;
    }
    return checked;
}

} // namespace

// Each test builds its own dialog on the stack, so no choice or text carries over from one test or
// data row to the next.
class TestVoteWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
    }

    void opensWithFourAnswersAndSoSoChosen()
    {
        ZKVoteWidget dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("ZKVoteWidget"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ZKVoteWidget"));
        // Size, minimum and maximum are all equal, which means the user cannot resize the dialog.
        QCOMPARE(dialog.size(), QSize(432, 234));
        QCOMPARE(dialog.minimumSize(), QSize(432, 234));
        QCOMPARE(dialog.maximumSize(), QSize(432, 234));
        QCOMPARE(dialog.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(),
                 QStringLiteral("请问您对本次客服服务的态度:"));
        QStringList texts;
        for (const QString &name : Answers)
            texts << dialog.findChild<QRadioButton *>(name)->text();
        // The texts are gathered in the order of Answers, so this also pins each caption to its
        // button: rbGeneral comes second and must read 一般.
        QCOMPARE(texts, QStringList({QStringLiteral("满意"), QStringLiteral("一般"), QStringLiteral("不满意"),
                                     QStringLiteral("建议")}));
        QCOMPARE(checkedAnswers(dialog), QStringList{QStringLiteral("rbGeneral")});
        QVERIFY(dialog.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"))->toPlainText().isEmpty());
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("pbOk"))->text(), QStringLiteral("确定"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("pbCancel"))->text(), QStringLiteral("取消"));
        // The exclusive group is what unchecks the former answer; a button left out of it would
        // keep its own state, hence the count of four.
        auto *group = dialog.findChild<QButtonGroup *>(QStringLiteral("buttonGroup"));
        QVERIFY(group);
        QVERIFY(group->exclusive());
        QCOMPARE(group->buttons().size(), 4);
        QVERIFY(!lvtest::saveWidgetShot(&dialog, QStringLiteral("vote-dialog")).isEmpty());
    }

    // The rbGeneral row clicks the answer that is already chosen, which must stay chosen rather
    // than toggle off.
    void choosingAnAnswerDropsTheFormerOne_data()
    {
        QTest::addColumn<QString>("answer");
        for (const QString &name : Answers)
            QTest::newRow(qPrintable(name)) << name;
    }
    void choosingAnAnswerDropsTheFormerOne()
    {
        QFETCH(QString, answer);
        ZKVoteWidget dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.findChild<QRadioButton *>(answer), Qt::LeftButton);
        QCOMPARE(checkedAnswers(dialog), QStringList{answer});
    }

    void everyWayOutEndsTheDialog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << "pbOk" << int(QDialog::Accepted);
        QTest::newRow("cancel") << "pbCancel" << int(QDialog::Rejected);
        QTest::newRow("title close") << "close" << int(QDialog::Rejected);
    }
    void everyWayOutEndsTheDialog()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        ZKVoteWidget dialog;
        // exec() blocks in its own event loop, so the clicks are queued beforehand and run once
        // that loop starts. Capturing by reference works because the locals outlive exec().
        QTimer::singleShot(0, &dialog, [&] {
            // Both the answer and the text are changed from their defaults, so the check on the
            // next dialog would notice anything carried over.
            dialog.findChild<QRadioButton *>(QStringLiteral("rbSatis"))->click();
            dialog.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"))->setPlainText(QStringLiteral("好"));
            // QAbstractButton is the common base of push and tool buttons, so one lookup serves
            // all three rows.
            QTest::mouseClick(dialog.findChild<QAbstractButton *>(button), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), result);
        QVERIFY(!dialog.isVisible());
        // The next opening starts afresh.
        ZKVoteWidget next;
        QCOMPARE(checkedAnswers(next), QStringList{QStringLiteral("rbGeneral")});
        QVERIFY(next.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"))->toPlainText().isEmpty());
    }

    void draggedByItsBody()
    {
        ZKVoteWidget dialog;
        dialog.move(40, 40);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The position is read back after exposure, since the platform may not place the window
        // exactly at (40, 40).
        const QPoint start = dialog.pos();
        const QPoint grip(200, 12); // the top band, away from the close button
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(grip), QPointF(dialog.mapToGlobal(grip)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &press);
        // With the window at (40, 40), the grip is at (240, 52) on screen and the target at (270,
        // 72).
        const QPoint to = dialog.mapToGlobal(grip) + QPoint(30, 20);
        // A move is caused by no button, so the first button argument is NoButton while the second
        // reports the left one as still held.
        QMouseEvent move(QEvent::MouseMove, QPointF(dialog.mapFromGlobal(to)), QPointF(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &move);
        // The local position is mapped again because the window has moved by now, which brings it
        // back to the grip.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(dialog.mapFromGlobal(to)), QPointF(to),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &release);
        QCOMPARE(dialog.pos(), start + QPoint(30, 20));
    }
};

QTEST_MAIN(TestVoteWidget)
#include "tst_zkvotewidget.moc"
