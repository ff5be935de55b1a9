#include <QtTest>

#include <QMovie>

#include "kwpicturefiles.h"
#include "lvtestenv.h"
#include "zkmessagemanager.h"
#include "zkmoviefactory.h"

// Names of downloaded pictures: one mapping for writers and readers, one file
// per address, always inside its folder.
class TestPictureFiles : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;

private slots:
    void pictureFilesAreDistinctPerAddress_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("same last segment, other folder")
            << "http://127.0.0.1/notice/a/banner.png" << "http://127.0.0.1/notice/b/banner.png";
        QTest::newRow("same last segment, other host")
            << "http://one.example/banner.png" << "http://two.example/banner.png";
        QTest::newRow("same path, other query") << "http://h/p.png?x=1" << "http://h/p.png?x=2";
        QTest::newRow("other scheme") << "http://h/p.png" << "https://h/p.png";
    }
    void pictureFilesAreDistinctPerAddress()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QVERIFY(kw::localPictureFile(a) != kw::localPictureFile(b));
        QCOMPARE(kw::localPictureFile(a), kw::localPictureFile(a));
    }

    void pictureFileStaysInTheTemporaryFolder_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << "http://h/n/pic.png" << "png";
        QTest::newRow("query cut before the suffix") << "http://h/n/pic.jpg?v=3" << "jpg";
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
        QTest::newRow("versioned") << "http://h/avatar/7/abc_60.png?v=2" << "http://h/avatar/7/abc_22.png"
                                   << "http://h/avatar/7/abc_60.png";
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
        QCOMPARE(kw::localHeadPhotoVariant(QString(), 60), QString());
    }

    void oneRunningMoviePerFile()
    {
        const QString gif = QFINDTESTDATA("movie.gif");
        QVERIFY(!gif.isEmpty());
        QMovie *first = ZKMovieFactory::movieInstance()->createMovie(gif);
        QMovie *second = ZKMovieFactory::movieInstance()->createMovie(gif);
        QCOMPARE(first, second);
        QCOMPARE(first->state(), QMovie::Running);
        QCOMPARE(first->fileName(), gif);
        QVERIFY(ZKMovieFactory::movieInstance()->createMovie(gif + QStringLiteral(".other")) != first);
    }
};

QTEST_GUILESS_MAIN(TestPictureFiles)
#include "tst_picturefiles.moc"
