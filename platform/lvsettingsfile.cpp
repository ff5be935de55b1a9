#include "lvsettingsfile.h"

#include <QDir>
#include <QFile>

#include "lvatomicfile.h"

namespace lv {

namespace {

// No option file of ours comes near this; a larger one is not read.
constexpr qint64 MaxSettingsBytes = 1024 * 1024;

} // namespace

SettingsFile::SettingsFile(const QString &path)
    : m_path(path)
    , m_dir(QDir::tempPath() + QStringLiteral("/lorvanet-ini-XXXXXX"))
{
    QString copy;
    if (m_dir.isValid()) {
        copy = m_dir.filePath(QStringLiteral("copy.ini"));
        // The folder is new and ours alone: the copy needs no care of its own.
        QFile out(copy);
        if (readFileNoFollow(path, MaxSettingsBytes, &m_saved) == ReadResult::Read && !m_saved.isEmpty()
            && (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(m_saved) != m_saved.size()
                || !out.flush()))
            m_failed = true;
    } else {
        m_failed = true;
    }
    // Without a whole copy QSettings gets no file: it reads nothing and
    // save() writes nothing.
    m_ini = std::make_unique<QSettings>(m_failed ? QString() : copy, QSettings::IniFormat);
}

SettingsFile::~SettingsFile()
{
    save();
    m_ini.reset();
}

bool SettingsFile::save(QString *error)
{
    m_ini->sync();
    // A copy QSettings could not parse is still written over, as QSettings does.
    if (m_failed || m_ini->status() == QSettings::AccessError) {
        if (error)
            *error = QStringLiteral("settings could not be written");
        return false;
    }
    QByteArray now;
    const ReadResult read = readFileNoFollow(m_ini->fileName(), MaxSettingsBytes, &now);
    if (read != ReadResult::Read && read != ReadResult::Missing) {
        if (error)
            *error = QStringLiteral("settings could not be read back");
        return false;
    }
    if (now == m_saved)
        return true;
    if (!writeFileAtomically(m_path, now, error))
        return false;
    m_saved = now;
    return true;
}

} // namespace lv
