#pragma once

#include <memory>

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

namespace lv {

// A per-user INI file read and written through QSettings without following a
// link at its path. QSettings (QSaveFile under it) writes through a planted
// symbolic link into the link's target. Here QSettings works on a private
// copy: the file is read with readFileNoFollow (a link, FIFO or folder reads
// as no file), and what changed is written back with writeFileAtomically when
// the object goes or save() is called. A file that was only read is never
// written.
class SettingsFile
{
public:
    explicit SettingsFile(const QString &path);
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    QSettings &ini() { return *m_ini; }
    const QSettings &ini() const { return *m_ini; }
    QSettings *operator->() { return m_ini.get(); }
    const QSettings *operator->() const { return m_ini.get(); }

    // Writes the changes now. True when nothing changed or they were written.
    bool save(QString *error = nullptr);
    // The file is there but is no settings text of ours: larger than
    // MaxSettingsFileBytes, unreadable, or not UTF-8 text. It reads as empty;
    // what writes on its own (defaults filled in at start) leaves it alone,
    // while a save the player asks for still replaces it.
    bool isDamaged() const { return m_damaged; }

private:
    QString m_path;
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_failed = false;
    bool m_damaged = false;
    std::unique_ptr<QSettings> m_ini;
};

} // namespace lv
