/*
 * Runs the programs' own readers and writers on files that were swapped or damaged beforehand,
 * then checks the result on disk as well as the values returned. Before each row init() rebuilds
 * one target file with known bytes and mode, which the link tests compare afterwards. The link and
 * FIFO tables carry functions rather than finished paths, so a path is worked out in the test
 * body, after init() has run. The small helpers at the top look at the disk without going through
 * the code under test.
 */
#include <functional>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFont>
#include <QRandomGenerator>
#include <QTest>

#include "kwgameregistry.h"
#include "lvatomicfile.h"
#include "lvtestenv.h"
#include "storetesthelpers.h"
#include "zkhotkeyfile.h"
#include "zklastphotofile.h"
#include "zkmessagemanager.h"
#include "zkquickreplyfile.h"
#include "zktypingfont.h"
#include "zkvoicefile.h"

using namespace storetest;

namespace {

const QByteArray TargetText("the link's target: left as it is\n");
const QString Account = QStringLiteral("ann");

using Write = std::function<void()>;
using Path = std::function<QString()>;

// Uses lstat, so a link reports its own mode and not that of its target. The mask keeps the
// permission bits with setuid, setgid and sticky, and -1 for a missing path can never equal a real
// mode.
int modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Opens through links, unlike modeOf and isLink. The marker text keeps a file that cannot be
// opened from comparing equal to an empty one.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The highest resident memory of this process so far.
qint64 peakMemoryKiB()
{
    // The kernel gives the peak as a line like "VmHWM:   12345 kB": mid(6) drops the label,
    // trimming and splitting leave "12345". The value only rises, so a difference of two readings
    // shows a new peak, not the memory in use now. 0 means it could not be read.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

ZKMessageManager *mm()
{
    return ZKMessageManager::mmInstance();
}

} // namespace

// Every per-user file the programs write, with a symbolic link planted at
// its name that points at a file of the user's elsewhere: the write replaces
// the link (or, for the message store, refuses the file) and never touches
// the target, neither its bytes nor its mode. A FIFO planted at a file the
// programs read is not waited on.
class TestPerUserFiles : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // Absolute path of the file the planted links point at, set again by init() before each row.
    QString m_target;

    // Leaves a link to m_target at the path. The directory must exist and the name must be free,
    // or QFile::link fails; removing an earlier link takes away the link itself and not the file
    // it points at.
    void plant(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        QVERIFY(QFile::link(m_target, path));
    }

private Q_SLOTS:
    // QTest calls this before every data row, so damage to the target in one row cannot show up in
    // the next. The _data functions run before it, and therefore must not fix paths that are set
    // here.
    void init()
    {
        m_target = m_env.root + QStringLiteral("/elsewhere/target.txt");
        QDir().mkpath(QFileInfo(m_target).path());
        QFile t(m_target);
        QVERIFY(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
        t.write(TargetText);
        t.close();
        // Set explicitly because the umask decides the mode of a newly created file. The result is
        // 0644, which differs from the 0600 expected of the programs' own files, so a mode change
        // that went through the link would be seen.
        QVERIFY(QFile::setPermissions(m_target, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        ZKQuickReplyFile::setFilePathForTesting(m_env.root + QStringLiteral("/app/quickreply.txt"));
    }

    void plantedLinkIsReplacedNeverFollowed_data()
    {
        // A row stores exactly the type it is given, so each lambda is wrapped in Path or Write; a
        // bare lambda would not match its column. Plain string literals are stored as QString by
        // QTest.
        QTest::addColumn<Path>("path");
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("written"); // a text the new file holds

        QTest::newRow("login record") << Path([] { return mm()->loginInfoDir() + "lastlogininfo.info"; })
                                      << Write([] { mm()->saveLoginInfo(Account, "pass-1", 2, 0); }) << QString();
        QTest::newRow("typing font (font.ini)")
            << Path([] { return mm()->settingsDir(Account) + "font.ini"; })
            << Write([] {
                   QFont f(QStringLiteral("Serif"), 13);
                   ZKTypingFont::write(mm()->settingsDir(Account) + "font.ini", f, QColor(Qt::red));
               })
            << "size=13";
        QTest::newRow("hot keys (hotkey.ini)")
            << Path([] { return ZKHotkeyFile(Account).filePath(); })
            << Write([] { ZKHotkeyFile(Account).setText(ZKHotkeyFile::HideAll, "Ctrl+Alt+H"); }) << "Ctrl+Alt+H";
        QTest::newRow("sounds (voice.ini)")
            << Path([] { return mm()->settingsDir(Account) + "voice.ini"; })
            << Write([] { ZKVoiceFile(Account).save(false, true); }) << "MsgVoice=false";
        QTest::newRow("open-near-game option") << Path([] { return mm()->settingsDir(Account) + "openneargame.ini"; })
                                               << Write([] { mm()->setOpenNearGame(Account, false); })
                                               << "OpenNearGame=false";
        QTest::newRow("last photo") << Path([] { return ZKLastPhotoFile::filePath(); })
                                    << Write([] { ZKLastPhotoFile::setPhoto(Account, "3_60.png"); }) << "3_60.png";
        QTest::newRow("open game windows") << Path([] { return kw::openGameFilePath(); })
                                           << Write([] {
                                                  // The group name expected in the file is the pid, so
                                                  // only 4242 is looked for and not the id 1001.
                                                  kw::Game g;
                                                  g.pid = 4242;
                                                  g.id = "1001";
                                                  kw::writeAlmanac(g);
                                              })
                                           << "[4242]";
        QTest::newRow("quick replies") << Path([] { return ZKQuickReplyFile::filePath(); })
                                       << Write([] { ZKQuickReplyFile::write({"稍等"}); }) << "稍等";
        // The lambdas capture nothing, which works because m_logPath is static. The line added is
        // 9 bytes against a bound of 1 << 20 = 1048576.
        QTest::newRow("connection log (test.txt)")
            << Path([] { return m_logPath(); })
            << Write([] { lv::appendToBoundedLog(m_logPath(), "error:13\n", 1 << 20); }) << "error:13";
    }
    void plantedLinkIsReplacedNeverFollowed()
    {
        QFETCH(Path, path);
        QFETCH(Write, write);
        QFETCH(QString, written);
        const QString file = path();
        plant(file);
        write();

        // The target comes first: a write that followed the link would show here as changed bytes,
        // or in the next check as a changed mode.
        QCOMPARE(contentOf(m_target), TargetText);
        QCOMPARE(modeOf(m_target), 0644);
        // Needed beside the isFile check, which follows links and would also be true for a link to
        // the target.
        QVERIFY2(!isLink(file), qPrintable(file));
        QVERIFY(QFileInfo(file).isFile());
        // Made by the program: private to the user.
        QCOMPARE(modeOf(file), 0600);
        // A row with an empty text makes no claim about the bytes; for the login record the next
        // test reads the values back instead.
        if (!written.isEmpty())
            QVERIFY2(QString::fromUtf8(contentOf(file)).contains(written), contentOf(file).constData());
        // Nothing left beside it.
        const QString leftOver = "." + QFileInfo(file).fileName() + ".*";
        // For font.ini the pattern is ".font.ini.*". Names that begin with a dot are listed only
        // with QDir::Hidden; without it the list would be empty whatever was left.
        QCOMPARE(QDir(QFileInfo(file).path()).entryList({leftOver}, QDir::Hidden | QDir::Files), QStringList());
    }

    // The record written in place of the link reads back.
    void loginRecordWrittenOverALinkReadsBack()
    {
        plant(mm()->loginInfoDir() + "lastlogininfo.info");
        // The password differs from the "pass-1" of the table above, so an older record cannot
        // pass for this one. Both states are 2, which is Qt::Checked, while the variables below
        // start at 0, so the load has to set them.
        mm()->saveLoginInfo(Account, "pass-2", 2, 2);
        QString user, password;
        int remember = 0, autoLogin = 0;
        QVERIFY(mm()->loadLoginInfo(user, password, remember, autoLogin));
        QCOMPARE(user, Account);
        QCOMPARE(password, QStringLiteral("pass-2"));
        QCOMPARE(remember, 2);
        QCOMPARE(autoLogin, 2);
        QCOMPARE(contentOf(m_target), TargetText);
    }

    // SQLite follows links: a link at the store or at one of its log files
    // is never opened. It goes aside as it is (still a link), the message is
    // stored in a store of the user's own, nothing reaches the target, and
    // the player is told once.
    void linkAtTheStoreIsSetAsideNeverFollowed_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("store") << "";
        QTest::newRow("write-ahead log") << "-wal";
        QTest::newRow("shared memory") << "-shm";
    }
    void linkAtTheStoreIsSetAsideNeverFollowed()
    {
        QFETCH(QString, suffix);
        // Each row gets an account of its own, for example "-wal" gives "linkedwal", so no row
        // meets a store made by another.
        const QString user = QStringLiteral("linked") + QString(suffix).remove('-');
        const QString file = storeFile(user) + suffix;
        plant(file);
        mm()->clear(true);
        // The link has to be in place before this load, since the notice taken next is expected to
        // report it.
        mm()->loadMessageSqlite(user);
        const ZKMessageManager::StoreNotice notice = mm()->takeStoreNotice();
        QCOMPARE(notice.trouble, ZKMessageStore::WrongKind);
        // The name set aside keeps its ending: a link at the "-wal" file becomes the store's path,
        // then ".damaged-", some further text and "-wal".
        QVERIFY2(notice.path.startsWith(storeFile(user) + ".damaged-") && notice.path.endsWith(suffix),
                 qPrintable(notice.path));
        QVERIFY(isLink(notice.path));
        // Still pointing at the same target shows that the link itself was moved, not a copy of
        // what it points at.
        QCOMPARE(QFileInfo(notice.path).symLinkTarget(), m_target);
        mm()->setMessageStazan(received(QStringLiteral("peer"), user, QStringLiteral("kept")), -1);
        mm()->clear(true);

        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select msgbody from message")), QStringLiteral("kept"));
        QCOMPARE(contentOf(m_target), TargetText);
        QCOMPARE(modeOf(m_target), 0644);
        // Holds both when a regular file has taken the name and when nothing is there, as isLink
        // is false for a missing path.
        QVERIFY(!isLink(file));
    }

    // A FIFO in place of a file the programs read would hold the GUI thread
    // until a writer came: it reads as no file.
    void fifoInPlaceOfAFileIsNotWaitedOn_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<std::function<bool()>>("readsAsMissing");
        QTest::newRow("login record") << Path([] { return mm()->loginInfoDir() + "lastlogininfo.info"; })
                                      << std::function<bool()>([] {
                                             QString u, p;
                                             int r = 0, a = 0;
                                             return !mm()->loadLoginInfo(u, p, r, a);
                                         });
        // Here true is the answer for a missing file: the option counts as on until a file says
        // otherwise.
        QTest::newRow("open-near-game option")
            << Path([] { return mm()->settingsDir(Account) + "openneargame.ini"; })
            << std::function<bool()>([] { return mm()->isOpenNearGame(Account); });
        QTest::newRow("hot keys") << Path([] { return ZKHotkeyFile(Account).filePath(); })
                                  << std::function<bool()>([] {
                                         // Asks for the stored text, which is null when nothing
                                         // was read; text() would give a default and hide the
                                         // difference.
                                         return ZKHotkeyFile(Account).storedText(ZKHotkeyFile::HideAll).isNull();
                                     });
    }
    void fifoInPlaceOfAFileIsNotWaitedOn()
    {
        QFETCH(Path, path);
        QFETCH(std::function<bool()>, readsAsMissing);
        const QString file = path();
        // mkfifo fails when the name is taken, and earlier tests leave regular files at these
        // paths.
        QFile::remove(file);
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        // Opening a FIFO for reading normally blocks until a writer opens it, so a reader that
        // waits would hang on this line instead of returning a wrong value.
        QVERIFY(readsAsMissing());
        // The next test opens some of these same paths for writing, which on a FIFO would wait for
        // a reader.
        QFile::remove(file);
    }

private Q_SLOTS:
    // The per-user files read at start, damaged or far too large: each is read
    // within its budget (a 50 MB file is never read whole), gives its
    // defaults, turns on nothing of its own (no automatic login), and stays
    // as it was; only a file cut short keeps what still reads.
    void damagedFilesReadAtStartGiveDefaults_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        // Four files times four kinds of damage make 16 rows. The names are also the keys the test
        // body branches on, so a new one needs a branch there; an unknown file name would be
        // treated as the login record.
        for (const char *file : {"hot keys", "typing font", "quick replies", "login record"}) {
            for (const char *damage : {"50 MB", "random bytes", "cut short", "empty"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(file, damage))) << file << damage;
        }
    }
    // Writes a good sample, damages it, takes a digest and a memory reading, then reads the file
    // through its own class and compares values, memory and bytes.
    void damagedFilesReadAtStartGiveDefaults()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QString path;
        QByteArray good;
        if (file == "hot keys") {
            path = ZKHotkeyFile(Account).filePath();
            good = "[General]\nExtractMsg=Ctrl+Alt+Z\nScreenShot=Ctrl+Alt+A\nHideAll=Ctrl+Alt+H\n";
        } else if (file == "typing font") {
            path = mm()->settingsDir(Account) + "font.ini";
            good = "[General]\nfamily=Serif\nsize=14\nbold=true\nitalic=true\ncolor=#ff0000\n";
        } else if (file == "quick replies") {
            path = ZKQuickReplyFile::filePath();
            good = "稍等一下\r\n马上就来，请不要走开\r\n";
        } else {
            path = mm()->loginInfoDir() + "lastlogininfo.info";
            // The manager writes the sample itself, so the record's format is not repeated here.
            // Both states are 2 (Qt::Checked), so an automatic login surviving the damage would be
            // noticed.
            mm()->saveLoginInfo(QStringLiteral("someone"), QStringLiteral("pw"), 2, 2);
            good = contentOf(path);
        }
        QDir().mkpath(QFileInfo(path).path());
        {
            // The inner scope closes the file, and so flushes it, before the digest is taken.
            // "empty" has no branch below: Truncate has already left 0 bytes.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (damage == "50 MB") {
                f.write(good);
                // Growing the file pads it with zeros after a valid beginning. The defaults are
                // still expected, so a reader that took just the first part would fail.
                QVERIFY(f.resize(50 * 1024 * 1024));
            } else if (damage == "random bytes") {
                QByteArray noise(4096, Qt::Uninitialized);
                // The fixed seed gives the same noise on every run. fillRange counts 32-bit
                // values, hence 4096 / 4 = 1024.
                QRandomGenerator(45).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
                f.write(noise);
            } else if (damage == "cut short") {
                // The samples are built around this cut. Hot keys keep 36 of 73 bytes, ending in
                // "Scre" after a whole ExtractMsg line; the font keeps 33 of 67, ending in "bo"
                // after size=14; quick replies keep 23 of 46, which is 14 for the first line and
                // three 3-byte characters of the second.
                f.write(good.left(good.size() / 2));
            }
        }
        // Hashes from the device piece by piece, so the 50 MB file is not loaded whole by the test
        // itself. An unreadable file gives an empty result, which differs from any real digest.
        auto digest = [&path] {
            QFile f(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result() : QByteArray();
        };
        const QByteArray before = digest();
        // Read after the digest, so what hashing needed is already part of the starting peak.
        const qint64 peakBefore = peakMemoryKiB();

        const QFont base(QStringLiteral("Sans"), 10);
        bool unchanged = true; // the file must stay as it was
        if (file == "hot keys") {
            ZKHotkeyFile hotkeys(Account);
            QStringList texts;
            for (int f = 0; f < ZKHotkeyFile::FunctionCount; ++f)
                texts << hotkeys.text(ZKHotkeyFile::Function(f));
            // Called only after the texts were collected; otherwise they could come from defaults
            // just written to the file instead of from the damaged content.
            const bool wrote = hotkeys.restoreDefaults(); // as the friends window does at its start
            if (damage == "cut short") {
                // What reads is kept; the missing keys get their defaults.
                QCOMPARE(texts.value(0), QStringLiteral("Ctrl+Alt+Z"));
                // The HideAll line lies wholly behind the cut.
                QCOMPARE(texts.value(2), ZKHotkeyFile::defaultText(ZKHotkeyFile::HideAll));
                QVERIFY(contentOf(path).contains("ExtractMsg=Ctrl+Alt+Z"));
                unchanged = false;
            } else {
                QCOMPARE(texts, QStringList({ZKHotkeyFile::defaultText(ZKHotkeyFile::ExtractMsg),
                                             ZKHotkeyFile::defaultText(ZKHotkeyFile::ScreenShot),
                                             ZKHotkeyFile::defaultText(ZKHotkeyFile::HideAll)}));
                // An empty file is a new one: the defaults are written into it.
                unchanged = damage != "empty";
                // Only the empty file may be written to: true is expected for it, false for the 50
                // MB and random ones.
                QCOMPARE(wrote, !unchanged);
            }
        } else if (file == "typing font") {
            const ZKTypingFont typing = ZKTypingFont::read(path, base);
            // Family and size come before the cut, the color line after it, so the font is partly
            // kept while no color counts as chosen.
            if (damage == "cut short") {
                QCOMPARE(typing.font.family(), QStringLiteral("Serif"));
                QVERIFY(!typing.colorChosen);
            } else {
                QCOMPARE(typing.font, base);
                QVERIFY(!typing.colorChosen);
            }
        } else if (file == "quick replies") {
            const QStringList replies = ZKQuickReplyFile::read();
            // The second reply is the part of its line that was left; a last line without a line
            // end still counts.
            const QStringList kept{QStringLiteral("稍等一下"), QStringLiteral("马上就")};
            QCOMPARE(replies, damage == "cut short" ? kept : QStringList());
        } else {
            // Start values that no good record holds, so it shows whether the load wrote to them.
            QString user = QStringLiteral("untouched");
            QString password = QStringLiteral("untouched");
            int remember = -1;
            int automatic = -1;
            const bool loaded = mm()->loadLoginInfo(user, password, remember, automatic);
            if (damage == "50 MB") {
                // The oversized record is refused outright and the arguments stay as they were;
                // the other three kinds load, but with nothing that logs in.
                QVERIFY(!loaded);
                QCOMPARE(user, QStringLiteral("untouched"));
            } else {
                QVERIFY(loaded);
                // The saved "pw" must not come back, not even from the record cut in half.
                QVERIFY(password.isEmpty() || password == QStringLiteral("untouched"));
                QVERIFY2(automatic != Qt::Checked, "a damaged record logs in on its own");
                // Also proves that remember was set, since its start value -1 is neither of the
                // two.
                QVERIFY(remember == Qt::Unchecked || remember == Qt::Checked);
            }
        }
        const qint64 grewKiB = peakMemoryKiB() - peakBefore;
        // The limit is 16384 KiB, while holding the whole 50 MB file would take 51200 KiB.
        QVERIFY2(grewKiB < 16 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(grewKiB)));
        // Skipped for the hot key files cut short or empty, which restoreDefaults() fills in.
        if (unchanged)
            QCOMPARE(digest(), before);
        // The path is shared by the rows for the same file, so each one starts without the last
        // one's leftovers.
        QFile::remove(path);
    }

private:
    // Reads the environment at each call, so the row's path and its write both follow the current
    // XDG_DATA_HOME.
    static QString m_logPath() { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/test.txt"; }
};

// The class is defined in a .cpp file, so its moc output has to be included below for Q_OBJECT and
// the test slots to link.
QTEST_GUILESS_MAIN(TestPerUserFiles)
#include "tst_peruserfiles.moc"
