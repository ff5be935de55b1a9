/*
 * Turns INI text into a flat list of entries once, in the constructor, and answers look-ups by
 * scanning that list. Each entry carries its group's name, so a group may appear in several
 * places, and file order makes the first match win. Values stay text until toInteger is asked to
 * convert one.
 */
#include "plainini.h"

#include <QStringList>

PlainIni::PlainIni(const QByteArray &text)
{
    QString all = QString::fromUtf8(text);
    // A mark left in front would hide the first "[" and leave that group's entries under no group.
    if (all.startsWith(QChar(0xFEFF)))
        all.remove(0, 1);
    QString group;
    const QStringList lines = all.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int end = line.indexOf(QLatin1Char(']'));
            // A header without "]" is skipped, and the previous group stays in force.
            if (end > 0)
                group = line.mid(1, end - 1).trimmed();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        // Only the first "=" splits, so "a=b=c" gives "b=c".
        QString value = line.mid(eq + 1).trimmed();
        // The size test keeps a lone quote from counting as both ends.
        if (value.size() >= 2
            && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
            value = value.mid(1, value.size() - 2);
        m_entries.append({group, line.left(eq).trimmed(), value});
    }
}

const PlainIni::Entry *PlainIni::find(const QString &group, const QString &key) const
{
    for (const Entry &e : m_entries) {
        if (e.group.compare(group, Qt::CaseInsensitive) == 0 && e.key.compare(key, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

QString PlainIni::value(const QString &group, const QString &key) const
{
    const Entry *e = find(group, key);
    return e ? e->value : QString();
}

bool PlainIni::contains(const QString &group, const QString &key) const
{
    return find(group, key) != nullptr;
}

qint64 PlainIni::toInteger(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    bool good = false;
    qint64 v = 0;
    // "0x1F" gives 31; "0x" alone or a number beyond 64 bits fails and gives 0.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&good, 16);
    else
        v = t.toLongLong(&good, 10);
    if (ok)
        *ok = good;
    return good ? v : 0;
}
