/*
 * Checks on real files that a write replaces the old file whole or leaves it as it was, and that a
 * read takes only a regular file within its limit. The program plays two parts: started plainly it
 * runs the tests, and started with "--writer" and a path it is the child that one test kills
 * during a write. Parent and child keep in step through pipes: the child prints a word once its
 * bytes are handed over, then blocks on standard input. The tests share one temporary directory,
 * so each uses file names of its own.
 */
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "lvatomicfile.h"
#include "lvsettingsfile.h"

namespace {

const QByteArray OldText("the old file, whole\n");

// The child: writes half a megabyte of a new version through SaveFile, says
// so, and waits for the word to commit, which never comes: it is killed.
int runWriter(const QString &path)
{
    lv::SaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    out.write(QByteArray(512 * 1024, 'n'));
    // Qt::endl flushes, so the word is in the parent's pipe before the read below blocks.
    QTextStream(stdout) << "written" << Qt::endl;
    char c;
    // Only a byte that arrives leads to a commit. End of input gives 0, so a child whose parent
    // has gone ends without committing.
    if (::read(STDIN_FILENO, &c, 1) == 1)
        out.commit();
    return 0;
}

// A file that cannot be opened and an empty one both give an empty array, so the tests compare
// with text that is not empty.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The one way the programs write their per-user files: a new file beside the
// old one, renamed over it.
class TestLvAtomicFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    void writeOld(const QString &file)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(OldText);
    }

private Q_SLOTS:
    void killedWriterLeavesTheOldFileWhole()
    {
        const QString file = path("record.info");
        writeOld(file);
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), file});
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(30000));
        QCOMPARE(writer.readAll().trimmed(), QByteArray("written"));
        ::kill(pid_t(writer.processId()), SIGKILL);
        // Waits until the child is gone, so nothing can still be writing when the content is
        // compared.
        QVERIFY(writer.waitForFinished());
        QCOMPARE(contentOf(file), OldText);
    }

    void committedFileReplacesTheOldOne()
    {
        const QString file = path("replaced.ini");
        writeOld(file);
        QVERIFY(lv::writeFileAtomically(file, "new\n"));
        QCOMPARE(contentOf(file), QByteArray("new\n"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // The mask drops the file type bits and keeps the permissions. The old file was made with
        // the default mode, 0644 under a umask of 022, so 0600 cannot have come from it.
        QCOMPARE(int(st.st_mode & 07777), 0600);
        // QDir skips names that begin with a dot unless Hidden is given; without it a leftover
        // would go unseen and the list would be empty anyway.
        QCOMPARE(QDir(m_dir.path()).entryList({".replaced.ini.*"}, QDir::Hidden | QDir::Files), QStringList());
    }

    // What stands at the path decides: a link is replaced, a folder refuses
    // the write; nothing is left beside it either way.
    void whatStandsAtThePath_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::newRow("nothing") << "none" << true;
        QTest::newRow("a link to a file") << "link" << true;
        QTest::newRow("a dangling link") << "dangling" << true;
        QTest::newRow("a FIFO") << "fifo" << true;
        QTest::newRow("a folder") << "folder" << false;
    }
    void whatStandsAtThePath()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);
        const QString file = path("at-" + kind);
        const QString target = path("target-" + kind);
        // The target is written for every kind, linked or not, so one check below serves all rows:
        // its old text must survive, which fails if a write goes through the link.
        writeOld(target);
        if (kind == "link")
            QVERIFY(QFile::link(target, file));
        else if (kind == "dangling")
            QVERIFY(QFile::link(path("nowhere"), file));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(file + "/inside"));

        QString error;
        QCOMPARE(lv::writeFileAtomically(file, "new\n", &error), written);
        // The error text must be set exactly when the write fails: empty for true, filled for
        // false.
        QCOMPARE(error.isEmpty(), written);
        QCOMPARE(contentOf(target), OldText);
        // Writing through the dangling link would have created this file.
        QVERIFY(!QFileInfo::exists(path("nowhere")));
        if (written) {
            // Checked apart from the content, because contentOf follows links and would read the
            // same text through one. A FIFO still standing here would make that read wait for a
            // writer.
            QVERIFY(!QFileInfo(file).isSymLink());
            QCOMPARE(contentOf(file), QByteArray("new\n"));
        }
        QCOMPARE(QDir(m_dir.path()).entryList({".at-" + kind + ".*"}, QDir::Hidden | QDir::Files), QStringList());
    }

    // An INI file through QSettings on a private copy: reading writes
    // nothing (a link read stays a link, a file keeps its inode); a change
    // keeps every other key and replaces the file.
    void settingsFileWritesOnlyWhatChanged()
    {
        const QString file = path("options.ini");
        QVERIFY(lv::writeFileAtomically(file, "[General]\nkept=1\n\n[group]\nother=two\n"));
        const QString link = path("options-link.ini");
        QVERIFY(QFile::link(file, link));
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
        {
            const lv::SettingsFile read(file);
            QCOMPARE(read->value("group/other").toString(), QStringLiteral("two"));
            const lv::SettingsFile throughLink(link);
            // The file behind the link does hold this key, so its absence shows that the link was
            // not followed.
            QVERIFY(!throughLink->contains("kept"));
        }
        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
        // A renamed replacement would bring another inode. The block above has closed by now, so
        // whatever the destructors do is covered too.
        QCOMPARE(after.st_ino, before.st_ino);
        QVERIFY(QFileInfo(link).isSymLink());
        {
            lv::SettingsFile changed(file);
            changed->setValue("added", 3);
            QVERIFY(changed.save());
        }
        // The new key sorts before "kept" within its section, hence its place in the expected
        // text.
        QCOMPARE(contentOf(file), QByteArray("[General]\nadded=3\nkept=1\n\n[group]\nother=two\n"));
    }

    void readingNeverFollowsOrWaits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("result");
        // The enum travels as an int, so this file needs no metatype declaration for it.
        QTest::newRow("a file") << "file" << int(lv::ReadResult::Read);
        QTest::newRow("nothing") << "none" << int(lv::ReadResult::Missing);
        QTest::newRow("a link") << "link" << int(lv::ReadResult::NotAFile);
        QTest::newRow("a FIFO") << "fifo" << int(lv::ReadResult::NotAFile);
        QTest::newRow("a device by a link") << "device" << int(lv::ReadResult::NotAFile);
        QTest::newRow("a folder") << "folder" << int(lv::ReadResult::NotAFile);
        QTest::newRow("too large") << "large" << int(lv::ReadResult::TooLarge);
    }
    void readingNeverFollowsOrWaits()
    {
        QFETCH(QString, kind);
        QFETCH(int, result);
        const QString file = path("read-" + kind);
        if (kind == "file")
            writeOld(file);
        else if (kind == "link")
            QVERIFY(QFile::link(path("read-file"), file));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (kind == "device")
            QVERIFY(QFile::link("/dev/zero", file));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(file));
        else if (kind == "large")
            QVERIFY(lv::writeFileAtomically(file, QByteArray(100, 'x')));
        QByteArray bytes("left over");
        // The limit of 99 is one less than the 100 bytes of the "large" row, while the 20 bytes of
        // OldText fit.
        QCOMPARE(int(lv::readFileNoFollow(file, 99, &bytes)), result);
        // The buffer starts filled, so this also proves that a refused read empties it.
        QCOMPARE(bytes, result == int(lv::ReadResult::Read) ? OldText : QByteArray());
    }
};

int main(int argc, char **argv)
{
    // Decided before any Qt application or test runner exists, since QTest would reject "--writer"
    // as an unknown option.
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestLvAtomicFile t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_lvatomicfile.moc"
