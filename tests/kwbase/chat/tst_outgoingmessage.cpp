// What a send takes from the chat input: body and format text with their
// placeholders, the pictures read (only files the chat pictures rule allows),
// typed markup kept as text, and the picture limit, one by one or together,
// checked before anything is read.
#include <sys/stat.h>

#include <QTest>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include "kwchatpictures.h"
#include "lvopenwatch.h"
#include "lvtestenv.h"
#include "zkmessagemanager.h"
#include "zkoutgoingmessage.h"

namespace {

// Ph stands in a body for a picture; Obj is U+FFFC, the character a QTextDocument itself stores
// where an image sits, and marks the picture in the format text.
const QString Ph = QStringLiteral("{图片}");
const QString Obj = QString(QChar(QChar::ObjectReplacementCharacter));

// True only when write() took every byte, so callers can wrap it in QVERIFY. The QFile closes, and
// so flushes, as it goes out of scope, before the caller goes on to read the path.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// Each row types a script into a document with fill(), hands it to ZKOutgoingMessage::compose()
// and compares the result. An LvOpenWatch set up between these two steps tells which files
// compose() opened, since the texts alone cannot show that a refused file was left untouched.
class TestOutgoingMessage : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // Lies apart from the client's temporary folder, so a picture in it breaks the chat pictures
    // rule although the file exists and can be read. The folder goes with the test object.
    QTemporaryDir m_outside;
    // Joined to names by tmp() with nothing in between, so it has to end in a separator for the
    // names to land inside the folder.
    QString m_tmp;
    // Emoticon name to image file. compose() gets this map and can tell an emoticon from a picture
    // by its file: smile.gif becomes {表情} in the body and {smile} in the format text.
    QMap<QString, QString> m_emotions;

    QString tmp(const QString &name) const { return m_tmp + name; }

    // Builds an input from a small script: "[pic:NAME]" a picture of the
    // temporary folder, "[emo:NAME]" an emoticon, "[out:NAME]" a file outside
    // the chat folders, "[web]" a web address, "|" a new line; the rest is
    // typed text.
    void fill(QTextDocument &document, const QString &script)
    {
        QTextCursor cursor(&document);
        // Group 1 is the kind and group 2 the name. The colon is optional, so "[web]" matches with
        // an empty name, and a bar matches with both groups empty.
        static const QRegularExpression token(QStringLiteral("\\[(pic|emo|out|web):?([^\\]]*)\\]|\\|"));
        int at = 0;
        auto it = token.globalMatch(script);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Typed text since the last token. For "a[pic:red.png]b" the match starts at 1 and
            // ends at 14, so "a" goes in here, then the image, and the insertText() after the loop
            // adds "b".
            cursor.insertText(script.mid(at, m.capturedStart() - at));
            at = m.capturedEnd();
            if (m.captured(0) == QLatin1String("|")) {
                // A new block, not a typed newline character: the plain text of a document shows
                // the border between blocks as a line break.
                cursor.insertBlock();
                continue;
            }
            const QString kind = m.captured(1);
            const QString name = m.captured(2);
            QString image;
            if (kind == QLatin1String("pic"))
                image = kw::chatImageName(tmp(name));
            else if (kind == QLatin1String("emo"))
                image = kw::chatImageName(m_emotions.value(name));
            else if (kind == QLatin1String("out"))
                image = kw::chatImageName(m_outside.filePath(name));
            else
                image = QStringLiteral("http://127.0.0.1:9/") + name;
            // The image is no more than a name in a character format. Nothing here needs the file,
            // so rows can name pictures that do not exist.
            QTextImageFormat format;
            format.setName(image);
            cursor.insertImage(format);
        }
        // Covers the text after the last token, or the whole script when it holds no token; at the
        // very end mid() gives an empty string.
        cursor.insertText(script.mid(at));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_outside.isValid());
        // Has to come before the first tmp() call, which would otherwise yield bare names relative
        // to the working directory.
        m_tmp = ZKMessageManager::mmInstance()->tempDir();
        QVERIFY(writeFile(tmp(QStringLiteral("red.png")), "red picture"));
        QVERIFY(writeFile(tmp(QStringLiteral("blue.jpg")), "blue"));
        // The emoticon lies in the same folder as the pictures, so only the map, not the place of
        // the file, sets it apart.
        QVERIFY(writeFile(tmp(QStringLiteral("smile.gif")), "GIF89a smile"));
        QVERIFY(writeFile(m_outside.filePath(QStringLiteral("secret.png")), "secret"));
        // A plain open of a FIFO for reading waits until some process opens it for writing, so a
        // send that tried to read this "picture" could hang. It lies in an allowed folder under a
        // picture's name, hence only its file type can rule it out.
        QCOMPARE(::mkfifo(QFile::encodeName(tmp(QStringLiteral("fifo.png"))).constData(), 0600), 0);
        m_emotions.insert(QStringLiteral("smile"), tmp(QStringLiteral("smile.gif")));
    }

    void textsAndPictures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("pictures");
        // Counts the picture places kept in picturePaths, also those whose file is missing or
        // refused, whereas "pictures" names just the files read. A deleted picture thus gives no
        // picture but one path; an emoticon adds to neither.
        QTest::addColumn<int>("paths");

        QTest::newRow("text only") << "hello 你好" << "hello 你好" << "hello 你好" << QStringList() << 0;
        QTest::newRow("picture between letters") << "a[pic:red.png]b" << "a" + Ph + "b" << "a" + Obj + "b"
                                                 << QStringList{"red.png"} << 1;
        QTest::newRow("emoticon") << "[emo:smile]!" << "{表情}!" << "{smile}!" << QStringList() << 0;
        QTest::newRow("picture, emoticon, picture")
            << "[pic:red.png][emo:smile][pic:blue.jpg]" << Ph + "{表情}" + Ph << Obj + "{smile}" + Obj
            << QStringList{"red.png", "blue.jpg"} << 2;
        // Repeats are not merged: both places keep a placeholder, a path and their own copy of the
        // data.
        QTest::newRow("same picture twice") << "[pic:red.png][pic:red.png]" << Ph + Ph << Obj + Obj
                                            << QStringList{"red.png", "red.png"} << 2;
        QTest::newRow("deleted picture") << "[pic:gone.png]" << Ph << Obj << QStringList() << 1;
        QTest::newRow("web address") << "x[web:a.png]" << "x" + Ph << "x" + Obj << QStringList() << 1;
        QTest::newRow("file outside the chat folders") << "[out:secret.png]" << Ph << Obj << QStringList() << 1;
        QTest::newRow("fifo") << "[pic:fifo.png]" << Ph << Obj << QStringList() << 1;
        // Must come out unchanged in both texts and yield no path. If the input were taken as HTML
        // on the way, the img tag would turn into a picture and &amp; into a single character.
        QTest::newRow("typed markup stays text")
            << "<img src=\"file:///etc/passwd\" /> &amp; <b>x</b>" << "<img src=\"file:///etc/passwd\" /> &amp; <b>x</b>"
            << "<img src=\"file:///etc/passwd\" /> &amp; <b>x</b>" << QStringList() << 0;
        // An object character without an image behind it becomes Ph in the format text too. Obj
        // there therefore stands for real picture places only, and in every row its count equals
        // "paths".
        QTest::newRow("object that is no image") << "a" + Obj + "b" << "a" + Ph + "b" << "a" + Ph + "b"
                                                 << QStringList() << 0;
        QTest::newRow("lines") << "one|[pic:red.png]two" << "one\n" + Ph + "two" << "one\n" + Obj + "two"
                               << QStringList{"red.png"} << 1;
    }
    void textsAndPictures()
    {
        QFETCH(QString, script);
        QFETCH(QString, body);
        QFETCH(QString, format);
        QFETCH(QStringList, pictures);
        QFETCH(int, paths);
        QTextDocument document;
        fill(document, script);
        // Set up after fill() and before compose(), so that the opens of the send are on record.
        LvOpenWatch watch({m_tmp, m_outside.path()});
        QVERIFY(watch.isValid());

        // The limit is far above any row's total (two times red.png is 22 bytes), so size never
        // decides here.
        const ZKOutgoingMessage out = ZKOutgoingMessage::compose(&document, m_emotions, 1024);
        QCOMPARE(out.status, ZKOutgoingMessage::Ready);
        QCOMPARE(out.body, body);
        QCOMPARE(out.format, format);
        QCOMPARE(out.picturePaths.size(), paths);
        QStringList names;
        for (const auto &picture : out.pictures) {
            names << QString::fromStdString(picture.first);
            // A picture is a pair of file name and base64 text; decoding it must give back the
            // file byte for byte.
            const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(picture.second));
            QFile file(tmp(names.last()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(bytes, file.readAll());
            // Needs its own check: fromBase64() skips characters outside the alphabet by default,
            // so the comparison above would pass with line breaks in the text.
            QVERIFY(!QByteArray::fromStdString(picture.second).contains('\n'));
        }
        QCOMPARE(names, pictures);

        // Read after all the rest: by then any open of the refused files is on record.
        QVERIFY(!kw::readChatPicture(tmp(QStringLiteral("blue.jpg"))).isEmpty());
        QVERIFY(watch.waitForOpen(tmp(QStringLiteral("blue.jpg"))));
        QVERIFY(!watch.wasOpened(m_outside.filePath(QStringLiteral("secret.png"))));
        QVERIFY(!watch.wasOpened(tmp(QStringLiteral("fifo.png"))));
    }

    void emptyInputSendsNothing()
    {
        QTextDocument document;
        QCOMPARE(ZKOutgoingMessage::compose(&document, m_emotions, 1024).status, ZKOutgoingMessage::Empty);
    }

    void pictureLimitOneByOneOrTogether_data()
    {
        // Sizes in bytes, one file for each, against the limit of 100 passed to compose(). The
        // limit is inclusive and holds for the sum: 60 + 40 = 100 passes, while 60 + 41 = 101 is
        // refused though either picture alone would fit.
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<bool>("refused");
        QTest::newRow("one at the limit") << QList<int>{100} << false;
        QTest::newRow("one over the limit") << QList<int>{101} << true;
        QTest::newRow("two up to the limit") << QList<int>{60, 40} << false;
        QTest::newRow("two over the limit together") << QList<int>{60, 41} << true;
        // One file of 60 bytes placed twice counts as 120, so each place adds its size even when
        // the file is the same.
        QTest::newRow("one picture twice over the limit") << QList<int>{-60} << true;
    }
    void pictureLimitOneByOneOrTogether()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(bool, refused);
        QTextDocument document;
        QString script = QStringLiteral("look ");
        QStringList files;
        for (int i = 0; i < sizes.size(); ++i) {
            // The row's tag in the name keeps the files of different rows apart, as the folder is
            // shared by them all. Its blanks do no harm in the script, where a name runs up to the
            // closing bracket.
            const QString name = QStringLiteral("limit-%1-%2.png").arg(QTest::currentDataTag()).arg(i);
            QVERIFY(writeFile(tmp(name), QByteArray(qAbs(sizes.at(i)), 'p')));
            files << tmp(name);
            // A negative size: the same picture twice.
            script += QStringLiteral("[pic:%1]").arg(name).repeated(sizes.at(i) < 0 ? 2 : 1);
        }
        fill(document, script);
        LvOpenWatch watch({m_tmp});
        QVERIFY(watch.isValid());
        const ZKOutgoingMessage out = ZKOutgoingMessage::compose(&document, m_emotions, 100);
        QCOMPARE(out.status, refused ? ZKOutgoingMessage::TooLarge : ZKOutgoingMessage::Ready);
        // A refusal leaves no pictures at all, not even those that would have fitted, such as the
        // first 60 of 60 + 41.
        QCOMPARE(out.pictures.isEmpty(), refused);
        QVERIFY(!kw::readChatPicture(tmp(QStringLiteral("blue.jpg"))).isEmpty());
        // No script here uses blue.jpg, so its open can only come from the read just above. Once
        // it is on record, the earlier opens are too, and a missing one really means the file was
        // not opened.
        QVERIFY(watch.waitForOpen(tmp(QStringLiteral("blue.jpg"))));
        // A refused message reads none of its pictures.
        for (const QString &file : std::as_const(files))
            QCOMPARE(watch.wasOpened(file), !refused);
    }
};

// Runs on a QCoreApplication, so compose() and the documents have to work without a display.
QTEST_GUILESS_MAIN(TestOutgoingMessage)
#include "tst_outgoingmessage.moc"
