/*
 * Checks where pictures for the chats end up on disk and who may open them. Most of the tests are
 * table driven: a _data slot fills rows and the slot of the same name runs once for each row.
 * Addresses are turned into paths by the kw functions, and the results are compared with the
 * folders ZKMessageManager names, so writers and readers are held to one mapping. The file system
 * is real: modes are read back from it, and the tests share the message manager's temporary
 * folder. The last test turns from names to movies and asks the factory twice for one file.
 */
#include <QTest>


#include <sys/stat.h>

#include "kwchatpictures.h"
#include "kwmessagepictures.h"
#include "kwpicturedownload.h"
#include "kwpicturefiles.h"
#include "lvtestenv.h"
#include "pngbytes.h"
#include "wrongkindfile.h"
#include "zkmessagemanager.h"
#include "zkmoviefactory.h"

// Names of downloaded pictures: one mapping for writers and readers, one file
// per address, always inside its folder.
class TestPictureFiles : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;

    // Gives the permission bits of the entry itself, since lstat does not follow a symbolic link.
    // The mask drops the file type and keeps the set-id and sticky bits, so a stray one makes a
    // comparison fail. A missing entry gives -1, which matches no expected mode.
    static int modeOf(const QString &path)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

private slots:
    // Every way a picture lands in the chats' folder leaves it the user's
    // alone, in a folder that is the user's alone, also one an older version
    // made open to everyone.
    void picturesOfTheChatsAreTheUsersAlone_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("picked picture copied") << "picked";
        QTest::newRow("pasted or captured picture") << "image";
        QTest::newRow("downloaded picture") << "download";
        QTest::newRow("received picture") << "received";
    }
    // The row's writer picks one branch. Each branch leaves the path it wrote in written, and the
    // checks after the branches are the same for all four.
    void picturesOfTheChatsAreTheUsersAlone()
    {
        QFETCH(QString, writer);
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        const QString tmp = mm->tempDir();
        // The folder is made anew, so no file or mode left by an earlier row can decide the
        // result.
        QVERIFY(QDir(tmp).removeRecursively());
        QVERIFY(QDir().mkpath(tmp));
        // Qt's permission flags have one hexadecimal digit each for owner, user, group and other,
        // so 0x7755 becomes mode 0755. The comparison after it proves the folder really starts
        // open; otherwise a final 0700 would say nothing about the writer.
        QVERIFY(QFile::setPermissions(tmp, QFileDevice::Permissions(0x7755)));
        QCOMPARE(modeOf(tmp), 0755);

        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QByteArray png = lvtest::pngBytes(image);
        QVERIFY(!png.isEmpty());
        QString written;
        if (writer == "picked") {
            const QString source = m_env.root + QStringLiteral("/picked.png");
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
            file.close();
            QCOMPARE(kw::copyPickedPicture(source, &written), kw::PickedPicture::Copied);
        } else if (writer == "image") {
            written = mm->tempDir() + QStringLiteral("pasted.jpg");
            QVERIFY(kw::saveImageFile(image, written, "JPG"));
        } else if (writer == "download") {
            written = kw::localPictureFile(QStringLiteral("http://127.0.0.1/p/a.png"));
            QVERIFY(kw::savePicture(kw::decodePicture(png), png, written));
        } else {
            ZKMessage msg;
            msg.msgfrom = "alice";
            msg.filenames.append(qMakePair(std::string("got.png"), png.toBase64().toStdString()));
            kw::keepIncomingPictures(msg, mm->tempDir());
            QCOMPARE(msg.filenames.size(), 1);
            // The name is read back from the message after the call, as that is where a reader
            // looks for the kept file.
            written = mm->tempDir() + QString::fromStdString(msg.filenames.first().first);
        }
        QVERIFY2(QFileInfo(written).isFile(), qPrintable(written));
        QCOMPARE(QFileInfo(written).absolutePath() + QLatin1Char('/'), tmp);
        QCOMPARE(modeOf(written), 0600);
        // tempDir() ends in a slash. It is cut off because lstat on a path with a trailing slash
        // would follow a link instead of looking at the entry itself.
        QCOMPARE(modeOf(tmp.chopped(1)), 0700);
        QVERIFY(!QImage(written).isNull());
    }

    // A picked "picture" of the wrong kind is refused at once (a FIFO is not
    // waited on, a device not read) and nothing lands in the chats' folder.
    void pickedPictureOfTheWrongKindIsNotCopied_data()
    {
        QTest::addColumn<QString>("kind");
        // The refusal travels as an int, so the enum needs no metatype declaration to be a table
        // column.
        QTest::addColumn<int>("refusal");
        for (const QString &kind : lvtest::wrongKinds()) {
            if (kind == QLatin1String("random bytes")) // a picture is judged when it is shown
                continue;
            QTest::newRow(qPrintable(kind))
                << kind
                << int(kind == QLatin1String("256 MB") ? kw::PickedPicture::TooLarge : kw::PickedPicture::NotAPicture);
        }
    }
    void pickedPictureOfTheWrongKindIsNotCopied()
    {
        QFETCH(QString, kind);
        QFETCH(int, refusal);
        const QString tmp = ZKMessageManager::mmInstance()->tempDir();
        // Hidden entries are listed too, so a half-written dot file left behind would show up as a
        // difference.
        const QStringList before = QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const QString source = m_env.root + QStringLiteral("/wrong.png");
        QVERIFY(lvtest::plantWrongKind(source, kind));
        QString written;
        QCOMPARE(int(kw::copyPickedPicture(source, &written)), refusal);
        QVERIFY(written.isEmpty());
        QCOMPARE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        QVERIFY(lvtest::stillOfKind(source, kind));
        // One call clears a planted folder, the other a single file. The path must be free again
        // because the next row plants its kind at the same place.
        QDir(source).removeRecursively();
        QFile::remove(source);
    }

    void pictureFilesAreDistinctPerAddress_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("same last segment, other folder")
            << "http://127.0.0.1/notice/a/banner.png" << "http://127.0.0.1/notice/b/banner.png";
        QTest::newRow("same last segment, other host")
            << "http://one.example/banner.png" << "http://two.example/banner.png";
        // The query counts towards the file name: x=1 and x=2 may be two different pictures at one
        // path.
        QTest::newRow("same path, other query") << "http://h/p.png?x=1" << "http://h/p.png?x=2";
        QTest::newRow("other scheme") << "http://h/p.png" << "https://h/p.png";
    }
    void pictureFilesAreDistinctPerAddress()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QVERIFY(kw::localPictureFile(a) != kw::localPictureFile(b));
        // The same address must give the same path on each call, or a reader would not find what a
        // writer saved.
        QCOMPARE(kw::localPictureFile(a), kw::localPictureFile(a));
    }

    void pictureFileStaysInTheTemporaryFolder_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << "http://h/n/pic.png" << "png";
        QTest::newRow("query cut before the suffix") << "http://h/n/pic.jpg?v=3" << "jpg";
        // %2E is an escaped dot, so this path decodes to ../../evil.png. It must not climb out of
        // the folder once decoded.
        QTest::newRow("escaped dots") << "http://h/%2E%2E/%2E%2E/evil.png" << "png";
        QTest::newRow("dot segments") << "http://h/a/../../../x.gif" << "gif";
        QTest::newRow("no file name") << "http://h/" << "";
        QTest::newRow("empty address") << "" << "";
        QTest::newRow("only dots") << "http://h/.." << "";
    }
    void pictureFileStaysInTheTemporaryFolder()
    {
        QFETCH(QString, address);
        QFETCH(QString, suffix);
        const QString tmp = ZKMessageManager::mmInstance()->tempDir();
        const QString file = kw::localPictureFile(address);
        QVERIFY2(file.startsWith(tmp), qPrintable(file));
        // What follows the folder is the bare name. It may hold no slash, and no leading dot
        // either, which rules out ".." and hidden files. An address without a file name must still
        // yield a name here, only one without a suffix.
        const QString name = file.mid(tmp.size());
        QVERIFY(!name.isEmpty());
        QVERIFY(!name.contains(QLatin1Char('/')));
        QVERIFY(!name.startsWith(QLatin1Char('.')));
        QCOMPARE(QFileInfo(file).suffix(), suffix);
    }

    void headPhotoFilesMatchTheirVariants_data()
    {
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("small");
        QTest::addColumn<QString>("large");
        // Asking for size 22 turns abc_60 into abc_22 and drops ?v=2, so the variant lands on the
        // file of the plain address.
        QTest::newRow("versioned") << "http://h/avatar/7/abc_60.png?v=2" << "http://h/avatar/7/abc_22.png"
                                   << "http://h/avatar/7/abc_60.png";
        // The base name holds a dot of its own: a.b_60.jpg must become a.b_22.jpg, which cutting
        // at the first dot would miss.
        QTest::newRow("dotted base") << "http://h/avatar/a.b_60.jpg" << "http://h/avatar/a.b_22.jpg"
                                     << "http://h/avatar/a.b_60.jpg";
    }
    void headPhotoFilesMatchTheirVariants()
    {
        QFETCH(QString, avatar);
        QFETCH(QString, small);
        QFETCH(QString, large);
        QCOMPARE(kw::localHeadPhotoVariant(avatar, 22), kw::localHeadPhotoFile(small));
        QCOMPARE(kw::localHeadPhotoVariant(avatar, 60), kw::localHeadPhotoFile(large));
        QVERIFY(kw::localHeadPhotoFile(large).startsWith(ZKMessageManager::mmInstance()->customHeadDir()));
    }

    void headPhotosOfTwoFoldersNeverShareAFile()
    {
        QVERIFY(kw::localHeadPhotoFile(QStringLiteral("http://h/avatar/1/abc_60.png"))
                != kw::localHeadPhotoFile(QStringLiteral("http://h/avatar/2/abc_60.png")));
        // No address gives no path, rather than a file name shared by everyone without a photo.
        QCOMPARE(kw::localHeadPhotoVariant(QString(), 60), QString());
    }

    void oneRunningMoviePerFile()
    {
        const QString gif = QFINDTESTDATA("movie.gif");
        QVERIFY(!gif.isEmpty());
        QObject viewer;
        const auto shown = [] { return true; };
        ZKMovie *first = ZKMovieFactory::movieInstance()->createMovie(gif, &viewer, shown);
        ZKMovie *second = ZKMovieFactory::movieInstance()->createMovie(gif, &viewer, shown);
        QCOMPARE(first, second);
        first->wake();
        // Playing begins through the event loop, which this wait keeps running.
        QTRY_VERIFY(first->isPlaying());
        QCOMPARE(first->fileName(), gif);
        // Another name must give null, not the movie already running for the first file.
        QVERIFY(!ZKMovieFactory::movieInstance()->createMovie(gif + QStringLiteral(".other"), &viewer, shown));
    }
};

// QImage works without a GUI application, so these tests need no display. The moc file is included
// after this because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestPictureFiles)
#include "tst_picturefiles.moc"
