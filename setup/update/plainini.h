#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// INI text read as plain text, as the platform's profile functions read it:
// "[group]" lines, "key=value" lines, ";" and "#" comments. Group and key
// names match without regard to letter case, the first entry wins, values are
// trimmed and lose one pair of enclosing quotes. Nothing is interpreted as a
// typed value, so a text such as "@Variant(...)" stays that text.
class PlainIni
{
public:
    explicit PlainIni(const QByteArray &text);

    // Empty when the group or the key is missing.
    QString value(const QString &group, const QString &key) const;
    bool contains(const QString &group, const QString &key) const;

    // An integer in decimal or, after "0x", hexadecimal; `ok` false for
    // anything else (empty, "true", trailing letters).
    static qint64 toInteger(const QString &text, bool *ok);

private:
    struct Entry {
        QString group;
        QString key;
        QString value;
    };
    const Entry *find(const QString &group, const QString &key) const;

    QList<Entry> m_entries;
};
