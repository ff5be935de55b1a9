#include "zkprofilerules.h"

#include <QList>

#include "kwglobal.h"
#include "zkcardbirth.h"

namespace {

// Keeps the first `head` characters and the last one, whole code points.
QString mask(const QString &text, int head)
{
    const QList<uint> points = text.toUcs4();
    QString out;
    for (int i = 0; i < points.size(); ++i) {
        if (i < head || i == points.size() - 1) {
            const char32_t c = points.at(i);
            out.append(QString::fromUcs4(&c, 1));
        } else {
            out.append(QLatin1Char('*'));
        }
    }
    return out;
}

bool splitsPair(const QString &text, int position)
{
    return position > 0 && position < text.size() && text.at(position).isLowSurrogate()
        && text.at(position - 1).isHighSurrogate();
}

} // namespace

QString ZKProfileRules::maskedMail(const QString &mail)
{
    return mask(mail, 2);
}

QString ZKProfileRules::maskedMobile(const QString &mobile)
{
    if (mobile.size() < ShortestMobile)
        return QString();
    return mask(mobile, 3);
}

int ZKProfileRules::daysInMonth(const QString &monthText)
{
    static const QStringList longMonths = {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5"),
                                           QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("10"),
                                           QStringLiteral("12")};
    if (longMonths.contains(monthText))
        return 31;
    if (monthText == QLatin1String("2"))
        return 29;
    return 30;
}

bool ZKProfileRules::cutSignature(QString &text, int &cursor)
{
    return cutText(text, cursor, SignatureLimit);
}

bool ZKProfileRules::cutText(QString &text, int &cursor, int limit)
{
    const int length = text.size();
    if (length <= limit)
        return false;
    int start = cursor - (length - limit);
    if (start < 0) {
        int keep = limit;
        if (splitsPair(text, keep))
            --keep;
        text.truncate(keep);
        cursor = 0;
        return true;
    }
    int end = cursor;
    if (splitsPair(text, start))
        --start;
    if (splitsPair(text, end))
        ++end;
    text.remove(start, end - start);
    cursor = start;
    return true;
}

kw::Birth ZKProfileRules::birthOfCard(const std::string &birthday)
{
    return ZKCardBirth::fromCard(birthday).date();
}

int ZKProfileRules::ageIndex(const kw::Birth &birth, const kw::Birth &today)
{
    return (today.year - birth.year) - FirstAge;
}

QString ZKProfileRules::photoTablePicture(int n)
{
    return QStringLiteral(":/img/headphoto/%1_60.png").arg(n);
}
