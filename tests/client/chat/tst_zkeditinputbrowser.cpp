// The chat input box: what a paste or drop may put in it (pictures only from
// the chat folders, bitmaps as new JPEG files, GIFs playing), its two context
// menus, and its form.
#include <sys/stat.h>

#include <QTest>

#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>

#include "chattesthelpers.h"
#include "kwchatpictures.h"
#include "lvopenwatch.h"
#include "lvtestenv.h"
#include "quietplatform.h"
#include "widgetshot.h"
#include "zkeditinputbrowser.h"
#include "zkmessageformat.h"
#include "zkmessagemanager.h"
#include "zkmoviefactory.h"

namespace {

// The box takes pasted data only through Qt's protected entry.
class PasteBox : public ZKEditInputBrowser
{
public:
    // QTextBrowser starts out read-only and without undo, so both are switched here. Without the
    // second, the undo() in pastedBitmapBecomesOneJpeg would have nothing to take back.
    PasteBox()
    {
        setReadOnly(false);
        setUndoRedoEnabled(true);
    }
    using ZKEditInputBrowser::insertFromMimeData;
};

QStringList jpegsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("{*}.jpg")}, QDir::Files);
}

} // namespace

// The tests share the files that initTestCase makes in two folders, and what one test writes there
// is still there for the next. Checks for new files therefore compare with a list taken at the
// start of the test, not with an empty folder.
class TestEditInputBrowser : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // Stands for any place that is not a chat folder. It goes away with the test object, and the
    // pictures saved into it go too.
    QTemporaryDir m_outside;
    // Set once in initTestCase. tmp() adds the file name with no separator between, so this has to
    // end in a slash.
    QString m_tmp;

    QString tmp(const QString &name) const { return m_tmp + name; }
    QString outside(const QString &name) const { return m_outside.filePath(name); }

    // The caller owns the box and checks it for null before use. Tests that paint, click or play a
    // GIF need the box on screen; the others build one on the stack.
    std::unique_ptr<PasteBox> shownBox() { return shownOnScreen<PasteBox>(QSize(400, 120)); }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        QVERIFY(m_outside.isValid());
        m_tmp = ZKMessageManager::mmInstance()->tempDir();
        QVERIFY(solidImage(40, 30, Qt::red).save(tmp(QStringLiteral("red.png"))));
        // A whole, readable picture, so when the box drops it the reason can only be the place it
        // lies in, not a failed decode.
        QVERIFY(solidImage(10, 10, Qt::green).save(outside(QStringLiteral("secret.png"))));
        // The same GIF goes to both folders under two names, so the allowed and the refused one
        // differ only in name and place.
        QVERIFY(QFile::copy(QStringLiteral(LORVANET_SOURCE_DIR "/tests/kwbase/images/movie.gif"),
                            tmp(QStringLiteral("movie.gif"))));
        QVERIFY(QFile::copy(QStringLiteral(LORVANET_SOURCE_DIR "/tests/kwbase/images/movie.gif"),
                            outside(QStringLiteral("other.gif"))));
        // Opening a fifo for reading waits until somebody writes to it, so a box that opened this
        // one would hang. The suffix and the folder are those of an allowed picture; mkfifo
        // returns 0 when it worked.
        QCOMPARE(::mkfifo(QFile::encodeName(tmp(QStringLiteral("fifo.png"))).constData(), 0600), 0);
    }
    void cleanupTestCase()
    {
        // The provider is static and outlives each box. An empty function takes away the one that
        // contextMenus sets.
        ZKChatTextBrowser::setSaveFileNameProviderForTesting({});
    }

    void boxIsBuiltAsItsFormSays()
    {
        ZKEditInputBrowser box;
        QCOMPARE(box.objectName(), QStringLiteral("ZKEditInputBrowser"));
        QCOMPARE(box.size(), QSize(400, 300));
        QCOMPARE(box.windowTitle(), QStringLiteral("ZKEditInputBrowser"));
        QVERIFY(!box.openLinks());
        QVERIFY(!box.openExternalLinks());
    }

    // What a paste leaves in the box, as describeDocument shows it, and
    // whether it wrote a new JPEG file.
    void pasteKeepsOnlyChatPictures_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withImage");
        // In this notation a kept picture is its file name in square brackets, and a dropped one
        // leaves nothing: "x", a refused picture and "y" come out as "xy".
        QTest::addColumn<QString>("shown");

        // The src of an allowed picture is the name chatImageName makes from the path. The "bare
        // path" row gives the path of this same red.png without it and is refused.
        const QString red = kw::chatImageName(tmp(QStringLiteral("red.png")));
        const QString gif = kw::chatImageName(tmp(QStringLiteral("movie.gif")));
        QTest::newRow("plain text") << QString() << QString() << QStringLiteral("你好 world") << false
                                    << QStringLiteral("你好 world");
        QTest::newRow("own picture") << QStringLiteral("a<img src=\"%1\">b").arg(red) << QString() << QString()
                                     << false << QStringLiteral("a[red.png]b");
        // The data holds both HTML and a bitmap. The HTML is used and the bitmap is not, so the
        // text shows only the GIF and the later comparison of JPEG lists finds no new file.
        QTest::newRow("gif and a bitmap beside it")
            << QStringLiteral("<img src=\"%1\">!").arg(gif) << QString() << QString() << true
            << QStringLiteral("[movie.gif]!");
        QTest::newRow("system file") << QStringLiteral("x<img src=\"file:///etc/passwd\">y") << QString() << QString()
                                     << false << QStringLiteral("xy");
        QTest::newRow("file outside the chat folders")
            << QStringLiteral("x<img src=\"%1\">y<img src=\"%2\">")
                   .arg(kw::chatImageName(outside(QStringLiteral("secret.png"))),
                        kw::chatImageName(outside(QStringLiteral("other.gif"))))
            << QString() << QString() << false << QStringLiteral("xy");
        QTest::newRow("fifo in the temporary folder")
            << QStringLiteral("x<img src=\"%1\">y").arg(kw::chatImageName(tmp(QStringLiteral("fifo.png"))))
            << QString() << QString() << false << QStringLiteral("xy");
        QTest::newRow("bare path") << QStringLiteral("x<img src=\"%1\">y").arg(tmp(QStringLiteral("red.png")))
                                   << QString() << QString() << false << QStringLiteral("xy");
        // The address is on this machine, so even a box that did ask for it would not reach the
        // network.
        QTest::newRow("web address") << QStringLiteral("x<img src=\"http://127.0.0.1:9/a.png\">y") << QString()
                                     << QString() << false << QStringLiteral("xy");
        // Here the picture is named by an attribute of the table, not by an img tag. The expected
        // text cannot show whether it was dropped, only the check below that secret.png was never
        // opened can. The line breaks around "x" come from the table.
        QTest::newRow("background picture")
            << QStringLiteral("<table background=\"%1\"><tr><td>x</td></tr></table>")
                   .arg(kw::chatImageName(outside(QStringLiteral("secret.png"))))
            << QString() << QString() << false << QStringLiteral("\nx\n");
        // Markdown has its own way of naming a picture. The alternative text "p" goes together
        // with the picture.
        QTest::newRow("markdown picture") << QString() << QStringLiteral("x![p](file:///etc/passwd)y") << QString()
                                          << false << QStringLiteral("xy");
    }
    void pasteKeepsOnlyChatPictures()
    {
        QFETCH(QString, html);
        QFETCH(QString, markdown);
        QFETCH(QString, text);
        QFETCH(bool, withImage);
        QFETCH(QString, shown);

        auto box = shownBox();
        QVERIFY(box);
        // Folders of this test only: other programs open system files at any time.
        LvOpenWatch watch({m_tmp, m_outside.path()});
        QVERIFY(watch.isValid());
        const QStringList jpegsBefore = jpegsIn(m_tmp);
        QMimeData data;
        // A format is set only when the row gives one, so the box is offered exactly the formats
        // under test.
        if (!markdown.isEmpty())
            data.setData(QStringLiteral("text/markdown"), markdown.toUtf8());
        if (!html.isEmpty())
            data.setHtml(html);
        if (!text.isEmpty())
            data.setText(text);
        if (withImage)
            data.setImageData(solidImage(8, 8, Qt::yellow));
        box->insertFromMimeData(&data);
        QCOMPARE(describeDocument(box->document()), shown);
        // None of these rows may write a JPEG, not even the one that carries a bitmap beside its
        // HTML.
        QCOMPARE(jpegsIn(m_tmp), jpegsBefore);

        // The sign that every read has happened: paint, then paste a picture that is read.
        QVERIFY(!lvtest::renderWidget(box.get()).isNull());
        QMimeData sign;
        sign.setHtml(QStringLiteral("<img src=\"%1\">").arg(kw::chatImageName(tmp(QStringLiteral("red.png")))));
        box->insertFromMimeData(&sign);
        // Marks the whole text as changed, so that the next painting lays it out again and asks
        // for its pictures.
        box->document()->markContentsDirty(0, box->document()->characterCount());
        QVERIFY(!lvtest::renderWidget(box.get()).isNull());
        // This also proves that the watch works: without one open that is seen, the checks below
        // would pass on a watch that reports nothing.
        QVERIFY(watch.waitForOpen(tmp(QStringLiteral("red.png"))));
        for (const QString &file : {outside(QStringLiteral("secret.png")),
                                    outside(QStringLiteral("other.gif")), tmp(QStringLiteral("fifo.png"))})
            QVERIFY2(!watch.wasOpened(file), qPrintable(file));
    }

    void pastedBitmapBecomesOneJpeg()
    {
        PasteBox box;
        // Text already in the box shows that the picture goes in at the cursor, after "看", and
        // replaces nothing.
        box.insertPlainText(QStringLiteral("看"));
        const QStringList before = jpegsIn(m_tmp);
        QMimeData data;
        data.setImageData(solidImage(12, 8, Qt::yellow));
        box.insertFromMimeData(&data);
        QStringList added = jpegsIn(m_tmp);
        // Takes away the names that were there before; what is left was written by this paste.
        for (const QString &old : before)
            added.removeAll(old);
        QCOMPARE(added.size(), 1);
        // A UUID in its usual text form is 32 hex digits and 4 hyphens, which makes the 36
        // characters between the braces.
        QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9a-f-]{36}\\}\\.jpg$")).match(added.first()).hasMatch());
        QCOMPARE(describeDocument(box.document()), QStringLiteral("看[%1]").arg(added.first()));
        // Only the size is compared, since JPEG does not keep pixels exactly.
        QCOMPARE(QImage(tmp(added.first())).size(), QSize(12, 8));
        // One edit block: one undo takes the picture out again.
        box.undo();
        // The character inserted at the start is an undo step of its own, so it stays.
        QCOMPARE(describeDocument(box.document()), QStringLiteral("看"));
    }

    void pastedGifPlaysInTheBox()
    {
        auto box = shownBox();
        QVERIFY(box);
        const QString file = tmp(QStringLiteral("movie.gif"));
        QMimeData data;
        data.setHtml(QStringLiteral("<img src=\"%1\">").arg(kw::chatImageName(file)));
        box->insertFromMimeData(&data);
        // Asks the factory for the movie by the same file and holder as the box. The loop below
        // depends on getting the movie the box plays, because turning its frames has to change the
        // picture in the box's document.
        ZKMovie *movie = ZKMovieFactory::movieInstance()->createMovie(file, box.get(), [] { return true; });
        QTRY_VERIFY(movie->isPlaying());
        // Paused, the movie cannot move on by itself between the jump and the comparison.
        movie->setPaused(true);
        const QUrl name(kw::chatImageName(file));
        // Every frame the movie turns to, the first one last (the box draws
        // the first frame itself until the movie moves).
        for (int step = 1; step <= movie->frameCount(); ++step) {
            // With 3 frames the steps 1, 2, 3 give the frames 1, 2, 0, so the jump to frame 0 is a
            // real change and not the state the movie began in.
            const int i = step % movie->frameCount();
            QVERIFY(movie->jumpToFrame(i));
            QCOMPARE(box->document()->resource(QTextDocument::ImageResource, name).value<QPixmap>().toImage(),
                     movie->currentPixmap().toImage());
        }
        movie->setPaused(false);
    }

    // GIFs past a message's animations stay still in the box, their first
    // frame shown; one taken out gives its place to the next put in.
    void gifsPastTheMessageBudgetStayStill_data()
    {
        QTest::addColumn<bool>("pasted");
        QTest::newRow("inserted one by one") << false;
        QTest::newRow("pasted at once") << true;
    }
    void gifsPastTheMessageBudgetStayStill()
    {
        QFETCH(bool, pasted);
        // Three more than may play, so three GIFs have to stay still.
        const int count = ZKMessageFormat::MaxAnimationsPerMessage + 3;
        QStringList files;
        QString html;
        for (int i = 0; i < count; ++i) {
            // Each copy has its own name, because movies are kept by file and one name used many
            // times would need only one movie. The second row finds the copies of the first, and
            // QFile::copy does not overwrite, hence the check.
            const QString file = tmp(QStringLiteral("many%1.gif").arg(i));
            if (!QFile::exists(file))
                QVERIFY(QFile::copy(QStringLiteral(LORVANET_SOURCE_DIR "/tests/kwbase/images/movie.gif"), file));
            files.append(file);
            html += QStringLiteral("<img src=\"%1\">").arg(kw::chatImageName(file));
        }
        auto box = shownOnScreen<PasteBox>(QSize(400, 200));
        QVERIFY(box);
        ZKMovieFactory *movies = ZKMovieFactory::movieInstance();
        // The factory is shared by the whole program and the counts below are absolute, so no
        // movie of an earlier test may be left.
        QCOMPARE(movies->movieCount(), 0);
        if (pasted) {
            QMimeData data;
            data.setHtml(html);
            box->insertFromMimeData(&data);
        } else {
            for (const QString &file : files)
                QVERIFY(box->insertPicture(file));
        }
        // Playing starts with a delay, so this one waits. Once it holds, the two counts below show
        // that a GIF past the limit has no movie at all, not just a stopped one.
        QTRY_COMPARE(movies->playingCount(), ZKMessageFormat::MaxAnimationsPerMessage);
        QCOMPARE(movies->movieCount(), ZKMessageFormat::MaxAnimationsPerMessage);
        QCOMPARE(box->moviesHeld(), ZKMessageFormat::MaxAnimationsPerMessage);
        // The first frame of every GIF past the budget is on screen.
        const QImage first = QImage(files.first()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // All files are copies of one GIF, so the first frame of one serves for all. Both sides
        // are brought to the same format because QImage compares unequal when formats differ.
        for (int i = ZKMessageFormat::MaxAnimationsPerMessage; i < count; ++i) {
            const QString name = kw::chatImageName(files.at(i));
            QTRY_VERIFY(!box->decodedPicture(name).isNull());
            QCOMPARE(box->decodedPicture(name).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), first);
        }

        // The playing ones taken out, a still one put in again plays.
        QTextCursor cursor(box->document());
        // A picture takes one character in the document, so this selects from position 0 exactly
        // the pictures that were put in first, which are the playing ones.
        cursor.setPosition(ZKMessageFormat::MaxAnimationsPerMessage, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        box->moveCursor(QTextCursor::End);
        QVERIFY(box->insertPicture(files.last()));
        // The three still pictures do not start by themselves when places come free. Only the file
        // put in again gets a movie, so one is held although the box shows four pictures.
        QCOMPARE(box->moviesHeld(), 1);
        QTRY_COMPARE(movies->playingCount(), 1);
        QCOMPARE(movies->movieCount(), 1);
    }

    void linksAreNeverFollowed()
    {
        auto box = shownBox();
        QVERIFY(box);
        QMimeData data;
        data.setHtml(QStringLiteral("<a href=\"http://127.0.0.1:9/\">link</a>"));
        box->insertFromMimeData(&data);
        // Made after the paste, so it records only what the click causes.
        QSignalSpy sources(box.get(), &QTextBrowser::sourceChanged);
        // Position 0 is the left edge of the link; 5 pixels to the right of it the click lands on
        // the link's text.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, box->cursorRect(QTextCursor(box->document())).center() + QPoint(5, 0));
        QCOMPARE(describeDocument(box->document()), QStringLiteral("<http://127.0.0.1:9/|link>"));
        QVERIFY(sources.isEmpty());
    }

    void contextMenus()
    {
        auto box = shownBox();
        QVERIFY(box);
        QMimeData data;
        data.setHtml(QStringLiteral("<img src=\"%1\"> words")
                         .arg(kw::chatImageName(tmp(QStringLiteral("red.png")))));
        box->insertFromMimeData(&data);
        QTextCursor start(box->document());
        const QPoint onPicture = box->cursorRect(start).topLeft() + QPoint(10, 5);
        // The picture is 40 pixels wide and begins at the cursor, so 10 pixels in is on it and 60
        // pixels in is on the words behind it.
        const QPoint onText = box->cursorRect(start).topLeft() + QPoint(60, 10);
        const QString target = outside(QStringLiteral("saved.png"));
        // Takes the place of the file dialog and gives the target name at once.
        ZKChatTextBrowser::setSaveFileNameProviderForTesting([target] { return target; });
        ModalAnswerer answers;

        // On a picture with nothing to paste: only saving it.
        QApplication::clipboard()->clear();
        answers.chooseFromMenu = QStringLiteral("另存为");
        QTest::mouseClick(box->viewport(), Qt::RightButton, Qt::NoModifier, onPicture);
        // The answerer notes a menu as "menu:" and its entries with "|" between them. An entry
        // that is switched off carries "(off)", and a separator is an empty entry.
        QCOMPARE(answers.seen, QStringList{QStringLiteral("menu:另存为")});
        QCOMPARE(QImage(target).size(), QSize(40, 30));

        // On text: the edit menu, copying and cutting off without a selection.
        answers.seen.clear();
        answers.chooseFromMenu = QStringLiteral("全部选中");
        QTest::mouseClick(box->viewport(), Qt::RightButton, Qt::NoModifier, onText);
        QCOMPARE(answers.seen, QStringList{QStringLiteral("menu:复制(off)|剪切(off)|粘贴||全部选中")});
        // The chosen entry really ran. The selection it leaves is what switches copying and
        // cutting on in the next menu.
        QVERIFY(box->textCursor().hasSelection());
        answers.seen.clear();
        answers.chooseFromMenu = QStringLiteral("复制");
        QTest::mouseClick(box->viewport(), Qt::RightButton, Qt::NoModifier, onText);
        QCOMPARE(answers.seen, QStringList{QStringLiteral("menu:复制|剪切|粘贴||全部选中")});
        // The copied text is also what the last step needs: with it on the clipboard, a click on
        // the picture brings the edit menu and not the one for saving.
        QVERIFY(QApplication::clipboard()->mimeData()->hasText());

        // Something to paste: the edit menu, also on a picture.
        answers.seen.clear();
        answers.chooseFromMenu.clear();
        box->moveCursor(QTextCursor::End);
        QTest::mouseClick(box->viewport(), Qt::RightButton, Qt::NoModifier, onPicture);
        QCOMPARE(answers.seen.size(), 1);
        // Only the end of the menu is compared, so the state of copying and cutting does not
        // matter here.
        QVERIFY2(answers.seen.first().endsWith(QStringLiteral("|粘贴||全部选中")), qPrintable(answers.seen.first()));
    }
};

QTEST_MAIN(TestEditInputBrowser)
#include "tst_zkeditinputbrowser.moc"
