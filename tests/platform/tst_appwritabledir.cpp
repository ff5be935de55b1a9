// Files the programs keep beside themselves (quick replies, the browser
// cache) go there only when the folder is the user's alone; otherwise
// another user could swap them.
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "lvpaths.h"
#include "lvtestenv.h"

// One test builds each kind of path and asks ownsFolderAlone about it; the other checks that
// appWritableDir chooses by that same answer.
class TestAppWritableDir : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;

private slots:
    void ownsFolderAlone_data()
    {
        QTest::addColumn<QString>("kind"); // folder, link, file, missing
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("alone");
        QTest::newRow("0700") << "folder" << 0700 << false << true;
        QTest::newRow("0755") << "folder" << 0755 << false << true;
        // The write bits for group and others decide: 0775 & 0022 leaves 0020, while 0755 & 0022
        // leaves 0.
        QTest::newRow("group may write") << "folder" << 0775 << false << false;
        QTest::newRow("everyone may write") << "folder" << 0757 << false << false;
        // The sticky bit keeps users from removing each other's files, but everyone can still
        // create new ones here.
        QTest::newRow("sticky and shared") << "folder" << 01777 << false << false;
        QTest::newRow("another user's") << "folder" << 0755 << true << false;
        // The target is private and our own, so the link alone is the reason for the refusal.
        QTest::newRow("link to an own folder") << "link" << 0700 << false << false;
        // The mode is applied only to folders and link targets; for this row and the missing one
        // it has no effect.
        QTest::newRow("a file") << "file" << 0700 << false << false;
        QTest::newRow("missing") << "missing" << 0700 << false << false;
    }
    void ownsFolderAlone()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(bool, alone);
        if (otherOwner && ::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real"));
        // The path under test; for "missing" no branch below matches, so it is never created.
        const QString path = dir.filePath(QStringLiteral("probe"));
        if (kind == QLatin1String("file")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QDir().mkdir(real));
            QVERIFY(::chmod(QFile::encodeName(real).constData(), mode_t(mode)) == 0);
            QVERIFY(QFile::link(real, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
            // Set apart from mkdir because the umask trims a new folder's mode: with 022, a wanted
            // 0775 would come out as 0755 and the row would test the wrong case.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
            if (otherOwner)
                QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        }
        QCOMPARE(lv::ownsFolderAlone(path), alone);
    }

    // The test program's own folder: taken when it is the user's alone,
    // else the work folder.
    void programFolderOrWorkFolder()
    {
        const QString app = lv::appDir();
        // The expected folder follows from the real permissions of the build folder, so the test
        // holds whether or not others may write there.
        QCOMPARE(lv::appWritableDir(), lv::ownsFolderAlone(app) ? app : lv::workFolder());
    }
};

QTEST_GUILESS_MAIN(TestAppWritableDir)
#include "tst_appwritabledir.moc"
