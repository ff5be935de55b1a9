// The quick-reply editor, offscreen: what it opens on for a file, what it
// writes when closed, and how Add, Delete, the number box and Escape treat
// the replies.
#include <QTest>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "lvtestenv.h"
#include "widgetshot.h"
#include "zkquickreplyfile.h"
#include "zkquickreplysetwidget.h"

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Each case seeds the reply file, builds an editor, which loads the file while it is constructed,
// drives its widgets by object name, and compares the bytes left on disk after it closes. The file
// path and the message box hook are static settings shared by all cases, so they are set once
// before the first case and cleared after the last.
class TestZKQuickReplySetWidget : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    QString m_path;
    // One entry for each message box the editor raised in the current case, kept as "title|text".
    QStringList m_boxes;

    // Opened without text mode, so line endings and a byte-order mark reach the disk exactly as
    // given. The file is closed when the helper returns, before an editor reads it.
    void writeFile(const QByteArray &bytes)
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The marker for a missing file keeps it apart from an empty one: closing an editor with no
    // replies must leave a file of zero bytes, not no file.
    QByteArray fileBytes() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    static QComboBox *index(ZKQuickReplySetWidget &editor) { return editor.findChild<QComboBox *>("cbIndex"); }
    static QPlainTextEdit *input(ZKQuickReplySetWidget &editor)
    {
        return editor.findChild<QPlainTextEdit *>("teInput");
    }
    static QStringList items(QComboBox *box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }
    // The editor is shown first, otherwise the check that it went away would hold for a window
    // that was never open. This is the way of closing that writes the file; Escape leaves it
    // alone.
    static void closeByButton(ZKQuickReplySetWidget &editor)
    {
        editor.show();
        QTest::mouseClick(editor.findChild<QToolButton *>("close"), Qt::LeftButton);
        QVERIFY(!editor.isVisible());
    }
    // A left press on the number box; its list opens and is closed again.
    static void pressIndex(ZKQuickReplySetWidget &editor)
    {
        QTest::mousePress(index(editor), Qt::LeftButton);
        // An open list is a popup and takes the mouse, so it is put away before the case clicks
        // elsewhere. The press has already committed the field by then.
        index(editor)->hidePopup();
    }
    static void click(ZKQuickReplySetWidget &editor, const char *button)
    {
        QTest::mouseClick(editor.findChild<QPushButton *>(button), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        m_path = m_env.root + QStringLiteral("/quickreply.txt");
        // The override covers the editors as well as the direct ZKQuickReplyFile::write() calls
        // that seed a case, so both work on the same file.
        ZKQuickReplyFile::setFilePathForTesting(m_path);
        // Recording the text lets a case compare what was said without a window that somebody has
        // to dismiss. The lambda captures this object, which is why cleanupTestCase() takes it out
        // again.
        ZKQuickReplySetWidget::setMessageBoxForTesting(
            [this](const QString &title, const QString &text) { m_boxes << title + QLatin1Char('|') + text; });
    }

    void init()
    {
        // Runs before each data row too, so a row that writes nothing really starts without a
        // file.
        QFile::remove(m_path);
        m_boxes.clear();
    }

    void cleanupTestCase()
    {
        ZKQuickReplySetWidget::setMessageBoxForTesting({});
        ZKQuickReplyFile::setFilePathForTesting(QString());
    }

    // Opened on a file and closed unchanged.
    void fileTable_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // "<none>": no file
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("written");
        // Shows the clean-up on reading and writing: the empty second line is dropped, the blanks
        // around "c" stay, and "\n" as well as "\r\n" comes back as "\r\n". Four lines thus give
        // three numbers, and the editor opens on the last one.
        QTest::newRow("four lines") << QByteArray("a\n\nb\n c \r\n") << QStringList{"1", "2", "3"} << " c "
                                    << QByteArray("a\r\nb\r\n c \r\n");
        QTest::newRow("no file") << QByteArray("<none>") << QStringList{} << "" << QByteArray("");
        // The literal is split because a hex escape takes every hex digit that follows: joined,
        // the "f" of "first" would become part of "\xBF". The mark is neither shown nor written
        // back.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "first\r\nsecond") << QStringList{"1", "2"}
                                         << "second" << QByteArray("first\r\nsecond\r\n");
        QTest::newRow("Chinese") << u("您好\n再见\n").toUtf8() << QStringList{"1", "2"} << u("再见")
                                 << u("您好\r\n再见\r\n").toUtf8();
    }
    void fileTable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, numbers);
        QFETCH(QString, shown);
        QFETCH(QByteArray, written);
        if (bytes != "<none>")
            writeFile(bytes);
        ZKQuickReplySetWidget editor;
        QCOMPARE(items(index(editor)), numbers);
        // A new editor stands on its last reply. With three replies that is index 2; with none the
        // sum gives -1, which is a combo box's value for no selection.
        QCOMPARE(index(editor)->currentIndex(), numbers.size() - 1);
        QCOMPARE(input(editor)->toPlainText(), shown);
        closeByButton(editor);
        QCOMPARE(fileBytes(), written);
    }

    void deleteTable_data()
    {
        // After a delete the selection moves to the reply before, and stays at 0 when the first
        // was deleted: from index 2 to 1, from 1 to 0, from 0 to 0. Deleting the only reply leaves
        // -1 and an empty field. The numbers are counted from 1 again each time.
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("first of three") << QStringList{"r1", "r2", "r3"} << 0 << QStringList{"1", "2"} << 0 << "r2"
                                        << QByteArray("r2\r\nr3\r\n");
        QTest::newRow("last of three") << QStringList{"r1", "r2", "r3"} << 2 << QStringList{"1", "2"} << 1 << "r2"
                                       << QByteArray("r1\r\nr2\r\n");
        QTest::newRow("middle of three") << QStringList{"r1", "r2", "r3"} << 1 << QStringList{"1", "2"} << 0 << "r1"
                                         << QByteArray("r1\r\nr3\r\n");
        QTest::newRow("only") << QStringList{"r1"} << 0 << QStringList{} << -1 << "" << QByteArray("");
    }
    void deleteTable()
    {
        QFETCH(QStringList, replies);
        QFETCH(int, current);
        QFETCH(QStringList, numbers);
        QFETCH(int, selected);
        QFETCH(QString, shown);
        QFETCH(QByteArray, written);
        // Must come before the editor is built, since the editor takes its replies from the file
        // at that moment.
        QVERIFY(ZKQuickReplyFile::write(replies));
        ZKQuickReplySetWidget editor;
        index(editor)->setCurrentIndex(current);
        // Changing the index from code also loads that reply into the field, so this confirms
        // which slot the delete will hit.
        QCOMPARE(input(editor)->toPlainText(), replies.at(current));
        click(editor, "pbDelete");
        QCOMPARE(items(index(editor)), numbers);
        QCOMPARE(index(editor)->currentIndex(), selected);
        QCOMPARE(input(editor)->toPlainText(), shown);
        QVERIFY(m_boxes.isEmpty());
        closeByButton(editor);
        QCOMPARE(fileBytes(), written);
    }

    void addOpensASlotAtTheEnd()
    {
        QVERIFY(ZKQuickReplyFile::write({"r1", "r2"}));
        ZKQuickReplySetWidget editor;
        index(editor)->setCurrentIndex(0);
        input(editor)->setPlainText(QStringLiteral("changed"));
        // Add first commits the field to the current slot, so "changed" replaces "r1", then opens
        // slot 3 and selects it with an empty field.
        click(editor, "pbAdd");
        QCOMPARE(items(index(editor)), (QStringList{"1", "2", "3"}));
        QCOMPARE(index(editor)->currentIndex(), 2);
        QVERIFY(input(editor)->toPlainText().isEmpty());
        // Far more than the 50 characters the editor's label names; the reply is still stored
        // whole and no box appears.
        input(editor)->setPlainText(QString(200, QLatin1Char('z')));
        // Commits the long text to slot 3 and opens a fourth slot. That one is never filled, and
        // an empty reply gets no line in the file, so three lines are expected.
        click(editor, "pbAdd");
        closeByButton(editor);
        QCOMPARE(fileBytes(), "changed\r\nr2\r\n" + QByteArray(200, 'z') + "\r\n");
        QVERIFY(m_boxes.isEmpty());
    }

    // An empty field at Add says so, opens nothing and empties the slot,
    // whose number closes up at the next opening.
    void addWithEmptyField()
    {
        QVERIFY(ZKQuickReplyFile::write({"r1", "r2", "r3"}));
        ZKQuickReplySetWidget editor;
        index(editor)->setCurrentIndex(1);
        input(editor)->clear();
        click(editor, "pbAdd");
        QCOMPARE(m_boxes, QStringList{u("提示|快捷回复不能为空.")});
        QCOMPARE(index(editor)->count(), 3);
        // The emptied reply keeps its place in memory, so the other numbers do not shift while the
        // editor is open. It disappears only on writing, which is why the second editor below
        // counts two.
        QCOMPARE(editor.replies(), (QStringList{"r1", "", "r3"}));
        closeByButton(editor);
        QCOMPARE(fileBytes(), QByteArray("r1\r\nr3\r\n"));
        ZKQuickReplySetWidget again;
        QCOMPARE(items(index(again)), (QStringList{"1", "2"}));
    }

    void firstAddOnAnEmptyList()
    {
        ZKQuickReplySetWidget editor;
        // No slot exists yet, but the field is not empty, so Add raises no box; it opens slot 1
        // and clears the field.
        input(editor)->setPlainText(QStringLiteral("typed first"));
        click(editor, "pbAdd");
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(items(index(editor)), QStringList{"1"});
        QVERIFY(input(editor)->toPlainText().isEmpty());
        input(editor)->setPlainText(QStringLiteral("kept"));
        // Needed for "kept" to reach the file, because closing alone does not commit what stands
        // in the field.
        pressIndex(editor);
        closeByButton(editor);
        QCOMPARE(fileBytes(), QByteArray("kept\r\n"));
    }

    // Only Add and a left press on the number box commit the field.
    void whatCommitsTheField_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("written");
        // Closing writes the committed replies and ignores the field, so "r2" survives the text
        // typed over it.
        QTest::newRow("close right after typing") << "close" << QByteArray("r1\r\nr2\r\n");
        QTest::newRow("press on the number box") << "press" << QByteArray("r1\r\nnew text\r\n");
        QTest::newRow("wheel onto another slot") << "wheel" << QByteArray("r1\r\nr2\r\n");
        // A line break inside one reply is written as a line end, so the single slot fills two
        // lines of the file and is read back as two replies.
        QTest::newRow("two lines") << "two lines" << QByteArray("r1\r\none\r\ntwo\r\n");
    }
    void whatCommitsTheField()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, written);
        QVERIFY(ZKQuickReplyFile::write({"r1", "r2"}));
        ZKQuickReplySetWidget editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The editor opened on its last slot, so this text stands over "r2", index 1, in every
        // row.
        input(editor)->setPlainText(how == QLatin1String("two lines") ? QStringLiteral("one\ntwo")
                                                                     : QStringLiteral("new text"));
        if (how == QLatin1String("press") || how == QLatin1String("two lines")) {
            pressIndex(editor);
        } else if (how == QLatin1String("wheel")) {
            QComboBox *box = index(editor);
            // An angle delta of 120 is one notch away from the user, which moves a combo box to
            // the entry before: index 1 becomes 0. The field then shows "r1", and the typed text
            // is gone without having been committed.
            QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // Delivered before the call returns, so the new index can be checked at once; the
            // event stays owned by this block.
            QCoreApplication::sendEvent(box, &wheel);
            QCOMPARE(box->currentIndex(), 0);
            QCOMPARE(input(editor)->toPlainText(), QStringLiteral("r1"));
        }
        closeByButton(editor);
        QCOMPARE(fileBytes(), written);
        if (how == QLatin1String("two lines"))
            QCOMPARE(ZKQuickReplySetWidget().replies(), (QStringList{"r1", "one", "two"}));
    }

    void escapeWritesNothing()
    {
        QVERIFY(ZKQuickReplyFile::write({"r1", "r2"}));
        const QByteArray before = fileBytes();
        ZKQuickReplySetWidget editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Delete and Add both change the replies in memory here: "r2" goes and "lost" replaces
        // "r1". The unchanged bytes at the end show that neither button writes to disk by itself.
        click(editor, "pbDelete");
        input(editor)->setPlainText(QStringLiteral("lost"));
        click(editor, "pbAdd");
        // Sent to the dialog itself, where QDialog turns Escape into reject().
        QTest::keyClick(&editor, Qt::Key_Escape);
        QVERIFY(!editor.isVisible());
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        QCOMPARE(fileBytes(), before);
    }

    void form()
    {
        QVERIFY(ZKQuickReplyFile::write({u("您好，请问有什么可以帮您？"), u("稍等，我帮您查一下。")}));
        ZKQuickReplySetWidget editor;
        QCOMPARE(editor.size(), QSize(432, 185));
        // Minimum and maximum equal to the size mean that the window cannot be resized.
        QCOMPARE(editor.minimumSize(), QSize(432, 185));
        QCOMPARE(editor.maximumSize(), QSize(432, 185));
        QCOMPARE(editor.objectName(), QStringLiteral("ZKQuickReplySetWidget"));
        QCOMPARE(editor.windowTitle(), QStringLiteral("ZKQuickReplySetWidget"));
        QVERIFY(editor.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(editor.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(editor.findChild<QLabel *>("label")->text(), u("设置快捷回复(50字以内)"));
        QCOMPARE(editor.findChild<QPushButton *>("pbAdd")->text(), u("添加"));
        QCOMPARE(editor.findChild<QPushButton *>("pbDelete")->text(), u("删除"));
        QCOMPARE(editor.findChild<QPushButton *>("pbAdd")->size(), QSize(70, 24));
        QCOMPARE(editor.findChild<QToolButton *>("close")->size(), QSize(27, 22));
        QCOMPARE(index(editor)->size(), QSize(70, 22));
        QVERIFY(!index(editor)->isEditable());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The picture is taken only once the window is exposed; an empty result counts as a failed
        // shot.
        QVERIFY(!lvtest::saveWidgetShot(&editor, QStringLiteral("quickreply_editor")).isEmpty());
        editor.reject();
    }
};

QTEST_MAIN(TestZKQuickReplySetWidget)
#include "tst_zkquickreplysetwidget.moc"
