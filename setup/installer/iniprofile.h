#pragma once

#include <QString>

// One value per key in an INI file, read and written the way the installer
// and its engine share "zkinstallparameters.ini": a value is the raw text
// after "=", groups and keys match without regard to letter case, and a write
// changes that one line and leaves every other group, key and comment as it is.
class IniProfile
{
public:
    // `fallback` when the file, group or key is missing.
    static QString readString(const QString &path, const QString &group, const QString &key,
                              const QString &fallback = QString());
    // Atomic: the file is either written whole or left unchanged. A value
    // holding a line break is refused. False with `error` on failure.
    static bool writeString(const QString &path, const QString &group, const QString &key,
                            const QString &value, QString *error = nullptr);
};
