#pragma once

// One user of the desktop for a program a test starts: per-user folders of
// its own (data, config, runtime of mode 0700) and a platform.ini path, and
// the environment that points the program at them on the real display.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class LvUserHome
{
public:
    LvUserHome()
    {
        for (const char *d : {"data", "config", "runtime"})
            QDir().mkpath(m_dir.filePath(QLatin1String(d)));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }
    QString ini() const { return m_dir.filePath(QStringLiteral("platform.ini")); }

    // The system environment without the offscreen platform, with the
    // folders, the platform.ini and `loggingRules` (QT_LOGGING_RULES).
    QProcessEnvironment env(const QString &loggingRules) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        e.insert(QStringLiteral("LORVANET_PLATFORM_INI"), ini());
        e.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
        return e;
    }

private:
    QTemporaryDir m_dir;
};
