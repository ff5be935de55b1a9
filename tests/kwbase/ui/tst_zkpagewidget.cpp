/*
 * Tests the page bar from the outside: child widgets are looked up by object name, then operated
 * with simulated keys and clicks. Each case compares two results, the page numbers sent through
 * the currentPage signal and the text left in the edit field. That text matters as input too,
 * since the buttons start from whatever number it shows.
 */
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "widgetshot.h"
#include "zkpagewidget.h"

class TestPageWidget : public QObject
{
    Q_OBJECT
private:
    // The lookup gives null if the object name changes, and callers use the result unchecked.
    static QLineEdit *edit(ZKPageWidget &w) { return w.findChild<QLineEdit *>("leCurrent"); }
    // Flattens the recorded signals into a list of page numbers, so one comparison covers how many
    // were sent, their order and their values.
    static QList<int> emitted(const QSignalSpy &spy)
    {
        QList<int> pages;
        for (const QList<QVariant> &args : spy)
            pages << args.at(0).toInt();
        return pages;
    }

private Q_SLOTS:
    void settingThePageCountStandsOnTheLastPage()
    {
        ZKPageWidget w;
        QSignalSpy spy(&w, &ZKPageWidget::currentPage);
        // Until a page count is set, the label still shows its raw placeholder.
        QCOMPARE(w.findChild<QLabel *>("lbAll")->text(), QStringLiteral(" 页/共%d页"));
        w.setMaximumPage(5);
        QCOMPARE(edit(w)->text(), QStringLiteral("5"));
        QCOMPARE(w.findChild<QLabel *>("lbAll")->text(), QStringLiteral(" 页/共5页"));
        // Setting the count moves to the last page silently; a listener hears nothing until the
        // user acts.
        QCOMPARE(spy.count(), 0);
    }

    // By the results in the rows, tbLast goes back one page and tbFinal jumps to the end. These
    // jumps emit even when the page stays the same, while stepping past either end emits nothing.
    void buttonsAndReturnMoveThePage_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first") << 5 << "3" << "tbFirst" << QList<int>{1} << "1";
        QTest::newRow("first on first still emits") << 5 << "1" << "tbFirst" << QList<int>{1} << "1";
        QTest::newRow("previous") << 5 << "3" << "tbLast" << QList<int>{2} << "2";
        QTest::newRow("previous on first does nothing") << 5 << "1" << "tbLast" << QList<int>{} << "1";
        QTest::newRow("next") << 5 << "3" << "tbNext" << QList<int>{4} << "4";
        QTest::newRow("next on last does nothing") << 5 << "5" << "tbNext" << QList<int>{} << "5";
        QTest::newRow("final") << 5 << "2" << "tbFinal" << QList<int>{5} << "5";
        QTest::newRow("final on final still emits") << 5 << "5" << "tbFinal" << QList<int>{5} << "5";
        QTest::newRow("return within range") << 5 << "4" << "return" << QList<int>{4} << "4";
        QTest::newRow("return zero gives first") << 5 << "0" << "return" << QList<int>{1} << "1";
        QTest::newRow("return beyond gives last") << 7 << "42" << "return" << QList<int>{7} << "7";
        // With a count of 0 the two ends differ: the first page is still 1, but the final page is
        // 0.
        QTest::newRow("no pages: first emits 1") << 0 << "0" << "tbFirst" << QList<int>{1} << "1";
        QTest::newRow("no pages: final emits 0") << 0 << "0" << "tbFinal" << QList<int>{0} << "0";
        QTest::newRow("no pages: next does nothing") << 0 << "0" << "tbNext" << QList<int>{} << "0";
        QTest::newRow("no pages: return gives 1") << 0 << "9" << "return" << QList<int>{1} << "1";
        QTest::newRow("99 pages: next from 98") << 99 << "98" << "tbNext" << QList<int>{99} << "99";
        QTest::newRow("99 pages: next on 99 stops") << 99 << "99" << "tbNext" << QList<int>{} << "99";
        QTest::newRow("99 pages: return 99") << 99 << "99" << "return" << QList<int>{99} << "99";
        // The typed 6 was never confirmed with Return, yet going back starts from it and gives 5,
        // not 8 from the initial page 9.
        QTest::newRow("unconfirmed number is the start") << 9 << "6" << "tbLast" << QList<int>{5} << "5";
    }
    void buttonsAndReturnMoveThePage()
    {
        QFETCH(int, maximum);
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(QList<int>, pages);
        QFETCH(QString, shown);
        ZKPageWidget w;
        w.setMaximumPage(maximum);
        // setMaximumPage() has filled the field with the last page, and typed digits would be
        // added to that.
        edit(w)->clear();
        QTest::keyClicks(edit(w), typed);
        QCOMPARE(edit(w)->text(), typed);
        // Created only after the typing, so that it records just what the action itself emits.
        QSignalSpy spy(&w, &ZKPageWidget::currentPage);
        if (action == "return")
            QTest::keyClick(edit(w), Qt::Key_Return);
        else
            QTest::mouseClick(w.findChild<QToolButton *>(action), Qt::LeftButton);
        QCOMPARE(emitted(spy), pages);
        QCOMPARE(edit(w)->text(), shown);
    }

    // Refused characters are dropped one by one and the rest is kept: "a1b" leaves "1", and "123"
    // stops at two digits.
    void editRefusesInvalidInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("third digit") << "123" << "12";
        QTest::newRow("letters") << "a1b" << "1";
        QTest::newRow("minus") << "-3" << "3";
        QTest::newRow("space") << " 7" << "7";
    }
    void editRefusesInvalidInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        ZKPageWidget w;
        w.setMaximumPage(50);
        edit(w)->clear();
        QTest::keyClicks(edit(w), typed);
        QCOMPARE(edit(w)->text(), kept);
    }

    void barLooksFinished()
    {
        QWidget host;
        host.resize(388, 27);
        host.setStyleSheet("background:white;");
        auto *w = new ZKPageWidget(&host);
        w->resize(388, 27);
        w->setMaximumPage(12);
        // Only checks that a picture could be saved; the look itself is left to a person viewing
        // it.
        QVERIFY(!lvtest::saveWidgetShot(&host, "page-widget").isEmpty());
    }
};

QTEST_MAIN(TestPageWidget)
#include "tst_zkpagewidget.moc"
