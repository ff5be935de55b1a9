// Which pictures a chat surface may show or send, and what a chat document's
// resource loader hands out: only regular files of the two chat folders, never
// anything reached through a link, a FIFO or a name of another place.
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>

#include <QImage>
#include <QTextDocument>

#include "kwchatpictures.h"
#include "lvopenwatch.h"
#include "picturebombs.h"
#include "pngbytes.h"
#include "lvtestenv.h"
#include "zkmessagemanager.h"

namespace {

// True only if all bytes were taken. An empty array succeeds too and leaves an empty file, which
// one of the fixtures needs.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}


} // namespace

// Lets the reason travel through a column of test data and QFETCH.
Q_DECLARE_METATYPE(kw::PictureRefusal)

class TestChatPictures : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    QTemporaryDir m_outside;
    // Ends with a separator, as tmp() simply puts the name behind it.
    QString m_tmp;
    QString m_secret;   // a picture outside both chat folders
    QString m_picture;  // an allowed picture in the temporary folder
    QString m_fifo;     // a FIFO in the temporary folder

    QString tmp(const QString &name) const { return m_tmp + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_outside.isValid());
        m_tmp = ZKMessageManager::mmInstance()->tempDir();
        // Checked before anything is written, so the files below land in the test's own folder and
        // not in a user's.
        QVERIFY(m_tmp.startsWith(m_env.root));
        m_secret = m_outside.filePath(QStringLiteral("secret.png"));
        // The pictures differ in size and colour, so a size of 5 by 4 later tells the allowed one
        // from this one of 3 by 3.
        QVERIFY(writeFile(m_secret, lvtest::pngBytes(3, 3, Qt::red)));
        m_picture = tmp(QStringLiteral("picture.png"));
        QVERIFY(writeFile(m_picture, lvtest::pngBytes(5, 4, Qt::blue)));
        m_fifo = tmp(QStringLiteral("fifo.png"));
        // Opening a FIFO to read blocks until someone writes to it, so code that opened it before
        // looking at its kind would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);

        QDir().mkpath(tmp(QStringLiteral("sub")));
        QVERIFY(writeFile(tmp(QStringLiteral("sub/deeper.png")), lvtest::pngBytes(2, 2, Qt::green)));
        // A folder with a picture's name: the ending must not be enough.
        QDir().mkpath(tmp(QStringLiteral("folder.png")));
        QVERIFY(writeFile(tmp(QStringLiteral("empty.png")), QByteArray()));
        // One link leads out of the folder and one to an allowed picture inside it, to show that
        // both are refused for being links.
        QVERIFY(QFile::link(m_secret, tmp(QStringLiteral("link-out.png"))));
        QVERIFY(QFile::link(m_picture, tmp(QStringLiteral("link-in.png"))));
        // One byte over the cap, without writing 8 MiB.
        QFile big(tmp(QStringLiteral("big.png")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(kw::MaxPictureBytes + 1));
        big.close();
        QVERIFY(writeFile(tmp(QStringLiteral("name with # and %.png")), lvtest::pngBytes(1, 1, Qt::black)));
    }

    void imageNamesRoundTripThroughUrls_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/home/u/.local/share/lorvanet/tmp/{1b2c}.jpg";
        // Left as they are, the # would end the path and %41 would turn into the letter A, so both
        // have to be escaped in the name and restored from it.
        QTest::newRow("blanks, hash, percent") << "/t/a b#c%41.png";
        QTest::newRow("question mark") << "/t/why?.gif";
        QTest::newRow("chinese") << "/t/图片 一.png";
        // A backslash is an ordinary character in a file name here and must not become a slash.
        QTest::newRow("backslash stays a character") << "/t/a\\b.png";
    }
    void imageNamesRoundTripThroughUrls()
    {
        QFETCH(QString, path);
        const QString name = kw::chatImageName(path);
        QVERIFY2(name.startsWith(QLatin1String("file:///")), qPrintable(name));
        QCOMPARE(kw::chatImagePath(name), path);
    }

    void namesOfOtherPlacesGiveNoPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("web") << "http://127.0.0.1/a.png";
        QTest::newRow("resource") << ":/img/chat/chat_back.png";
        QTest::newRow("qrc") << "qrc:/img/chat/chat_back.png";
        QTest::newRow("relative") << "a.png";
        QTest::newRow("empty") << "";
    }
    void namesOfOtherPlacesGiveNoPath()
    {
        QFETCH(QString, name);
        QVERIFY(kw::chatImagePath(name).isEmpty());
    }

    void onlyRegularFilesOfTheChatFoldersAreAllowed_data()
    {
        // Qt Test calls this after initTestCase(), so the paths kept in the members are already
        // filled in.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("picture in the temporary folder") << m_picture << true;
        QTest::newRow("odd characters in the name") << tmp(QStringLiteral("name with # and %.png")) << true;
        // The path is judged by where it leads: sub/../picture.png is the allowed picture itself.
        QTest::newRow("through a dot segment back into the folder")
            << tmp(QStringLiteral("sub/../picture.png")) << true;
        QTest::newRow("outside both folders") << m_secret << false;
        QTest::newRow("dot segments out of the folder") << tmp(QStringLiteral("../../../") + m_secret) << false;
        // Only files directly in the folder count, not those further down.
        QTest::newRow("in a sub-folder") << tmp(QStringLiteral("sub/deeper.png")) << false;
        QTest::newRow("link to a file outside") << tmp(QStringLiteral("link-out.png")) << false;
        QTest::newRow("link to an allowed file") << tmp(QStringLiteral("link-in.png")) << false;
        QTest::newRow("fifo") << m_fifo << false;
        QTest::newRow("folder") << tmp(QStringLiteral("folder.png")) << false;
        QTest::newRow("empty file") << tmp(QStringLiteral("empty.png")) << false;
        QTest::newRow("over the size cap") << tmp(QStringLiteral("big.png")) << false;
        QTest::newRow("missing") << tmp(QStringLiteral("nothing.png")) << false;
        QTest::newRow("device") << QStringLiteral("/dev/zero") << false;
        QTest::newRow("relative") << QStringLiteral("picture.png") << false;
        QTest::newRow("empty path") << QString() << false;
        QTest::newRow("the folder itself") << m_tmp << false;
    }
    void onlyRegularFilesOfTheChatFoldersAreAllowed()
    {
        QFETCH(QString, path);
        QFETCH(bool, allowed);
        QCOMPARE(kw::isChatPicture(path), allowed);
        // Asking and reading must agree on every row. An allowed file is never empty, so an empty
        // answer can stand for a refusal.
        QCOMPARE(!kw::readChatPicture(path).isEmpty(), allowed);
    }

    void emoticonsOfTheProgramAreAllowed()
    {
        const QDir emo(kw::emoticonFolder());
        QVERIFY2(emo.exists(), qPrintable(emo.path()));
        const QStringList gifs = emo.entryList({QStringLiteral("*.gif")}, QDir::Files);
        // Without at least one file the loop would check nothing and the test would pass.
        QVERIFY(!gifs.isEmpty());
        for (const QString &gif : gifs) {
            QVERIFY2(kw::isChatPicture(emo.filePath(gif)), qPrintable(gif));
            // Decoding shows that the whole file was handed out, not just that something was.
            QVERIFY(QImage::fromData(kw::readChatPicture(emo.filePath(gif))).size() == QSize(24, 24));
        }
    }

    void refusedPicturesAreNeverOpened()
    {
        // Set up before the first read, over both the allowed folder and the one outside.
        LvOpenWatch watch({m_tmp, m_outside.path()});
        QVERIFY(watch.isValid());
        for (const QString &refused : {m_secret, m_fifo, tmp(QStringLiteral("link-out.png")),
                                       tmp(QStringLiteral("big.png"))}) {
            QVERIFY(kw::readChatPicture(refused).isEmpty());
            // Both ways to a picture are tried, as a document's loader could open a file that the
            // plain read leaves alone.
            kw::loadChatResource(QTextDocument::ImageResource, QUrl::fromLocalFile(refused));
        }
        // The allowed picture is read last, as a control: its opening has to be reported before
        // the silence about the others means anything.
        QVERIFY(!kw::readChatPicture(m_picture).isEmpty());
        QVERIFY(watch.waitForOpen(m_picture));
        QVERIFY(!watch.wasOpened(m_secret));
        QVERIFY(!watch.wasOpened(m_fifo));
        QVERIFY(!watch.wasOpened(tmp(QStringLiteral("link-out.png"))));
        QVERIFY(!watch.wasOpened(tmp(QStringLiteral("big.png"))));
    }

    void resourcesLoadOnlyAllowedPictures_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QUrl>("name");
        QTest::addColumn<QSize>("size"); // of the image handed out; empty: not an image
        const int image = QTextDocument::ImageResource;
        // A refused image is answered with a picture of one pixel, so the document has something
        // to show in its place.
        const QSize nothing(1, 1);
        QTest::newRow("allowed picture") << image << QUrl::fromLocalFile(m_picture) << QSize(5, 4);
        // Pictures built into the program are let through under their qrc address. The expected
        // size is read from the picture itself, so exchanging it does not break the row.
        QTest::newRow("program resource") << image << QUrl(QStringLiteral("qrc:/img/zkicon/xiangmu.png"))
                                          << QImage(QStringLiteral(":/img/zkicon/xiangmu.png")).size();
        QTest::newRow("system file") << image << QUrl(QStringLiteral("file:///etc/passwd")) << nothing;
        QTest::newRow("picture outside") << image << QUrl::fromLocalFile(m_secret) << nothing;
        QTest::newRow("fifo") << image << QUrl::fromLocalFile(m_fifo) << nothing;
        QTest::newRow("web address") << image << QUrl(QStringLiteral("http://127.0.0.1:9/x.png")) << nothing;
        QTest::newRow("relative name") << image << QUrl(QStringLiteral("picture.png")) << nothing;
        QTest::newRow("not a picture") << image << QUrl::fromLocalFile(tmp(QStringLiteral("big.png"))) << nothing;
        // The file is an allowed picture, but it is asked for as a style sheet, and only images
        // are handed out.
        QTest::newRow("style sheet") << int(QTextDocument::StyleSheetResource)
                                     << QUrl::fromLocalFile(m_picture) << QSize();
        QTest::newRow("html") << int(QTextDocument::HtmlResource) << QUrl(QStringLiteral("file:///etc/passwd"))
                              << QSize();
    }
    void resourcesLoadOnlyAllowedPictures()
    {
        QFETCH(int, type);
        QFETCH(QUrl, name);
        QFETCH(QSize, size);
        const QVariant loaded = kw::loadChatResource(type, name);
        // Never null: a null answer makes Qt read the name as a file itself.
        QVERIFY(!loaded.isNull());
        // A default QSize is -1 by -1 and counts as empty, which marks the rows that expect empty
        // bytes instead of an image.
        if (size.isEmpty()) {
            QCOMPARE(loaded.typeId(), QMetaType::QByteArray);
            QVERIFY(loaded.toByteArray().isEmpty());
        } else {
            QCOMPARE(loaded.typeId(), QMetaType::QImage);
            QCOMPARE(loaded.value<QImage>().size(), size);
        }
    }

    // What a chat view is given for each picture file: refused with its
    // reason, or the size it is laid out at and either the picture decoded
    // now or its bytes for a worker.
    void viewPicturesAreLaidOutAtTheSizeShown_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<kw::PictureRefusal>("refusal");
        QTest::addColumn<bool>("later");
        QTest::addColumn<QSize>("shown");
        // Fits the view of 300 by 4096, so it keeps its size and is decoded at once.
        QTest::newRow("small picture") << lvtest::pngBytes(40, 30, Qt::red) << kw::PictureRefusal::None << false
                                       << QSize(40, 30);
        // Scaled by 300/5600 to the view's width, the square becomes 300 by 300. Its 31 million
        // pixels are accepted, but the decoding is left for later.
        QTest::newRow("bomb, scaled to the view, decoded later")
            << lvtest::bombPng(5600, 5600) << kw::PictureRefusal::None << true << QSize(300, 300);
        QTest::newRow("icon") << lvtest::iconWithPng(lvtest::pngBytes(40, 30, Qt::red)) << kw::PictureRefusal::None << false
                              << QSize(40, 30);
        // 20000 by 20000 are 400 million pixels, refused from the stated size without decoding.
        QTest::newRow("beyond the pixel budget")
            << lvtest::bombPng(20000, 20000, true) << kw::PictureRefusal::TooManyPixels << false << QSize();
        // The same 5600 by 5600 that pass as a PNG are refused as a GIF, so the limit depends on
        // the format too.
        QTest::newRow("gif screen bomb") << lvtest::gifBytes(5600, 5600) << kw::PictureRefusal::TooLargeWhole
                                         << false << QSize();
        // Twenty bytes hold the PNG signature, the head of the first chunk and the width; the
        // height is cut off, so there is no size to go by.
        QTest::newRow("truncated") << lvtest::pngBytes(40, 30, Qt::red).left(20) << kw::PictureRefusal::NoSize
                                   << false << QSize();
        // Begins like a GIF but lacks the version that belongs to its signature.
        QTest::newRow("not a picture") << QByteArray("GIF? no") << kw::PictureRefusal::NotAPicture << false
                                       << QSize();
    }
    void viewPicturesAreLaidOutAtTheSizeShown()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(kw::PictureRefusal, refusal);
        QFETCH(bool, later);
        QFETCH(QSize, shown);
        // Every file is named .png, the GIF and the icon included, so the format has to be found
        // from the bytes.
        const QString file = tmp(QStringLiteral("charged%1.png").arg(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(writeFile(file, bytes));
        const kw::ChatPictureLoad load = kw::loadChatPicture(file, QSize(300, 4096));
        QVERIFY2(load.refusal == refusal, qPrintable(kw::pictureRefusalText(load.refusal)));
        QCOMPARE(load.decodeLater, later);
        QCOMPARE(load.size, shown);
        // A decoded picture is there in one case only: nothing was refused and nothing was put
        // off. A later decoding or a refusal both leave it null.
        QCOMPARE(load.shown.isNull(), later || refusal != kw::PictureRefusal::None);
        if (!load.shown.isNull()) {
            QCOMPARE(load.shown.size(), shown);
            QCOMPARE(load.shown.pixelColor(5, 5), QColor(Qt::red));
        }
        // This is the worker's part: the bytes and the size from the first call are enough to
        // produce the picture as it was laid out.
        if (later)
            QCOMPARE(kw::decodePicture(load.bytes, load.size).image.size(), shown);
        // Judged by its header only, nothing is decoded.
        const kw::ChatPictureLoad judged = kw::loadChatPicture(file, QSize(300, 4096), false);
        // Passing false changes only whether a picture is decoded. The size must be the same as
        // before, including the empty one of a refused file.
        QCOMPARE(judged.size, shown);
        QVERIFY(judged.shown.isNull());
    }
};

QTEST_MAIN(TestChatPictures)
#include "tst_chatpictures.moc"
