#include "lvsettingsfile.h"

#include <QDir>
#include <QFile>

#include <QStringDecoder>

#include "lvatomicfile.h"
#include "lvfilelimits.h"

namespace lv {

namespace {

// QSettings writes UTF-8 text; NUL bytes or broken UTF-8 are no file of ours.
bool isSettingsText(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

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
        const ReadResult read = readFileNoFollow(path, MaxSettingsFileBytes, &m_saved);
        if (read == ReadResult::TooLarge || read == ReadResult::Failed
            || (read == ReadResult::Read && !isSettingsText(m_saved))) {
            // Read as empty: its defaults are used, and it is not copied.
            m_damaged = true;
            m_saved.clear();
        }
        if (read == ReadResult::Read && !m_saved.isEmpty()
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
    const ReadResult read = readFileNoFollow(m_ini->fileName(), MaxSettingsFileBytes, &now);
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
