#include "lvautostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "lvatomicfile.h"
#include "lvpaths.h"

namespace lv {

namespace {

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// The program as one quoted argument of Exec: inside the quotes `"`, `` ` ``,
// `$` and `\` take a backslash, and `%` is doubled so that it starts no field
// code. Exec is a string value as well, whose own escaping then doubles every
// backslash.
QString execValue(const QString &program)
{
    QString argument = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            argument += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            argument += QLatin1Char('%');
        argument += c;
    }
    argument += QLatin1Char('"');
    argument.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return argument;
}

} // namespace

QString autostartEntryPath()
{
    return configHome() + QStringLiteral("/autostart/lorvanet.desktop");
}

bool hasAutostartEntry()
{
    return QFileInfo::exists(autostartEntryPath());
}

bool writeAutostartEntry(const QString &program, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (program.isEmpty() || !QDir::isAbsolutePath(program))
        return fail(QStringLiteral("The program path \"%1\" is not absolute.").arg(program));
    // A line break would end Exec and start a line of the writer's choice.
    if (hasControlCharacter(program))
        return fail(QStringLiteral("The program path holds control characters."));

    const QString path = autostartEntryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("The folder of %1 cannot be made.").arg(path));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=lorvanet\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execValue(program));
    QString why;
    if (!writeFileAtomically(path, text.toUtf8(), &why))
        return fail(why);
    if (error)
        error->clear();
    return true;
}

bool removeAutostartEntry()
{
    const QString path = autostartEntryPath();
    return (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) || QFile::remove(path);
}

} // namespace lv
