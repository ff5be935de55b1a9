/*
 * Stateless text and date arithmetic over values the caller passes in. Both masking functions
 * share one code-point mask, and the signature cut is the general cut with a fixed limit. Saving a
 * birthday ties the date functions together: the card text is parsed, its age index tells whether
 * the age list could show it, and the chosen parts become a local midnight that must pass a range
 * check. Whatever fails on that path gives back the card's text unchanged.
 */
#include "zkprofilerules.h"

#include <algorithm>

#include <QDate>
#include <QDateTime>
#include <QList>

#include "kwglobal.h"
#include "zkcardbirth.h"

namespace {

// Keeps the first `head` characters and the last one, whole code points.
QString mask(const QString &text, int head)
{
    // UCS-4 makes a surrogate pair one element, so it gets one star. With head 2, "abcdef" becomes
    // "ab***f"; a text of at most head + 1 characters comes back unmasked.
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
    // The year is not known here; midnightSeconds turns the 29th into the 28th for a common year.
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
    // With limit 70, length 75 and cursor 40, start is 35: units 35 to 39 go and the cursor lands
    // on 35. With cursor 3, start would be -2, so the tail is dropped instead.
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
    // Both edges move outwards, so a pair cut by either one goes whole and the result can be
    // shorter than the limit.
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

int ZKProfileRules::defaultPhotoNumber(const QString &avatar)
{
    // Without a "/" lastIndexOf gives -1, so the name starts at 0. ":/img/headphoto/7_60.png" is
    // reduced to "7".
    QString name = avatar.mid(avatar.lastIndexOf(QLatin1Char('/')) + 1);
    const int underscore = name.lastIndexOf(QLatin1Char('_'));
    if (underscore >= 0)
        name.truncate(underscore);
    for (int n = 1; n <= DefaultPhotoCount; ++n) {
        if (name == QString::number(n))
            return n;
    }
    return 0;
}

int ZKProfileRules::chosenDefaultPhoto(const QString &photoPath)
{
    const int n = defaultPhotoNumber(photoPath);
    // The number alone is not enough: a "7_40.png" also yields 7 but is not the table's picture.
    return n != 0 && photoPath == photoTablePicture(n) ? n : 0;
}

qint64 ZKProfileRules::midnightSeconds(int year, int month, int day)
{
    month = std::clamp(month, 1, 12);
    // An invalid year makes this 0; the fallback to 31 below keeps the upper bound of the clamp
    // from falling under the lower one.
    const int last = QDate(year, month, 1).daysInMonth();
    const QDate date(year, month, std::clamp(day, 1, last > 0 ? last : 31));
    return date.startOfDay().toSecsSinceEpoch();
}

std::string ZKProfileRules::savedBirthday(const std::string &cardBirthday, const BirthdayChoice &choice,
                                          const kw::Birth &today)
{
    const kw::Birth card = birthOfCard(cardBirthday);
    // The -1 for a card without a birthday lies outside the list, so it counts as not shown.
    const int index = card.year == -1 ? -1 : ageIndex(card, today);
    const bool ageShown = index >= 0 && index <= LastAge - FirstAge;
    if (!choice.ageTouched && !choice.dateTouched && !ageShown)
        return cardBirthday;

    bool ageOk = false;
    bool monthOk = false;
    bool dayOk = false;
    const int age = choice.age.toInt(&ageOk);
    const int month = choice.month.toInt(&monthOk);
    const int day = choice.day.toInt(&dayOk);
    int year = today.year - age;
    // An untouched age box leaves the card's own year in force, even if its text is no number.
    if (!choice.ageTouched && card.year != -1)
        year = card.year;
    else if (!ageOk)
        return cardBirthday;
    if (!monthOk || !dayOk || year < 1 || year > 9999)
        return cardBirthday;
    const qint64 seconds = midnightSeconds(year, month, day);
    if (seconds < kw::EarliestBirthSeconds || seconds > kw::LatestBirthSeconds)
        return cardBirthday;
    return std::to_string(seconds);
}
