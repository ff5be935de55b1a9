/*
 * Installs, updates or removes a program folder, with or without a window. An install ends the
 * programs running from the target, copies the payload, extends the manifest, then writes the
 * desktop entries, the installation record and the list of folders it made. Removal reads those
 * lists back and deletes what they name, or the whole folder if the installation made it.
 * m_madeFolders gathers new folders during a run and completeInstall stores them at its end, so a
 * folder noted later would be lost.
 */
#include "setupengine.h"

#include <algorithm>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

#include "iniprofile.h"
#include "installerlink.h"
#include "installermessages.h"
#include "lvatomicfile.h"
#include "lvautostart.h"
#include "lvpaths.h"
#include "menuentry.h"
#include "runningprograms.h"

Q_LOGGING_CATEGORY(lvSetup, "lorvanet.setup", QtInfoMsg)

namespace {

const QString SetupGroup = QStringLiteral("setup");
const QString ClientProgram = QStringLiteral("lorvanet");
const QString InstallWord = QStringLiteral("TuiGuangInstall");
const QString UninstallWord = QStringLiteral("TuiGuangUninstall");

// The lists of installed files and made folders: a few hundred lines.
constexpr qint64 MaxListFileBytes = 1024 * 1024;

// Any result but a complete read gives an empty list, which is also what a first installation
// sees. Blank lines are dropped, so the newline that writeLines puts at the end adds no entry.
QStringList readLines(const QString &path)
{
    QByteArray bytes;
    if (lv::readFile(path, MaxListFileBytes, &bytes) != lv::ReadResult::Read)
        return {};
    QStringList entries;
    for (const QByteArray &line : bytes.split('\n')) {
        const QString entry = QString::fromUtf8(line).trimmed();
        if (!entry.isEmpty())
            entries << entry;
    }
    return entries;
}

// Duplicates are dropped here, so callers simply append new entries to the old list: b, a and a
// again are stored as a, b.
bool writeLines(const QString &path, QStringList lines, QString *error)
{
    lines.removeDuplicates();
    lines.sort();
    return lv::writeFileAtomically(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), error);
}

QStringList readManifest(const QString &folder)
{
    return readLines(folder + QLatin1Char('/') + QLatin1String(SetupEngine::ManifestName));
}

// An entry names a file inside the installation, never above it.
bool isInside(const QString &relative)
{
    // Cleaning comes first so that steps upward inside the path show: "a/../../b" becomes "../b"
    // and is refused, while "a/../b" becomes "b" and passes.
    const QString clean = QDir::cleanPath(relative);
    return !clean.isEmpty() && !QDir::isAbsolutePath(clean) && clean != QLatin1String("..")
        && !clean.startsWith(QLatin1String("../"));
}

bool isEmptyFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // Hidden files, broken links and special files count as content too. A link to a folder is not
    // taken for a folder.
    return info.isDir() && !info.isSymLink()
        && QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// Removes `path` and everything below it, links as links (never what they
// point at). The paths that could not be removed.
QStringList removeTree(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        QStringList failed;
        const QFileInfoList entries =
            QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries)
            failed += removeTree(entry.filePath());
        // rmdir is tried only when everything below is gone. The result then names the paths that
        // really resisted and not each parent above them.
        if (failed.isEmpty() && !QDir().rmdir(path))
            failed << path;
        return failed;
    }
    // exists() follows links, so a link whose target is gone is recognised by isSymLink() alone. A
    // path that is not there counts as removed.
    if ((info.exists() || info.isSymLink()) && !QFile::remove(path))
        return {path};
    return {};
}

// The reporter's kept answer, as the file system shows it: a new answer is
// written beside and renamed over, so it is a new file.
struct StateStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 modifiedNs = 0;

    static StateStamp of(const QString &path)
    {
        struct stat st {};
        StateStamp s;
        // lstat describes the entry itself and not what a link points at. A failed call leaves the
        // stamp at "does not exist".
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return s;
        s.exists = true;
        s.device = st.st_dev;
        s.inode = st.st_ino;
        // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
        s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return s;
    }
    bool operator==(const StateStamp &o) const
    {
        // An inode number can be used again after a file is deleted, so the modification time is
        // compared as well.
        return exists == o.exists && device == o.device && inode == o.inode && modifiedNs == o.modifiedNs;
    }
};

// One run of `curtain` from the installation. The reporter says nothing of
// its outcome; what it leaves tells: an installation report that went out
// keeps a new answer, a removal report that went out deletes the answer.
class CurtainReport
{
public:
    // Members are initialised in the order they are declared, and the process starts only in the
    // body, so m_before shows the answer as it was before the reporter could touch it. The
    // deadline also begins here: time the caller spends before finish() is taken off the
    // reporter's time.
    CurtainReport(const QString &folder, const QString &word)
        : m_word(word)
        , m_deadline(SetupEngine::CurtainTimeoutMs)
        , m_before(StateStamp::of(statePath()))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(folder + QStringLiteral("/curtain"), {word});
    }

    // Waits for the reporter, at most until its time is up, and logs the outcome.
    bool finish()
    {
        // Both waits share the one deadline. waitForFinished takes -1 as no limit, so its value is
        // kept at 0 or above.
        if (!m_process.waitForStarted(int(m_deadline.remainingTime()))
            || !m_process.waitForFinished(int(std::max<qint64>(0, m_deadline.remainingTime())))) {
            m_process.kill();
            m_process.waitForFinished();
            qCWarning(lvSetup).noquote() << "not reported:" << m_word << "(the reporter did not end)";
            return false;
        }
        const StateStamp after = StateStamp::of(statePath());
        // An old answer that stays untouched equals m_before, so a repeated installation does not
        // count it as sent. A removal that found no answer to begin with cannot count as sent
        // either.
        const bool sent = m_word == InstallWord ? after.exists && !(after == m_before) : m_before.exists && !after.exists;
        if (sent)
            qCInfo(lvSetup).noquote() << "reported:" << m_word;
        else if (m_word == UninstallWord && !m_before.exists)
            qCWarning(lvSetup).noquote() << "not reported:" << m_word << "(no answer kept from the install report)";
        else
            qCWarning(lvSetup).noquote() << "not reported:" << m_word;
        return sent;
    }

private:
    static QString statePath() { return lv::zenkitFolder() + QStringLiteral("/tuiguang.ini"); }

    QString m_word;
    QDeadlineTimer m_deadline;
    StateStamp m_before;
    QProcess m_process;
};

bool startClient(const QString &target)
{
    // Detached, so the client goes on after the engine has ended. The installation folder is also
    // its working folder.
    const bool started = QProcess::startDetached(target + QLatin1Char('/') + ClientProgram, {}, target);
    if (started)
        qCInfo(lvSetup).noquote() << "client started:" << target;
    else
        qCWarning(lvSetup).noquote() << "client not started:" << target;
    return started;
}

bool clientWasRunning(const QList<RunningPrograms::Program> &programs, const QString &target)
{
    // The paths in `programs` come from the kernel with links resolved, so the client's path is
    // resolved as well. It is empty when the file does not exist, and then nothing matches.
    const QString client = QFileInfo(target + QLatin1Char('/') + ClientProgram).canonicalFilePath();
    return std::any_of(programs.begin(), programs.end(), [&client](const RunningPrograms::Program &p) {
        return !client.isEmpty() && p.path == client;
    });
}

// File times come from a coarse clock, which may lag the one read here.
constexpr qint64 FileTimeSlackNs = 1000000000;

// When `path` was made, in nanoseconds since 1970; none where the file
// system keeps no birth time.
std::optional<qint64> birthTime(const QString &path)
{
    struct statx stx {};
    // The call can succeed without a birth time: stx_mask tells whether the file system filled
    // that field in. A link is asked about itself, not about its target.
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) != 0
        || !(stx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return qint64(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
}

// Two names of one file or folder (links in either resolved).
bool samePlace(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // A path that does not exist has no canonical form, so then only the spelling is compared. An
    // empty `a`, as from an entry that is not there, therefore does not match a real path.
    return ca.isEmpty() ? QDir::cleanPath(a) == QDir::cleanPath(b) : ca == QFileInfo(b).canonicalFilePath();
}

// The folder and its parents up to the root that do not exist.
QStringList missingFolders(const QString &folder)
{
    QStringList missing;
    // The result runs from the deepest folder upwards: if only /home/u exists, /home/u/a/b gives
    // /home/u/a/b and then /home/u/a.
    for (QString f = QDir::cleanPath(folder); !f.isEmpty() && !QFileInfo::exists(f); f = QFileInfo(f).path()) {
        missing << f;
        // The root is its own parent; without this stop the loop could go round forever.
        if (f == QFileInfo(f).path())
            break;
    }
    return missing;
}

} // namespace

SetupEngine::SetupEngine(const QString &packageFolder)
    : m_packageFolder(packageFolder)
{
}

SetupEngine::Mode SetupEngine::modeFromArguments(const QStringList &arguments)
{
    // The first word that is recognised decides and others are skipped, so "/uninstall
    // /verysilent" removes.
    for (const QString &a : arguments) {
        if (a.compare(QLatin1String("/verysilent"), Qt::CaseInsensitive) == 0)
            return Mode::VerySilent;
        if (a.compare(QLatin1String("/uninstall"), Qt::CaseInsensitive) == 0)
            return Mode::Uninstall;
    }
    return Mode::Interactive;
}

QString SetupEngine::recordPath()
{
    // Kept outside the installation folder, so that a later run can find a folder the user chose.
    return lv::configHome() + QStringLiteral("/lorvanet/installation.ini");
}

QString SetupEngine::defaultFolder()
{
    return QDir::homePath() + QStringLiteral("/.local/opt/lorvanet");
}

QStringList SetupEngine::programMadeEntries()
{
    // Names relative to the installation folder. When that folder has to be kept, removal deletes
    // these besides the manifest's entries.
    return {QStringLiteral(".cache"), QStringLiteral("quickreply.txt"), QStringLiteral("test.txt"),
            QStringLiteral("lorvanet.dmp"), QStringLiteral("lorvanetgame.dmp")};
}

QString SetupEngine::packageVersion() const
{
    const QString version = IniProfile::readString(m_packageFolder + QStringLiteral("/files/lorvanet.version"),
                                                   QStringLiteral("StringFileInfo"), QStringLiteral("FileVersion"));
    // The version built into the engine serves when the payload's version file yields none.
    return version.isEmpty() ? QStringLiteral(LORVANET_VERSION) : version;
}

QString SetupEngine::recordedFolder()
{
    const QString folder = IniProfile::readString(recordPath(), SetupGroup, QStringLiteral("InstallDir"));
    // A relative path counts as no record, so callers fall back to the default folder.
    return QDir::isAbsolutePath(folder) ? folder : QString();
}

int SetupEngine::run(Mode mode)
{
    switch (mode) {
    case Mode::Interactive: return runInteractive();
    case Mode::VerySilent: return runVerySilent();
    case Mode::Uninstall: return runUninstall();
    }
    return Failed;
}

bool SetupEngine::makeFolder(const QString &folder)
{
    // Listed before mkpath, which makes all the parents at once: afterwards new folders could not
    // be told from old ones. If mkpath fails, nothing is noted.
    const QStringList missing = missingFolders(folder);
    if (!QDir().mkpath(folder))
        return false;
    m_madeFolders += missing;
    return true;
}

int SetupEngine::runInteractive()
{
    using namespace lvinstaller;
    const QString parameters = m_packageFolder + QStringLiteral("/zkinstallparameters.ini");
    const QString proposal = recordedFolder().isEmpty() ? defaultFolder() : recordedFolder();
    QString error;
    if (!IniProfile::writeString(parameters, SetupGroup, QStringLiteral("InstallDir"), proposal, &error)) {
        qCWarning(lvSetup).noquote() << "cannot propose the folder:" << error;
        return Failed;
    }
    // The window makes the folder the user confirms: what was born while it
    // was open is the installation's; where the file system keeps no birth
    // time, only what the engine knew was missing of the proposal.
    const QStringList missingBefore = missingFolders(proposal);
    // If the window opens at second 100, the limit is second 99, so a folder stamped 99.997 by the
    // slower clock still counts as new.
    const qint64 windowOpenedNs = QDateTime::currentMSecsSinceEpoch() * 1000000 - FileTimeSlackNs;

    QProcess installer;
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(m_packageFolder + QStringLiteral("/installer"), {});
    InstallerLink link;
    if (!installer.waitForStarted()
        || !link.connectTo(socketPath(), InstallerStartTimeoutMs, installer.processId())) {
        qCWarning(lvSetup) << "the installer window did not start";
        installer.kill();
        installer.waitForFinished();
        return Failed;
    }

    // Wait for the user: a confirmed folder, or a closed window.
    std::optional<qint64> state;
    // -1 means that the user has not decided yet. 0 or a lost link is taken as cancelled, and any
    // other value goes on to the installation.
    while ((state = link.send(WM_INSTALLER_QUERY)) && *state == -1)
        QThread::msleep(QueryIntervalMs);
    if (!state || *state == 0) {
        qCInfo(lvSetup) << "cancelled";
        installer.waitForFinished();
        return Cancelled;
    }
    // The choice comes back through the file that carried the proposal, so it is read only after
    // the window has confirmed.
    const QString target = QDir::cleanPath(IniProfile::readString(parameters, SetupGroup, QStringLiteral("InstallDir")));
    const bool autoRun = IniProfile::readString(parameters, SetupGroup, QStringLiteral("SetAutoRun")) == QLatin1String("1");

    link.send(WM_INSTALLER_SHOWPROGRESS);
    // An empty entry stays empty when cleaned and is refused here too. From here on a filled
    // `error` skips each step down to the failure branch.
    if (!QDir::isAbsolutePath(target))
        error = QStringLiteral("The folder is not absolute: ") + target;
    if (error.isEmpty()) {
        // Climbs from the target to the first folder that was there before. If the window made a
        // and b for /home/u/a/b, then b and a are noted and /home/u ends the loop.
        for (QString folder = target;; folder = QFileInfo(folder).path()) {
            const std::optional<qint64> born = birthTime(folder);
            if (!(born ? *born >= windowOpenedNs : missingBefore.contains(folder)))
                break;
            m_madeFolders << folder;
            if (folder == QFileInfo(folder).path())
                break;
        }
    }
    // Programs must end before their files are replaced. The manifest names files of the installed
    // version that the payload may no longer have; the payload's own names serve where there is no
    // manifest yet.
    if (error.isEmpty())
        RunningPrograms::quitAll(target, readManifest(target) + payloadFiles(), QuitTimeoutMs);
    const bool copied = error.isEmpty() && copyFiles(target, [&link](qint64 done, qint64 total) {
        // The message takes the total first and then the part done, the reverse of the callback's
        // order.
        link.send(WM_INSTALLER_PROGRESS, total, done);
    }, &error);
    if (!copied) {
        // The window has no page for a failure: it goes, and the reason is told here.
        qCWarning(lvSetup).noquote() << "installation failed:" << error;
        installer.terminate();
        installer.waitForFinished();
        return Failed;
    }
    completeInstall(target, autoRun);
    // The files are in: the user need not wait for the statistics host.
    CurtainReport report(target, InstallWord);
    // The reporter is already running while the finish page is shown; its outcome is collected by
    // finish() after the window has closed.
    link.send(WM_INSTALLER_SHOWFINISH);

    // A 0 or a lost link ends the wait. The window's process is then awaited as well, so the
    // client does not start beside it.
    while ((state = link.send(WM_INSTALLER_QUERY)) && *state != 0)
        QThread::msleep(QueryIntervalMs);
    installer.waitForFinished();
    startClient(target);
    report.finish();
    return 0;
}

int SetupEngine::runVerySilent()
{
    const QString recorded = recordedFolder();
    const QString target = QDir::cleanPath(recorded.isEmpty() ? defaultFolder() : recorded);
    // With nobody to ask, the choice kept in the record is used again. Without a record, autostart
    // stays off.
    const bool autoRun = IniProfile::readString(recordPath(), SetupGroup, QStringLiteral("SetAutoRun")) == QLatin1String("1");
    QString error;
    // Made through makeFolder, so that a new target gets into the folder list and a later removal
    // knows that the installation owns it.
    if (!makeFolder(target)) {
        qCWarning(lvSetup).noquote() << "installation failed:" << target << "cannot be made";
        return Failed;
    }
    const QList<RunningPrograms::Program> running =
        RunningPrograms::quitAll(target, readManifest(target) + payloadFiles(), QuitTimeoutMs);
    if (!copyFiles(target, Progress(), &error)) {
        qCWarning(lvSetup).noquote() << "installation failed:" << target << error;
        return Failed;
    }
    completeInstall(target, autoRun);
    CurtainReport report(target, InstallWord);
    // Brings the client back only if this run ended it; otherwise a silent installation leaves it
    // closed.
    if (clientWasRunning(running, target))
        startClient(target);
    report.finish();
    return 0;
}

int SetupEngine::runUninstall()
{
    // Run from the installation itself, which its manifest marks.
    const QString target = QDir::cleanPath(m_packageFolder);
    if (!QFileInfo::exists(target + QLatin1Char('/') + QLatin1String(ManifestName))) {
        qCWarning(lvSetup).noquote() << "not an installation:" << target;
        return Failed;
    }
    // Read now because the list lies in the folder about to be removed. A target that appears in
    // its own list was made by the installation, and `owned` then lets the whole folder go.
    QStringList folders = readLines(target + QLatin1Char('/') + QLatin1String(FoldersName));
    const bool owned = std::any_of(folders.begin(), folders.end(), [&target](const QString &f) { return samePlace(f, target); });

    RunningPrograms::quitAll(target, readManifest(target), QuitTimeoutMs);
    // The reporter is a program of this installation, so it has to run before the files are
    // deleted. finish() is called at once and holds the removal until it ends or its time is up.
    CurtainReport(target, UninstallWord).finish();

    QStringList left;
    const QString client = target + QLatin1Char('/') + ClientProgram;
    // An entry that starts some other program, such as the client of a second installation, is
    // left alone. The check needs the client's file still in place to resolve links, so it comes
    // before the files go.
    if (samePlace(lv::autostartProgram(), client) && !lv::removeAutostartEntry())
        left << lv::autostartEntryPath();
    if (samePlace(MenuEntry::program(), client))
        left += MenuEntry::remove();
    // The record may name another installation by now, and then it stays.
    if (samePlace(recordedFolder(), target) && !QFile::remove(recordPath()))
        left << recordPath();

    if (owned) {
        left += removeTree(target);
    } else {
        // A folder that held other things before: only what the
        // installation and its programs put there goes.
        QDir dir(target);
        QStringList subfolders;
        for (const QString &entry : readManifest(target)) {
            if (!isInside(entry))
                continue;
            const QString path = dir.filePath(QDir::cleanPath(entry));
            left += removeTree(path);
            // Collects each folder between the file and the target: for "a/b/c.so" these are a/b
            // and a. The slash in the prefix keeps the target itself out.
            for (QString parent = QFileInfo(path).path(); parent.startsWith(target + QLatin1Char('/'));
                 parent = QFileInfo(parent).path())
                subfolders << parent;
        }
        for (const QString &entry : programMadeEntries())
            left += removeTree(dir.filePath(entry));
        // The manifest goes after the files it names, so a removal cut short before this point can
        // still be run again.
        left += removeTree(dir.filePath(QLatin1String(ManifestName)));
        left += removeTree(dir.filePath(QLatin1String(FoldersName)));
        subfolders.removeDuplicates();
        // A folder's path is longer than its parent's, so sorting by length puts a/b before a, and
        // a is empty by the time its turn comes.
        std::sort(subfolders.begin(), subfolders.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        // rmdir refuses a folder that still holds something, so subfolders with other files stay.
        // That is not counted as a failure.
        for (const QString &folder : std::as_const(subfolders))
            QDir().rmdir(folder);
        // A target that stays because of other files is logged but not added to `left`, so the run
        // can still succeed.
        if (!QDir().rmdir(target) && QFileInfo::exists(target)) {
            const QStringList others =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            qCWarning(lvSetup).noquote() << "kept:" << target << "(it holds files it did not install:"
                                         << others.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
    }

    // Folders the installation made go once nothing else is in them, the
    // deepest first.
    folders.erase(std::remove_if(folders.begin(), folders.end(), [&target](const QString &f) { return samePlace(f, target); }),
                  folders.end());
    // The target was dealt with above and is out of the list. What remains are folders around and
    // outside it, such as those made for the menu entry or the record.
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &folder : std::as_const(folders)) {
        // Folders that others have come to use are no longer empty and stay. One that has since
        // been replaced by a link is skipped as well.
        if (QDir::isAbsolutePath(folder) && isEmptyFolder(folder))
            QDir().rmdir(folder);
    }

    for (const QString &path : std::as_const(left))
        qCWarning(lvSetup).noquote() << "not removed:" << path;
    // Failures do not stop the steps above; they are gathered and turned into the exit code here,
    // so one stubborn file does not keep the rest in place.
    if (!left.isEmpty()) {
        qCWarning(lvSetup).noquote() << "removal incomplete:" << target;
        return Failed;
    }
    qCInfo(lvSetup).noquote() << "removed:" << target;
    return 0;
}

// The paths are relative to the payload, so the same list gives the names to copy, the new
// manifest entries and the programs to look for in the target. Links are left out.
QStringList SetupEngine::payloadFiles() const
{
    const QDir payload(m_packageFolder + QStringLiteral("/files"));
    QStringList files;
    QDirIterator it(payload.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink())
            files << payload.relativeFilePath(info.filePath());
    }
    files.sort();
    return files;
}

bool SetupEngine::copyFiles(const QString &target, const Progress &progress, QString *error) const
{
    const QDir payload(m_packageFolder + QStringLiteral("/files"));
    const QStringList files = payloadFiles();
    // The sizes are added up before copying, so progress has a fixed total: with files of 30 and
    // 70 bytes, the first one ends at 30 of 100.
    qint64 total = 0;
    for (const QString &relative : files)
        total += QFileInfo(payload.filePath(relative)).size();

    qint64 done = 0;
    QByteArray buffer;
    for (const QString &relative : std::as_const(files)) {
        QFile in(payload.filePath(relative));
        const QString destination = target + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(destination).path());
        // Written beside and renamed over: a running program keeps its old file.
        lv::SaveFile out(destination);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
            *error = destination + QStringLiteral(": ") + (in.isOpen() ? out.errorString() : in.errorString());
            return false;
        }
        while (!(buffer = in.read(CopyChunkBytes)).isEmpty()) {
            if (out.write(buffer) != buffer.size()) {
                *error = destination + QStringLiteral(": ") + out.errorString();
                return false;
            }
            done += buffer.size();
            if (progress)
                progress(done, total);
        }
        // The permissions are set before commit, so a program is already executable when it
        // appears under its final name.
        if (!out.setPermissions(in.permissions()) || !out.commit()) {
            *error = destination + QStringLiteral(": ") + out.errorString();
            return false;
        }
    }
    // An empty payload reads no chunk, so this is then its only report, 0 of 0.
    if (progress)
        progress(total, total);

    // The manifest keeps what older versions installed, so removal finds it all.
    if (!writeLines(target + QLatin1Char('/') + QLatin1String(ManifestName), readManifest(target) + files, error))
        return false;
    qCInfo(lvSetup).noquote() << "installed" << files.size() << "files into" << target;
    return true;
}

void SetupEngine::completeInstall(const QString &target, bool autoRun)
{
    const QString client = target + QLatin1Char('/') + ClientProgram;
    QString error;
    // The files are in place by now, so a failure from here on is logged and the installation
    // still counts as done.
    if (autoRun) {
        if (!makeFolder(QFileInfo(lv::autostartEntryPath()).path()) || !lv::writeAutostartEntry(client, &error))
            qCWarning(lvSetup).noquote() << "autostart entry not written:" << error;
    }
    // MenuEntry::write could make the icon folders itself, but then they would be missing from
    // m_madeFolders and removal would leave them behind.
    for (const QString &path : MenuEntry::paths())
        makeFolder(QFileInfo(path).path());
    if (!MenuEntry::write(client, &error))
        qCWarning(lvSetup).noquote() << "menu entry not written:" << error;

    const QString record = recordPath();
    makeFolder(QFileInfo(record).path());
    // The next run takes its proposed folder from this record, and a silent one its autostart
    // choice too.
    IniProfile::writeString(record, SetupGroup, QStringLiteral("InstallDir"), target);
    IniProfile::writeString(record, SetupGroup, QStringLiteral("SetAutoRun"), autoRun ? QStringLiteral("1") : QStringLiteral("0"));
    IniProfile::writeString(record, SetupGroup, QStringLiteral("Version"), packageVersion());
    // The reporter keeps its answer only where its folder exists.
    makeFolder(lv::zenkitFolder());

    const QString list = target + QLatin1Char('/') + QLatin1String(FoldersName);
    // Written last, when all the makeFolder calls have added their folders. The old list is merged
    // in because an update finds those folders present and does not note them again; without it,
    // removal would no longer see that the installation made the target.
    if (!writeLines(list, readLines(list) + m_madeFolders, &error))
        qCWarning(lvSetup).noquote() << "folder list not written:" << error;
}
