// Every windowed program speaks Chinese: each real program is started with a
// probe loaded into it (tests/support/buttonprobe) that reports, when a window
// of the program shows, what a box of standard buttons reads there, and the
// buttons of a message box the program itself shows.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "lvuserhome.h"
#include "updatesite.h"

namespace {

const int WaitMs = 30000;
const QString Standard = QStringLiteral("standard: 确定|取消|是|否");

QString binDir()
{
    return qEnvironmentVariable("LORVANET_BIN_DIR");
}

// One program of ours with the probe in it, in a user's folders of its own.
class ProbedRun
{
public:
    ProbedRun(const LvUserHome &home, const QString &program, const QStringList &arguments,
              const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment env = home.env(QString());
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(LORVANET_BINARY_DIR "/testplugins"));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("lvbuttonprobe"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(home.filePath(QString()));
        m_process.start(program, arguments);
        m_process.waitForStarted(WaitMs);
    }
    ~ProbedRun()
    {
        // A program in a modal box may not end on a termination request.
        m_process.kill();
        m_process.waitForFinished(WaitMs);
    }

    // The probe's lines so far, without their "probe: " prefix.
    QStringList lines()
    {
        m_err += m_process.readAllStandardError();
        QStringList out;
        for (const QByteArray &l : m_err.split('\n')) {
            if (l.startsWith("probe: "))
                out << QString::fromUtf8(l.mid(7));
        }
        return out;
    }

    // Waits until the probe has reported a window with `title` and `count`
    // lines in all from it on; those lines (the whole error output when they
    // do not come).
    QStringList linesFromWindow(const QString &title, int count)
    {
        const QString start = QStringLiteral("window: ") + title;
        QDeadlineTimer deadline(WaitMs);
        while (!deadline.hasExpired()) {
            const QStringList all = lines();
            const qsizetype at = all.indexOf(start);
            if (at >= 0 && all.size() - at >= count)
                return all.mid(at, count);
            if (m_process.state() == QProcess::NotRunning)
                break;
            m_process.waitForReadyRead(200);
        }
        return QStringList{QStringLiteral("no such window; exit %1 %2; output: ")
                               .arg(m_process.exitCode())
                               .arg(m_process.errorString())
                           + QString::fromUtf8(m_err)};
    }

private:
    QProcess m_process;
    QByteArray m_err;
};

} // namespace

class TestChineseTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(QStringLiteral(LORVANET_BINARY_DIR "/testplugins/generic/liblvbuttonprobe.so")));
    }

    // The client's login window, its first window.
    void clientLoginWindow()
    {
        LvUserHome home;
        // A copy without the updater beside it: the client starts nothing else.
        const QString client = home.filePath(QStringLiteral("app/lorvanet"));
        QDir().mkpath(home.filePath(QStringLiteral("app")));
        QVERIFY(QFile::copy(binDir() + QStringLiteral("/lorvanet"), client));
        ProbedRun run(home, client, {});
        const QStringList shown = run.linesFromWindow(QStringLiteral("Lorvanet游戏中心"), 2);
        QCOMPARE(shown.value(1), Standard);
    }

    // Qt's file dialog inside the client (the picture picker of the chat
    // window is one) names folders and dates in Chinese, whatever the user's
    // locale: a folder and a file of a known time, read from the dialog's
    // columns.
    void clientFileDialogColumns_data()
    {
        QTest::addColumn<QString>("userLocale");
        QTest::newRow("C locale") << "C.UTF-8";
        QTest::newRow("no locale set") << "";
    }
    void clientFileDialogColumns()
    {
        QFETCH(QString, userLocale);
        LvUserHome home;
        const QString client = home.filePath(QStringLiteral("app/lorvanet"));
        QDir().mkpath(home.filePath(QStringLiteral("app")));
        QVERIFY(QFile::copy(binDir() + QStringLiteral("/lorvanet"), client));
        const QString folder = home.filePath(QStringLiteral("pictures"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/album")));
        QFile picture(folder + QStringLiteral("/a.png"));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write(QByteArray(300, 'x'));
        QVERIFY(picture.flush());
        const QDateTime when(QDate(2024, 3, 5), QTime(14, 7));
        QVERIFY(picture.setFileTime(when, QFileDevice::FileModificationTime));
        picture.close();

        QProcessEnvironment extra;
        extra.insert(QStringLiteral("LVPROBE_FILE_FOLDER"), folder);
        QDir().mkpath(QStringLiteral(LORVANET_BINARY_DIR "/shots"));
        extra.insert(QStringLiteral("LVPROBE_SHOT"), QStringLiteral(LORVANET_BINARY_DIR "/shots/client-file-dialog.png"));
        extra.insert(QStringLiteral("LANG"), userLocale);
        extra.insert(QStringLiteral("LC_ALL"), userLocale);
        ProbedRun run(home, client, {}, extra);
        QStringList entries;
        QDeadlineTimer deadline(WaitMs);
        while (!deadline.hasExpired() && !run.lines().contains(QStringLiteral("file dialog: done")))
            QTest::qWait(100);
        for (const QString &line : run.lines()) {
            if (line.startsWith(QStringLiteral("file entry: ")))
                entries << line.mid(12);
        }
        QVERIFY2(entries.size() == 2, qPrintable(run.lines().join(QLatin1Char('\n'))));
        const QStringList album = entries.filter(QRegularExpression(QStringLiteral("^album\\|"))).value(0).split('|');
        const QStringList file = entries.filter(QRegularExpression(QStringLiteral("^a\\.png\\|"))).value(0).split('|');
        QCOMPARE(album.value(2), QStringLiteral("文件夹"));
        QCOMPARE(file.value(1), QStringLiteral("300 字节"));
        const QString chineseDate = QLocale(QLocale::Chinese, QLocale::China).toString(when, QLocale::ShortFormat);
        QCOMPARE(file.value(3), chineseDate);
        QVERIFY(chineseDate != QLocale::c().toString(when, QLocale::ShortFormat));
    }

    // The game window started by hand, without its command line: its warning
    // box is its first window.
    void gameWindowWarningBox()
    {
        LvUserHome home;
        ProbedRun run(home, binDir() + QStringLiteral("/lorvanetgame"), {});
        const QStringList shown = run.linesFromWindow(QStringLiteral("警告"), 3);
        QCOMPARE(shown.value(1), Standard);
        QCOMPARE(shown.value(2), QStringLiteral("box buttons: 确定"));
    }

    // The installer's window.
    void installerWindow()
    {
        LvUserHome home;
        const QString installer = home.filePath(QStringLiteral("app/installer"));
        QDir().mkpath(home.filePath(QStringLiteral("app")));
        QVERIFY(QFile::copy(binDir() + QStringLiteral("/installer"), installer));
        ProbedRun run(home, installer, {});
        const QStringList shown = run.linesFromWindow(QStringLiteral("Lorvanet游戏中心安装"), 2);
        QCOMPARE(shown.value(1), Standard);
    }

    // The updater's question when a newer version is offered.
    void updaterQuestion()
    {
        UpdateSite site;
        QVERIFY(site.start());
        LvUserHome home;
        QDir().mkpath(home.filePath(QStringLiteral("app")));
        const QString update = home.filePath(QStringLiteral("app/update"));
        QVERIFY(QFile::copy(binDir() + QStringLiteral("/update"), update));
        // An installed client of an older version beside it.
        QFile client(home.filePath(QStringLiteral("app/lorvanet")));
        QVERIFY(client.open(QIODevice::WriteOnly));
        client.write("#!/bin/sh\n");
        client.close();
        QFile version(home.filePath(QStringLiteral("app/lorvanet.version")));
        QVERIFY(version.open(QIODevice::WriteOnly));
        version.write("[StringFileInfo]\nFileVersion=1.104.1\n");
        version.close();
        QVERIFY(site.writePlatformIni(home.ini(), site.publicKeyFile()));
        const QString address = site.publishPackage(QStringLiteral("probe.run"), "#!/bin/sh\n", QStringLiteral("1.104.2"));
        site.publishUpdateIni(QStringLiteral("1.104.2"), QStringLiteral("0"), address);

        ProbedRun run(home, update, {});
        const QStringList shown = run.linesFromWindow(QStringLiteral("自动更新"), 3);
        QVERIFY2(shown.size() == 3, qPrintable(shown.join(QLatin1Char('\n'))));
        QCOMPARE(shown.value(1), Standard);
        QCOMPARE(shown.value(2), QStringLiteral("box buttons: 是|否"));
    }
};

QTEST_GUILESS_MAIN(TestChineseTranslations)
#include "tst_chinesetranslations.moc"
