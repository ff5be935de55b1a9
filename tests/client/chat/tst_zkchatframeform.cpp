// The chat window's form on a bare widget: sizes and stretching of the three
// columns, the font-size list, checkable buttons, the promoted widgets, and
// slots connected by name only after the lists are filled.
#include <QTest>

#include <QComboBox>
#include <QToolButton>

#include "lvtestenv.h"
#include "quietplatform.h"
#include "ui_zkchatframe.h"
#include "widgetshot.h"

namespace {

// Stands in for the chat window: counts what the form connects by name.
class FormHost : public QWidget
{
    Q_OBJECT

public:
    int fontSizeChanges = 0;
    int historyToggles = 0;

public slots:
    // The form's setupUi connects this slot by matching on_<objectName>_<signal>, so renaming the
    // slot or the widget cuts the link and the counter stays at 0.
    void on_cbFontSize_currentIndexChanged(int) { ++fontSizeChanges; }
    void on_tbMsgHistory_toggled(bool) { ++historyToggles; }
};

} // namespace

// Each test builds its own host and form, so sizes, checked states and counters never carry over
// from one test to the next.
class TestChatFrameForm : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;

private slots:
    void initTestCase() { lvtest::silencePlatformNotices(); }

    void setUpAloneShowsEveryPanel()
    {
        // The host is the parent of the widgets that setupUi creates and deletes them when it goes
        // out of scope; ui only holds pointers to them.
        FormHost host;
        Ui::ZKChatFrame ui;
        ui.setupUi(&host);
        QCOMPARE(host.objectName(), QStringLiteral("ZKChatFrame"));
        QCOMPARE(host.size(), QSize(545, 515));
        QCOMPARE(host.minimumSize(), QSize(545, 515));
        QCOMPARE(host.focusPolicy(), Qt::NoFocus);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // isVisible() is true only when the ancestors are shown too, so this loop has to come
        // after show().
        for (QWidget *panel : {ui.widget_2, ui.widgetStatus, ui.widget_5, ui.widgetFont, ui.frame,
                               static_cast<QWidget *>(ui.textEdit), ui.widget_4, ui.customWidget, ui.histroyWidget})
            QVERIFY2(panel->isVisible(), qPrintable(panel->objectName()));
        // A top-level resize is clamped to the minimum size, so asking for 100x100 ends at
        // 545x515.
        host.resize(100, 100);
        QCOMPARE(host.size(), QSize(545, 515));

        // Growing: the side panel and the history column keep their widths,
        // the conversation column takes the rest.
        host.resize(1300, 700);
        // Layout work may still be queued after the resize; handling events and activating the
        // layout settles the geometry before the widths are read.
        QCoreApplication::processEvents();
        host.layout()->activate();
        QCOMPARE(ui.customWidget->width(), 145);
        QCOMPARE(ui.histroyWidget->width(), 303);
        QCOMPARE(ui.teMsgHistory->width(), 300);
        QCOMPARE(ui.pageWidget->size(), QSize(300, 27));
        // The fixed columns leave 1300 - 145 - 303 = 852 pixels, and 4 more are allowed for gaps,
        // so 848 is the least accepted width.
        QVERIFY2(ui.widget_5->width() >= 1300 - 145 - 303 - 4, qPrintable(QString::number(ui.widget_5->width())));
        QCOMPARE(ui.widget_2->height(), 98);
        QCOMPARE(ui.textEdit->height(), 100);
        lvtest::saveWidgetShot(&host, QStringLiteral("chatframe-form"));
    }

    void fontSizesAndButtons()
    {
        FormHost host;
        Ui::ZKChatFrame ui;
        ui.setupUi(&host);
        QStringList sizes;
        for (int i = 0; i < ui.cbFontSize->count(); ++i)
            sizes << ui.cbFontSize->itemText(i);
        QStringList expected;
        // Gives 15 entries, "8" to "22"; comparing whole lists checks order and count as well.
        for (int n = 8; n <= 22; ++n)
            expected << QString::number(n);
        QCOMPARE(sizes, expected);
        QCOMPARE(ui.cbFontSize->currentText(), QStringLiteral("8"));
        // Connected after the items were filled: no call for the first item.
        QCOMPARE(host.fontSizeChanges, 0);
        // The signal fires only when the index really changes: going from 0 to 4 selects "12" and
        // counts once, while setting 0 again would count nothing.
        ui.cbFontSize->setCurrentIndex(4);
        QCOMPARE(host.fontSizeChanges, 1);

        for (QToolButton *button : {ui.tbBold, ui.tbItalic, ui.tbUnderline, ui.tbColor, ui.tbFont, ui.tbMsgHistory}) {
            QVERIFY2(button->isCheckable(), qPrintable(button->objectName()));
            QVERIFY2(!button->isChecked(), qPrintable(button->objectName()));
        }
        // toggle() has no effect on a button that is not checkable, so the loop above must pass
        // first; here it goes from unchecked to checked and emits toggled once.
        ui.tbMsgHistory->toggle();
        QCOMPARE(host.historyToggles, 1);
        for (QToolButton *button : {ui.tbExpress, ui.tbTrans, ui.tbPrintScreen, ui.minimize, ui.maximize, ui.close})
            QVERIFY2(!button->isCheckable(), qPrintable(button->objectName()));
        QCOMPARE(ui.pbSend->text(), QStringLiteral("发送"));
        QCOMPARE(ui.pbClose->text(), QStringLiteral("关闭"));
        QCOMPARE(ui.tbQuickReply->text(), QStringLiteral("快捷回复"));
        QCOMPARE(ui.pbSurvey->text(), QStringLiteral("满意度调查"));
        QCOMPARE(ui.lbStatusText->text(), QStringLiteral("  对方\"离线\"或者\"隐身\",可能无法立即回复"));
    }

    void inputBoxIsEditableWithoutItsOwnMenu()
    {
        FormHost host;
        Ui::ZKChatFrame ui;
        ui.setupUi(&host);
        QCOMPARE(ui.textEdit->parentWidget(), ui.widget_5);
        QCOMPARE(ui.teMsg->parentWidget(), ui.widget_5);
        QCOMPARE(ui.teMsgHistory->parentWidget(), ui.histroyWidget);
        QVERIFY(!ui.textEdit->isReadOnly());
        QVERIFY(ui.teMsg->isReadOnly());
        QVERIFY(ui.textEdit->isUndoRedoEnabled());
        // With this policy the widget leaves context menu requests to its parent instead of
        // opening the standard edit menu.
        QCOMPARE(ui.textEdit->contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(ui.textEdit->textInteractionFlags().testFlag(Qt::TextEditable));
        QVERIFY(!ui.textEdit->openLinks());
    }
};

// Creates the application object before the test object, so m_env is constructed when the
// application already exists.
QTEST_MAIN(TestChatFrameForm)
#include "tst_zkchatframeform.moc"
