#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class InstallerLink;

// The setup engine inside the setup package. Beside it lie `installer`,
// "license.rtf" and the folder "files" with everything that is installed.
// Interactive: it starts the installer window, waits for the folder, copies
// the files with progress, writes the autostart entry when asked, reports the
// installation through `curtain`, shows the finish page and starts the client
// once the window closes. "/verysilent" installs over the recorded
// installation without any window. "/uninstall", run from an installation,
// reports the removal and removes what was installed.
class SetupEngine
{
public:
    enum class Mode { Interactive, VerySilent, Uninstall };

    static constexpr int QueryIntervalMs = 200;
    static constexpr int InstallerStartTimeoutMs = 15000;
    // Longer than the reporter's own request time-out.
    static constexpr int CurtainTimeoutMs = 45000;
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

private:
    int runInteractive();
    int runVerySilent();
    int runUninstall();

    using Progress = std::function<void(qint64 done, qint64 total)>;
    bool copyFiles(const QString &target, const Progress &progress, QString *error) const;
    // Autostart entry, record and install report after the files are in place.
    void completeInstall(const QString &target, bool autoRun) const;
    static void runCurtain(const QString &folder, const QString &word);
    static QString recordedFolder();

    QString m_packageFolder;
};
