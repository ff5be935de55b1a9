#pragma once

#include <functional>

#include <QString>
#include <QStringList>

// The setup engine inside the setup package. Beside it lie `installer`,
// "license.rtf" and the folder "files" with everything that is installed.
// Interactive: it starts the installer window, waits for the folder, copies
// the files with progress, writes the autostart and menu entries, shows the
// finish page, starts the client once the window closes, and reports the
// installation through `curtain` meanwhile. "/verysilent" installs over the
// recorded installation without any window and starts the client again when
// it was running. "/uninstall", run from an installation, reports the
// removal and removes the installation. Before files are replaced or removed,
// the installation's running programs are asked to quit.
class SetupEngine
{
public:
    enum class Mode { Interactive, VerySilent, Uninstall };

    static constexpr int QueryIntervalMs = 200;
    static constexpr int InstallerStartTimeoutMs = 15000;
    // Longer than the reporter's own request time-out.
    static constexpr int CurtainTimeoutMs = 45000;
    // What the installation's running programs get to quit before they are
    // ended: the client logs out and closes its game windows.
    static constexpr int QuitTimeoutMs = 10000;
    static constexpr qint64 CopyChunkBytes = 256 * 1024;

    // Exit codes besides 0.
    static constexpr int Failed = 1;
    static constexpr int Cancelled = 2;

    explicit SetupEngine(const QString &packageFolder);

    static Mode modeFromArguments(const QStringList &arguments);
    int run(Mode mode);

    // Where the installation is recorded: "installation.ini" in the
    // configuration folder of lorvanet (group `setup`: InstallDir, SetAutoRun, Version).
    static QString recordPath();
    // The folder proposed when nothing is recorded.
    static QString defaultFolder();
    // Relative paths of the installed files, one a line, inside the installation.
    static constexpr const char *ManifestName = "installed-files";
    // Absolute paths of the folders the installation made, one a line, inside
    // the installation. Its own folder is among them when the installation
    // made it: removal then takes it whole.
    static constexpr const char *FoldersName = "installed-folders";
    // What the programs write into their own folder besides the installed
    // files (browser cache, quick replies, test file, crash dumps): removed
    // with the installation also from a folder it does not own.
    static QStringList programMadeEntries();

    // The version the package installs: FileVersion of the client's version
    // file among its files.
    QString packageVersion() const;

private:
    int runInteractive();
    int runVerySilent();
    int runUninstall();

    // The package's files, relative to its folder "files".
    QStringList payloadFiles() const;
    using Progress = std::function<void(qint64 done, qint64 total)>;
    bool copyFiles(const QString &target, const Progress &progress, QString *error) const;
    // Makes `folder` with its missing parents, noting every folder made.
    bool makeFolder(const QString &folder);
    // Autostart and menu entries, record and folder list once the files are in.
    void completeInstall(const QString &target, bool autoRun);
    static QString recordedFolder();

    QString m_packageFolder;
    QStringList m_madeFolders;
};
