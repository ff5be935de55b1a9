/*
 * Reads and rewrites single values in an INI file, keeping nothing between calls. Both directions
 * load the whole file through readLines() and recognise lines with isGroupLine() and isKeyLine(),
 * so reading and writing follow the same matching rules. Writing edits the list of lines in
 * memory, then replaces the file through lv::SaveFile with "\n" line ends throughout.
 */
#include "iniprofile.h"

#include <QFile>
#include <QStringList>

#include "lvatomicfile.h"

namespace {

// Parameter files are a few lines; anything larger is not read.
constexpr qint64 MaxFileBytes = 1024 * 1024;

// A missing file counts as ok with no lines, so that writeString() can create it. Other failures
// clear `ok`, and writeString() then refuses instead of replacing the file with a single entry.
QStringList readLines(const QString &path, bool *ok)
{
    QByteArray bytes;
    const lv::ReadResult read = lv::readFile(path, MaxFileBytes, &bytes);
    *ok = read == lv::ReadResult::Read || read == lv::ReadResult::Missing;
    if (read != lv::ReadResult::Read)
        return {};
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a line break splits into an extra empty piece: "a\n" gives "a" and "".
    // Dropping it keeps repeated writes from adding blank lines, since writeString() appends the
    // final break itself.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isGroupLine(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

bool isKeyLine(const QString &line, const QString &key, QString *value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return true;
}

} // namespace

QString IniProfile::readString(const QString &path, const QString &group, const QString &key, const QString &fallback)
{
    bool ok = false;
    bool inGroup = false;
    for (const QString &line : readLines(path, &ok)) {
        QString name;
        if (isGroupLine(line, &name)) {
            inGroup = name.compare(group, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inGroup && isKeyLine(line, key, &value)) {
            // One enclosing pair of quotes is taken off after trimming, so blanks inside the
            // quotes survive; a lone quote stays.
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return fallback;
}

bool IniProfile::writeString(const QString &path, const QString &group, const QString &key, const QString &value,
                             QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return fail(QStringLiteral("A value cannot hold a line break."));
    bool ok = false;
    QStringList lines = readLines(path, &ok);
    if (!ok)
        return fail(QStringLiteral("The file cannot be read."));

    const QString entry = key + QLatin1Char('=') + value;
    int groupLine = -1;
    int lastInGroup = -1;
    bool inGroup = false;
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        QString name;
        if (isGroupLine(lines.at(i), &name)) {
            // The search ends with the first group of that name; an entry added there is also the
            // one readString() meets first.
            if (inGroup)
                break;
            inGroup = name.compare(group, Qt::CaseInsensitive) == 0;
            if (inGroup)
                groupLine = lastInGroup = i;
            continue;
        }
        if (!inGroup)
            continue;
        if (isKeyLine(lines.at(i), key, nullptr)) {
            lines[i] = entry;
            done = true;
        } else if (!lines.at(i).trimmed().isEmpty()) {
            lastInGroup = i;
        }
    }
    if (!done) {
        if (groupLine < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines.append(QLatin1Char('[') + group + QLatin1Char(']'));
            lines.append(entry);
        } else {
            // With "[setup]" at 0, "A=1" at 1 and a blank line at 2, lastInGroup is 1 and the
            // entry goes in at 2, ahead of the blank line.
            lines.insert(lastInGroup + 1, entry);
        }
    }

    lv::SaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
