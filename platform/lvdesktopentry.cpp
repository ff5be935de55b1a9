/*
 * Builds an application entry around a quoted Exec value and hands it to writeFileAtomically, and
 * reads the program path back out of such an entry. Reading undoes the writer's two layers in
 * reverse, string escapes first and argument quoting second, so a change to one side needs its
 * match on the other. No state is kept between calls.
 */
#include "lvdesktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "lvatomicfile.h"
#include "lvfilelimits.h"

namespace lv {

namespace {

// The category test also catches the C1 range, such as U+0085, which the two numeric tests let
// through.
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
    // Runs last, so that the backslashes added above are doubled too: a$b is "a\$b" after the loop
    // and "a\\$b" here, and one backslash in the path ends up as four.
    argument.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return argument;
}

// Works in one pass, so a doubled backslash yields one and what follows it is not taken for an
// escape. A backslash that ends the value is kept.
QString unescapeString(const QString &value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += n; break; // "\\" and anything unknown
        }
    }
    return out;
}

// Expects the string escapes already undone. A quoted argument runs to the first quote without a
// backslash before it, so spaces stay in it; an unquoted one ends at the first space.
QString firstExecArgument(const QString &exec)
{
    QString arg;
    int i = 0;
    if (exec.startsWith(QLatin1Char('"'))) {
        for (i = 1; i < exec.size(); ++i) {
            const QChar c = exec.at(i);
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                arg += exec.at(++i);
            else
                arg += c;
        }
        if (i == exec.size())
            return QString(); // no closing quote
    } else {
        arg = exec.section(QLatin1Char(' '), 0, 0);
    }
    return arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

} // namespace

bool writeDesktopEntry(const QString &path, const QString &program, const QString &extraLines, QString *error)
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

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("The folder of %1 cannot be made.").arg(path));
    // extraLines is joined on after arg() has run, so a %1 in it stays as written.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Lorvanet游戏中心\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n")
                             .arg(execValue(program))
        + extraLines;
    QString why;
    if (!writeFileAtomically(path, text.toUtf8(), &why))
        return fail(why);
    if (error)
        error->clear();
    return true;
}

QString desktopEntryProgram(const QString &path)
{
    // An entry is a few lines; anything large is not ours.
    QByteArray bytes;
    if (readFile(path, MaxDesktopEntryBytes, &bytes) != ReadResult::Read)
        return QString();
    bool inEntry = false;
    const QList<QByteArray> lines = bytes.split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the search, so an Exec line of another group is passed
            // over.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            const int eq = line.indexOf(QLatin1Char('='));
            return firstExecArgument(unescapeString(line.mid(eq + 1).trimmed()));
        }
    }
    return QString();
}

bool removeDesktopEntry(const QString &path)
{
    // exists() follows links and is false for one whose target is gone; without isSymLink() a
    // dangling link would count as removed while still in place.
    return (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) || QFile::remove(path);
}

} // namespace lv
