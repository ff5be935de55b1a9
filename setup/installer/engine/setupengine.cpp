#include "setupengine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <QThread>

#include "iniprofile.h"
#include "installerlink.h"
#include "installermessages.h"
#include "lvatomicfile.h"
#include "lvautostart.h"
#include "lvpaths.h"

Q_LOGGING_CATEGORY(lvSetup, "lorvanet.setup", QtInfoMsg)

namespace {

const QString SetupGroup = QStringLiteral("setup");
const QString ClientProgram = QStringLiteral("lorvanet");

QStringList readManifest(const QString &folder)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(SetupEngine::ManifestName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString entry = QString::fromUtf8(line).trimmed();
        if (!entry.isEmpty())
            entries << entry;
    }
    return entries;
}

// An entry names a file inside the installation, never above it.
bool isInside(const QString &relative)
{
    const QString clean = QDir::cleanPath(relative);
    return !clean.isEmpty() && !QDir::isAbsolutePath(clean) && clean != QLatin1String("..")
        && !clean.startsWith(QLatin1String("../"));
}

} // namespace

SetupEngine::SetupEngine(const QString &packageFolder)
    : m_packageFolder(packageFolder)
{
}

SetupEngine::Mode SetupEngine::modeFromArguments(const QStringList &arguments)
{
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
    return lv::configHome() + QStringLiteral("/lorvanet/installation.ini");
}

QString SetupEngine::defaultFolder()
{
    return QDir::homePath() + QStringLiteral("/.local/opt/lorvanet");
}

QString SetupEngine::recordedFolder()
{
    const QString folder = IniProfile::readString(recordPath(), SetupGroup, QStringLiteral("InstallDir"));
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
    while ((state = link.send(WM_INSTALLER_QUERY)) && *state == -1)
        QThread::msleep(QueryIntervalMs);
    if (!state || *state == 0) {
        qCInfo(lvSetup) << "cancelled";
        installer.waitForFinished();
        return Cancelled;
    }
    const QString target = IniProfile::readString(parameters, SetupGroup, QStringLiteral("InstallDir"));
    const bool autoRun = IniProfile::readString(parameters, SetupGroup, QStringLiteral("SetAutoRun")) == QLatin1String("1");

    link.send(WM_INSTALLER_SHOWPROGRESS);
    if (!QDir::isAbsolutePath(target))
        error = QStringLiteral("The folder is not absolute: ") + target;
    const bool copied = error.isEmpty() && copyFiles(target, [&link](qint64 done, qint64 total) {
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
    link.send(WM_INSTALLER_SHOWFINISH);

    while ((state = link.send(WM_INSTALLER_QUERY)) && *state != 0)
        QThread::msleep(QueryIntervalMs);
    installer.waitForFinished();
    QProcess::startDetached(target + QLatin1Char('/') + ClientProgram, {}, target);
    qCInfo(lvSetup).noquote() << "client started:" << target;
    return 0;
}

int SetupEngine::runVerySilent()
{
    const QString recorded = recordedFolder();
    const QString target = recorded.isEmpty() ? defaultFolder() : recorded;
    const bool autoRun = IniProfile::readString(recordPath(), SetupGroup, QStringLiteral("SetAutoRun")) == QLatin1String("1");
    QString error;
    if (!QDir().mkpath(target) || !copyFiles(target, Progress(), &error)) {
        qCWarning(lvSetup).noquote() << "installation failed:" << target << error;
        return Failed;
    }
    completeInstall(target, autoRun);
    return 0;
}

int SetupEngine::runUninstall()
{
    // Run from the installation itself, which its manifest marks.
    const QString target = m_packageFolder;
    if (!QFileInfo::exists(target + QLatin1Char('/') + QLatin1String(ManifestName))) {
        qCWarning(lvSetup).noquote() << "not an installation:" << target;
        return Failed;
    }
    runCurtain(target, QStringLiteral("TuiGuangUninstall"));
    if (lv::autostartProgram() == target + QLatin1Char('/') + ClientProgram)
        lv::removeAutostartEntry();

    QDir dir(target);
    for (const QString &entry : readManifest(target)) {
        if (!isInside(entry))
            continue;
        const QString path = dir.filePath(QDir::cleanPath(entry));
        const QFileInfo info(path);
        if (info.isFile() || info.isSymLink())
            QFile::remove(path);
        // Folders the installation made go when they are left empty.
        for (QString parent = QFileInfo(path).path(); parent != dir.path() && parent.startsWith(dir.path());
             parent = QFileInfo(parent).path()) {
            if (!dir.rmdir(parent))
                break;
        }
    }
    QFile::remove(dir.filePath(QLatin1String(ManifestName)));
    QDir().rmdir(target);
    if (recordedFolder() == target)
        QFile::remove(recordPath());
    qCInfo(lvSetup).noquote() << "removed:" << target;
    return 0;
}

bool SetupEngine::copyFiles(const QString &target, const Progress &progress, QString *error) const
{
    const QDir payload(m_packageFolder + QStringLiteral("/files"));
    QStringList files;
    qint64 total = 0;
    QDirIterator it(payload.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink())
            continue;
        files << payload.relativeFilePath(info.filePath());
        total += info.size();
    }
    files.sort();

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
        if (!out.setPermissions(in.permissions()) || !out.commit()) {
            *error = destination + QStringLiteral(": ") + out.errorString();
            return false;
        }
    }
    if (progress)
        progress(total, total);

    // The manifest keeps what older versions installed, so removal finds it all.
    QStringList manifest = readManifest(target) + files;
    manifest.removeDuplicates();
    manifest.sort();
    lv::SaveFile list(target + QLatin1Char('/') + QLatin1String(ManifestName));
    if (!list.open(QIODevice::WriteOnly)) {
        *error = list.errorString();
        return false;
    }
    list.write((manifest.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!list.commit()) {
        *error = list.errorString();
        return false;
    }
    qCInfo(lvSetup).noquote() << "installed" << files.size() << "files into" << target;
    return true;
}

void SetupEngine::completeInstall(const QString &target, bool autoRun) const
{
    if (autoRun) {
        QString error;
        if (!lv::writeAutostartEntry(target + QLatin1Char('/') + ClientProgram, &error))
            qCWarning(lvSetup).noquote() << "autostart entry not written:" << error;
    }
    const QString record = recordPath();
    QDir().mkpath(QFileInfo(record).path());
    IniProfile::writeString(record, SetupGroup, QStringLiteral("InstallDir"), target);
    IniProfile::writeString(record, SetupGroup, QStringLiteral("SetAutoRun"), autoRun ? QStringLiteral("1") : QStringLiteral("0"));
    IniProfile::writeString(record, SetupGroup, QStringLiteral("Version"), QStringLiteral(LORVANET_VERSION));
    // The reporter keeps its answer only where its folder exists.
    QDir().mkpath(lv::zenkitFolder());
    runCurtain(target, QStringLiteral("TuiGuangInstall"));
}

void SetupEngine::runCurtain(const QString &folder, const QString &word)
{
    QProcess curtain;
    curtain.setProcessChannelMode(QProcess::ForwardedChannels);
    curtain.start(folder + QStringLiteral("/curtain"), {word});
    if (!curtain.waitForStarted() || !curtain.waitForFinished(CurtainTimeoutMs)) {
        curtain.kill();
        curtain.waitForFinished();
        qCWarning(lvSetup).noquote() << "curtain did not report:" << word;
        return;
    }
    qCInfo(lvSetup).noquote() << "reported:" << word;
}
