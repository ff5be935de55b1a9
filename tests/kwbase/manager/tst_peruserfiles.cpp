#include <functional>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFont>
#include <QtTest>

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

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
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
    QString m_target;

    void plant(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        QVERIFY(QFile::link(m_target, path));
    }

private Q_SLOTS:
    void init()
    {
        m_target = m_env.root + QStringLiteral("/elsewhere/target.txt");
        QDir().mkpath(QFileInfo(m_target).path());
        QFile t(m_target);
        QVERIFY(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
        t.write(TargetText);
        t.close();
        QVERIFY(QFile::setPermissions(m_target, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        ZKQuickReplyFile::setFilePathForTesting(m_env.root + QStringLiteral("/app/quickreply.txt"));
    }

    void plantedLinkIsReplacedNeverFollowed_data()
    {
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
                                                  kw::Game g;
                                                  g.pid = 4242;
                                                  g.id = "1001";
                                                  kw::writeAlmanac(g);
                                              })
                                           << "[4242]";
        QTest::newRow("quick replies") << Path([] { return ZKQuickReplyFile::filePath(); })
                                       << Write([] { ZKQuickReplyFile::write({"稍等"}); }) << "稍等";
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

        QCOMPARE(contentOf(m_target), TargetText);
        QCOMPARE(modeOf(m_target), 0644);
        QVERIFY2(!isLink(file), qPrintable(file));
        QVERIFY(QFileInfo(file).isFile());
        // Made by the program: private to the user.
        QCOMPARE(modeOf(file), 0600);
        if (!written.isEmpty())
            QVERIFY2(QString::fromUtf8(contentOf(file)).contains(written), contentOf(file).constData());
        // Nothing left beside it.
        const QString leftOver = "." + QFileInfo(file).fileName() + ".*";
        QCOMPARE(QDir(QFileInfo(file).path()).entryList({leftOver}, QDir::Hidden | QDir::Files), QStringList());
    }

    // The record written in place of the link reads back.
    void loginRecordWrittenOverALinkReadsBack()
    {
        plant(mm()->loginInfoDir() + "lastlogininfo.info");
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
    // refuses the store, and nothing reaches the target.
    void linkAtTheStoreRefusesIt_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("store") << "";
        QTest::newRow("write-ahead log") << "-wal";
        QTest::newRow("shared memory") << "-shm";
    }
    void linkAtTheStoreRefusesIt()
    {
        QFETCH(QString, suffix);
        const QString user = QStringLiteral("linked") + QString(suffix).remove('-');
        const QString file = storeFile(user) + suffix;
        plant(file);
        mm()->clear(true);
        mm()->loadMessageSqlite(user);
        mm()->setMessageStazan(received(QStringLiteral("peer"), user, QStringLiteral("kept nowhere")), -1);

        // The same steps for an account without a link store the message: the
        // writes of this sequence have happened by now.
        const QString control = QStringLiteral("control") + QString(suffix).remove('-');
        mm()->clear(true);
        mm()->loadMessageSqlite(control);
        mm()->setMessageStazan(received(QStringLiteral("peer"), control, QStringLiteral("kept")), -1);
        mm()->clear(true);
        QCOMPARE(sqlite(storeFile(control), QStringLiteral("select msgbody from message")), QStringLiteral("kept"));

        QCOMPARE(contentOf(m_target), TargetText);
        QCOMPARE(modeOf(m_target), 0644);
        QVERIFY(isLink(file));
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
        QTest::newRow("open-near-game option")
            << Path([] { return mm()->settingsDir(Account) + "openneargame.ini"; })
            << std::function<bool()>([] { return mm()->isOpenNearGame(Account); });
        QTest::newRow("hot keys") << Path([] { return ZKHotkeyFile(Account).filePath(); })
                                  << std::function<bool()>([] {
                                         return ZKHotkeyFile(Account).storedText(ZKHotkeyFile::HideAll).isNull();
                                     });
    }
    void fifoInPlaceOfAFileIsNotWaitedOn()
    {
        QFETCH(Path, path);
        QFETCH(std::function<bool()>, readsAsMissing);
        const QString file = path();
        QFile::remove(file);
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        QVERIFY(readsAsMissing());
        QFile::remove(file);
    }

private:
    static QString m_logPath() { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/test.txt"; }
};

QTEST_GUILESS_MAIN(TestPerUserFiles)
#include "tst_peruserfiles.moc"
