/*
 * Drives a real installer window through mouse clicks on its named child widgets and through
 * messages sent over a local socket. Each case gets a fresh program folder, window and server from
 * init(); the server hands every request to the window's WndProc(), and send() plays the engine's
 * side from another thread while this one keeps processing events. Cases then compare the answers,
 * the window's geometry and visible panels, and the parameter file it writes. Message boxes and
 * the folder dialog are replaced by callbacks, so no case waits for a person.
 */
#include <future>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include "iniprofile.h"
#include "installerlink.h"
#include "installerserver.h"
#include "lvtestenv.h"
#include "quietplatform.h"
#include "tformzkinstaller.h"
#include "timagebutton.h"
#include "timgcheckbox.h"
#include "tpanel.h"
#include "widgetshot.h"

using namespace lvinstaller;
using Steps = QList<QPair<qint64, qint64>>;

// The installer window driven as the setup engine drives it: a stub engine
// sends the five messages over the real socket from a thread of its own.
class TestTFormZKInstaller : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    QString m_folder; // the program folder: parameter file and licence
    std::unique_ptr<TFormZKInstaller> m_window;
    // Its handler uses m_window, so it must go before the window does. cleanup() keeps that order,
    // and so does the reverse destruction of the members.
    std::unique_ptr<InstallerServer> m_server;
    // Each entry is "caption|text". init() empties the list, so a case can compare it whole and
    // thereby notice an extra message.
    QStringList m_messages;

    template <typename T = QWidget>
    T *child(const char *name) const
    {
        // A missing name, or one of another type, ends the whole test program through qFatal(), so
        // callers may use the result without checking for null.
        T *c = m_window->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no child %s", name);
        return c;
    }

    // One message from the stub engine; its answer, or nothing when the
    // connection is gone.
    std::optional<qint64> send(quint32 message, qint64 w = 0, qint64 l = 0) const
    {
        // The client blocks until it has its answer, and that answer comes from the event loop of
        // this thread, so it has to wait elsewhere. The server name is copied into the lambda
        // here, before the new thread starts, so that thread never touches m_server.
        auto answer = std::async(std::launch::async, [message, w, l, p = m_server->fullServerName()] {
            InstallerLink link;
            return link.connectTo(p, 5000) ? link.send(message, w, l) : std::nullopt;
        });
        // wait_for(0) only polls. Blocking on the future instead would stop the event loop that
        // serves the request, and neither side could go on.
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return answer.get();
    }

    void click(const char *name) { QTest::mouseClick(child(name), Qt::LeftButton, {}, QPoint(5, 5)); }
    int barWidth() const { return child("ImageProgress")->width(); }
    QString parameter(const QString &key) const
    {
        // The default tells a key that was never written from one written as "0".
        return IniProfile::readString(m_window->parameterFilePath(), QStringLiteral("setup"), key, QStringLiteral("<none>"));
    }

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_folder + QLatin1Char('/') + name);
        // A failure here returns only from this helper. The file is closed when the function ends,
        // so its contents are complete before the window reads them.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private Q_SLOTS:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        // The cases close the window and go on sending messages to it, so closing the last window
        // must not ask the application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        // Installed once for all cases; messages are collected here for comparison instead of
        // being shown.
        TFormZKInstaller::setMessageShowerForTesting([this](const QString &caption, const QString &text) {
            m_messages << caption + QLatin1Char('|') + text;
        });
    }

    void init()
    {
        m_folder = m_env.root + QStringLiteral("/package");
        // The folder is rebuilt for each case because some delete the licence, delete the
        // parameter file or put a folder in its place.
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        // The [engine] section belongs to the other side. It is here so that a case can check that
        // saving the user's choice leaves it alone.
        writeFile(QStringLiteral("zkinstallparameters.ini"), "[setup]\nInstallDir=" + m_env.root.toUtf8() + "/target\n[engine]\nstep=1\n");
        writeFile(QStringLiteral("license.rtf"), "{\\rtf1\\ansi\\ansicpg936 \\'d3\\'c3\\'bb\\'a7\\'d0\\'ad\\'d2\\'e9\\par first}");
        m_messages.clear();
        m_window = std::make_unique<TFormZKInstaller>(nullptr, m_folder);
        // The handler looks up m_window at each request, so the window has to exist before the
        // server starts to listen.
        m_server = std::make_unique<InstallerServer>([this](const Request &r) { return m_window->WndProc(r); });
        QVERIFY(m_server->listen(socketPath()));
        m_window->show();
    }

    void cleanup()
    {
        // The server goes first, since a request arriving after the window is gone would call into
        // a null pointer.
        m_server.reset();
        m_window.reset();
        // A case may install a chooser that captures its local variables by reference; left in
        // place, it would refer to variables that no longer exist.
        TFormZKInstaller::setFolderChooserForTesting({});
    }

    void startsOnTheShortFirstPage()
    {
        QCOMPARE(m_window->size(), QSize(520, 312));
        // The folder box already holds the proposal from the parameter file, although it stays
        // hidden until the window is expanded.
        QCOMPARE(child<QLineEdit>("Edit1")->text(), m_env.root + QStringLiteral("/target"));
        QVERIFY(child("PanelInit")->isVisible());
        QVERIFY(!child("Edit1")->isVisible());
        QVERIFY(!child("PanelProgress")->isVisible());
        QVERIFY(child<TImgCheckBox>("CheckLicence")->checked());
        QVERIFY(child("Install")->isEnabled());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Lorvanet游戏中心安装"));
        lvtest::saveWidgetShot(m_window.get(), QStringLiteral("installer-first"));
    }

    void missingProposalShowsPlaceholder()
    {
        QFile::remove(m_window->parameterFilePath());
        // A second window is needed: m_window filled its folder box in init(), before the file was
        // removed.
        TFormZKInstaller window(nullptr, m_folder);
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), QStringLiteral("ddd"));
    }

    void queryAnswersBeforeAndAfterTheChoice()
    {
        // The answer to a query is the window's state: -1 while nothing has been chosen, 1 once a
        // choice is saved, 0 after the window has been closed.
        QCOMPARE(send(WM_INSTALLER_QUERY), std::optional<qint64>(-1));
        const QString target = m_env.root + QStringLiteral("/new/deep/folder");
        child<QLineEdit>("Edit1")->setText(target);
        click("Install");
        // Confirming creates the folder together with its missing parents.
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(parameter(QStringLiteral("InstallDir")), target);
        QCOMPARE(parameter(QStringLiteral("SetAutoRun")), QStringLiteral("0"));
        // Saving changes only the keys of the setup section; the engine's own entry in the same
        // file survives.
        QCOMPARE(IniProfile::readString(m_window->parameterFilePath(), QStringLiteral("engine"), QStringLiteral("step")),
                 QStringLiteral("1"));
        QCOMPARE(send(WM_INSTALLER_QUERY), std::optional<qint64>(1));

        // A second confirmation writes again, now with the start-at-login box.
        click("Customize");
        click("CheckStartupRun");
        click("Install");
        QCOMPARE(parameter(QStringLiteral("SetAutoRun")), QStringLiteral("1"));
        QVERIFY(m_messages.isEmpty());

        // While the window is open the close message is answered with -1 and does not close it,
        // even though a choice is already saved. Once the user has closed it, the answer is 0.
        QCOMPARE(send(WM_INSTALLER_CLOSE), std::optional<qint64>(-1));
        QVERIFY(m_window->isVisible());
        click("ButtonClose");
        QVERIFY(!m_window->isVisible());
        QCOMPARE(send(WM_INSTALLER_QUERY), std::optional<qint64>(0));
        QCOMPARE(send(WM_INSTALLER_CLOSE), std::optional<qint64>(0));
    }

    void agreementEnablesInstall()
    {
        // The box starts out checked, so this first click clears it.
        click("CheckLicence");
        QVERIFY(!child("Install")->isEnabled());
        // Copies of a pixmap share their cache key, so equal keys show that the button displays
        // its disabled picture, with no need to compare pixels.
        QCOMPARE(child<TImageButton>("Install")->currentPicture().cacheKey(),
                 child<TImageButton>("Install")->imgDisable().cacheKey());
        // Clicking the disabled button must save nothing, which the unchanged answer -1 confirms.
        click("Install");
        QCOMPARE(send(WM_INSTALLER_QUERY), std::optional<qint64>(-1));
        // "同意并安装" confirms whatever the box says.
        QTest::mouseClick(child("ViewLicence"), Qt::LeftButton, {}, QPoint(3, 3));
        click("AcceptLicence");
        QCOMPARE(send(WM_INSTALLER_QUERY), std::optional<qint64>(1));
        // AcceptLicence did not tick the box, so this click turns it on and enables the button
        // again.
        click("CheckLicence");
        QVERIFY(child("Install")->isEnabled());
    }

    void refusedFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty") << QString();
        QTest::newRow("relative") << QStringLiteral("games/lorvanet");
        // The test root is filled in later through %1. The licence is a regular file, so no folder
        // can be created below it.
        QTest::newRow("below a file") << QStringLiteral("%1/package/license.rtf/sub");
    }

    void refusedFolders()
    {
        QFETCH(QString, folder);
        // arg() is called only on the row with a placeholder, because it prints a warning for text
        // that has none.
        child<QLineEdit>("Edit1")->setText(folder.contains(QLatin1String("%1")) ? folder.arg(m_env.root) : folder);
        click("Install");
        QCOMPARE(m_messages, QStringList{QStringLiteral("目录无效|请重新指定目录")});
        QCOMPARE(parameter(QStringLiteral("SetAutoRun")), QStringLiteral("<none>"));
        QVERIFY(!m_window->saved());
    }

    void unwritableParameterFile()
    {
        // A folder where the file should be: it cannot be written.
        QFile::remove(m_window->parameterFilePath());
        // The blocking folder is cleared by the next init(), which removes the program folder with
        // everything in it.
        QVERIFY(QDir().mkpath(m_window->parameterFilePath()));
        click("Install");
        // The install folder itself is valid here, so the message has to be about the file and
        // carries the window's title as its caption, not the one for a bad folder.
        QCOMPARE(m_messages, QStringList{QStringLiteral("Lorvanet游戏中心安装|Unable to write to %1").arg(m_window->parameterFilePath())});
        QVERIFY(!m_window->saved());
        QCOMPARE(send(WM_INSTALLER_QUERY), std::optional<qint64>(-1));
        QVERIFY(child("PanelInit")->isVisible());
    }

    void customiseSwitchesTheHeight()
    {
        click("Customize");
        QCOMPARE(m_window->size(), QSize(520, 412));
        QVERIFY(child("Edit1")->isVisible());
        QVERIFY(child("ViewDir")->isVisible());
        QVERIFY(child("CheckStartupRun")->isVisible());
        QVERIFY(child("ImageBGBig")->isVisible());
        // The licence row moves down with the expansion, from 160 to 265, to make room for the
        // folder controls.
        QCOMPARE(child("CheckLicence")->y(), 265);
        QCOMPARE(child("ViewLicence")->y(), 264);
        // The window has a shape mask that must grow with it: row 411 is the last of 412.
        QVERIFY(m_window->mask().contains(QPoint(260, 411)));
        lvtest::saveWidgetShot(m_window.get(), QStringLiteral("installer-expanded"));

        click("Customize");
        QCOMPARE(m_window->size(), QSize(520, 312));
        QVERIFY(!child("Edit1")->isVisible());
        QCOMPARE(child("CheckLicence")->y(), 160);
        // Row 400 lies below the folded height of 312, so a mask left over from the expanded
        // window would still contain it.
        QVERIFY(!m_window->mask().contains(QPoint(260, 400)));
        QVERIFY(m_window->folded());
    }

    void licencePageLoadsTheFileEachTime()
    {
        QTest::mouseClick(child("ViewLicence"), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(m_window->size(), QSize(520, 412));
        QVERIFY(child("PanelLicence")->isVisible());
        QCOMPARE(child("PanelLicence")->pos(), QPoint(0, 40));
        QVERIFY(!child("PanelInit")->isVisible());
        // The bytes written in init() are in code page 936, so this also checks that the loader
        // decodes them, and that \par becomes a line break.
        QCOMPARE(child<QTextEdit>("RichEdit1")->toPlainText(), QStringLiteral("用户协议\nfirst"));
        lvtest::saveWidgetShot(m_window.get(), QStringLiteral("installer-licence"));

        // From here the customise button always expands.
        click("ImageButton1");
        QVERIFY(child("PanelInit")->isVisible());
        // The licence page was opened from the folded window, yet going back leads to the expanded
        // one, with the folder box visible.
        QVERIFY(child("Edit1")->isVisible());
        QVERIFY(!m_window->folded());

        // Replacing the file between two visits proves that the text is read at each visit and not
        // kept from the first.
        writeFile(QStringLiteral("license.rtf"), "{\\rtf1 second}");
        QTest::mouseClick(child("ViewLicence"), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(child<QTextEdit>("RichEdit1")->toPlainText(), QStringLiteral("second"));
        // A missing file leaves what the view showed.
        click("ImageButton1");
        QFile::remove(m_window->licenceFilePath());
        QTest::mouseClick(child("ViewLicence"), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(child<QTextEdit>("RichEdit1")->toPlainText(), QStringLiteral("second"));
    }

    void folderDialogFillsTheFolderBox()
    {
        const QString existing = m_env.root + QStringLiteral("/existing");
        QDir().mkpath(existing);
        child<QLineEdit>("Edit1")->setText(existing);
        // The initial text would remain if the button never called the chooser, so the comparison
        // below also proves the call.
        QString startedAt = QStringLiteral("<not asked>");
        QString answer = m_env.root + QStringLiteral("/chosen");
        // Captures by reference, so the case can change the answer between clicks; cleanup()
        // removes the callback afterwards.
        TFormZKInstaller::setFolderChooserForTesting([&](QWidget *, const QString &start) {
            startedAt = start;
            return answer;
        });
        click("Customize");
        click("ViewDir");
        QCOMPARE(startedAt, existing);
        QCOMPARE(child<QLineEdit>("Edit1")->text(), answer);

        // A folder that does not exist yet opens at its nearest parent;
        // cancelling changes nothing.
        answer.clear();
        click("ViewDir");
        QCOMPARE(startedAt, m_env.root);
        QCOMPARE(child<QLineEdit>("Edit1")->text(), m_env.root + QStringLiteral("/chosen"));
    }

    // The prompt stands above the folder view, not in the title bar; the
    // dialog shows files beside the folders and offers a new folder.
    void folderDialogShowsThePromptAboveTheFolders()
    {
        // The caller owns the dialog. The unique_ptr deletes it at the end of the case, before
        // cleanup() destroys the window that is its parent.
        const std::unique_ptr<QFileDialog> dialog(TFormZKInstaller::makeFolderDialog(m_window.get(), m_env.root));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QString prompt = QStringLiteral("选择安装目录：");
        QVERIFY(!dialog->windowTitle().isEmpty());
        QVERIFY(!dialog->windowTitle().contains(prompt));
        QLabel *label = nullptr;
        for (QLabel *l : dialog->findChildren<QLabel *>()) {
            if (l->isVisible() && l->text() == prompt)
                label = l;
        }
        QVERIFY(label);
        // The dialog holds a list view and a tree view and shows one at a time. Counting the
        // visible ones makes sure that the position check below ran exactly once and was not
        // skipped for both.
        int views = 0;
        for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>(QStringLiteral("listView"))
                 + dialog->findChildren<QAbstractItemView *>(QStringLiteral("treeView"))) {
            if (!view->isVisible())
                continue;
            ++views;
            // Both points are converted to the dialog's coordinates, since label and view may have
            // different parents. The label's lower edge must not lie below the view's upper edge.
            QVERIFY(label->mapTo(dialog.get(), QPoint(0, label->height())).y()
                    <= view->mapTo(dialog.get(), QPoint(0, 0)).y());
        }
        QCOMPARE(views, 1);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(!dialog->testOption(QFileDialog::ShowDirsOnly));
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("newFolderButton"))->isVisible());
        QVERIFY(!lvtest::saveWidgetShot(dialog.get(), QStringLiteral("installer-folder-dialog")).isEmpty());
    }

    // Never the working folder (the unpacked package, which a user could pick).
    void folderDialogStart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        const QString root = m_env.root;
        // The folder and file are made directly under the root, outside the program folder that
        // init() deletes before each row.
        QDir().mkpath(root + QStringLiteral("/games"));
        QFile file(root + QStringLiteral("/a-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QTest::newRow("existing folder") << root + "/games" << root + "/games";
        QTest::newRow("missing folders below an existing one") << root + "/games/new/lorvanet" << root + "/games";
        QTest::newRow("trailing slash") << root + "/games/" << root + "/games";
        // "a-file" exists but is no folder, so the search has to pass over it and go one level
        // further up.
        QTest::newRow("a file's place") << root + "/a-file/lorvanet" << root;
        // Relative text has no place of its own on disk, so it leads to the home folder, as empty
        // text does.
        QTest::newRow("relative text") << "ddd" << QDir::homePath();
        QTest::newRow("empty") << QString() << QDir::homePath();
        QTest::newRow("nothing of it exists") << "/nonexistent-lorvanet-root/x" << "/";
    }

    void folderDialogStart()
    {
        QFETCH(QString, text);
        QFETCH(QString, start);
        QCOMPARE(TFormZKInstaller::dialogStartFolder(text), start);
    }

    void progressWidth_data()
    {
        // Each step is a pair of maximum and position, sent in this order as the two values of one
        // message. The alias also keeps the comma of the pair type out of the QFETCH macro.
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("width");
        // The full bar is 360 pixels wide, so the width is 360 * position / maximum: 360 * 50 /
        // 200 = 90.
        QTest::newRow("50 of 200") << Steps{{200, 50}} << 90;
        QTest::newRow("half") << Steps{{100, 50}} << 180;
        // A maximum of 0 is accepted and must give an empty bar rather than a division by zero.
        QTest::newRow("maximum 0 empties the bar") << Steps{{100, 50}, {0, 50}} << 0;
        // The -5 is ignored but the position that came with it counts: 360 * 80 / 100 = 288.
        QTest::newRow("negative maximum keeps the old one") << Steps{{100, 50}, {-5, 80}} << 288;
        // With the maximum at 40 the position 50 is cut to 40, which fills the bar.
        QTest::newRow("smaller maximum pulls the position") << Steps{{100, 50}, {40, 50}} << 360;
        QTest::newRow("maximum change alone redraws") << Steps{{100, 50}, {200, 50}} << 90;
        QTest::newRow("position past the maximum") << Steps{{100, 500}} << 360;
        QTest::newRow("negative position") << Steps{{100, -7}} << 0;
        // Half of the maximum gives 180, but 360 * 2^61 does not fit into a signed 64-bit integer,
        // so the width cannot come from a plain 64-bit multiplication.
        QTest::newRow("beyond 32 bits") << Steps{{qint64(1) << 62, qint64(1) << 61}} << 180;
        // One byte short of the end is 359.99 pixels, rounded down, so the bar looks full only
        // when the position reaches the maximum.
        QTest::newRow("byte counts of a large package") << Steps{{5000000000LL, 4999999999LL}} << 359;
    }

    void progressWidth()
    {
        QFETCH(Steps, steps);
        QFETCH(int, width);
        // Starts from the expanded window, so that the height check below shows that the progress
        // page folds it back to 312.
        click("Customize");
        QCOMPARE(send(WM_INSTALLER_SHOWPROGRESS), std::optional<qint64>(0));
        QCOMPARE(m_window->size(), QSize(520, 312));
        QVERIFY(child("PanelProgress")->isVisible());
        QVERIFY(!child("PanelInit")->isVisible());
        QVERIFY(child("ImageBGSmall")->isVisible());
        for (const auto &step : steps)
            QCOMPARE(send(WM_INSTALLER_PROGRESS, step.first, step.second), std::optional<qint64>(0));
        QCOMPARE(barWidth(), width);
    }

    void finishPageFillsTheBar()
    {
        send(WM_INSTALLER_SHOWPROGRESS);
        send(WM_INSTALLER_PROGRESS, 200, 120);
        lvtest::saveWidgetShot(m_window.get(), QStringLiteral("installer-progress"));
        QCOMPARE(send(WM_INSTALLER_SHOWFINISH), std::optional<qint64>(0));
        // The bar stood at 360 * 120 / 200 = 216 after the last progress message; the finish
        // message fills it without another one.
        QCOMPARE(barWidth(), 360);
        QVERIFY(!child("PanelProgress")->isVisible());
        QVERIFY(child("PanelFinish")->isVisible());
        QCOMPARE(child("PanelFinish")->pos(), QPoint(0, 109));
        lvtest::saveWidgetShot(m_window.get(), QStringLiteral("installer-finish"));
        // Starting the program from the last page also closes the window, so later queries get 0.
        click("RunApp");
        QVERIFY(m_window->closed());
        QCOMPARE(send(WM_INSTALLER_QUERY), std::optional<qint64>(0));
    }

    void finishWithoutProgressKeepsTheHeight()
    {
        click("Customize");
        // Without the progress message before it, the finish message neither folds the window nor
        // hides the first page; it only shows its own panel as well.
        send(WM_INSTALLER_SHOWFINISH);
        QCOMPARE(m_window->size(), QSize(520, 412));
        QVERIFY(child("PanelFinish")->isVisible());
        QVERIFY(child("PanelInit")->isVisible());
    }
};

// Real widgets are created and shown here, so this test needs a full QApplication and a display
// platform.
QTEST_MAIN(TestTFormZKInstaller)
#include "tst_tformzkinstaller.moc"
