/*
 * Turns card fields into display strings and keeps no state: each function works on the card
 * passed in. Province and city go through given, since a card can carry the word "null" for a
 * field that was not filled in.
 */
#include "zkcardtext.h"

#include "kwglobal.h"

namespace {

bool given(const QString &field)
{
    // An empty field counts as given: it adds no text, but its separating blank can still appear.
    return field != QLatin1String("null");
}

} // namespace

QString ZKCardText::displayName(const zkVCard &card)
{
    return QString::fromStdString(card.nick_name.empty() ? card.username : card.nick_name);
}

QString ZKCardText::nickWithUid(const zkVCard &card)
{
    return displayName(card) + QLatin1Char('(') + QString::fromStdString(card.uid) + QLatin1Char(')');
}

bool ZKCardText::isWoman(const zkVCard &card)
{
    return card.sex == "2";
}

QString ZKCardText::sexPicture(const zkVCard &card)
{
    // A sex that is empty or unknown gets the man's picture.
    return isWoman(card) ? QStringLiteral(":/img/add/sex_woman.png") : QStringLiteral(":/img/add/sex_man.png");
}

QString ZKCardText::fullPlace(const zkVCard &card)
{
    const QString province = QString::fromStdString(card.province);
    const QString city = QString::fromStdString(card.city);
    // With 中国, "null" and 杭州 the result is 中国, two blanks and 杭州. The country is not tested for
    // "null" here.
    return QString::fromStdString(card.country) + QLatin1Char(' ') + (given(province) ? province : QString())
        + QLatin1Char(' ') + (given(city) ? city : QString());
}

QString ZKCardText::ageAndPlace(const zkVCard &card, const ZKCardBirth &birth)
{
    QString line;
    if (birth.isGiven())
        line += birth.ageText() + QLatin1Char(' ');
    const QString country = QString::fromStdString(card.country);
    const QString province = QString::fromStdString(card.province);
    const QString city = QString::fromStdString(card.city);
    // 中国 with 浙江 and 杭州 gives "浙江 杭州" without the country; for another country its name stands
    // alone, even if province and city are filled in.
    if (country == kw::codec("中国")) {
        if (given(province))
            line += province + QLatin1Char(' ');
        if (given(city))
            line += city;
    } else if (given(country)) {
        line += country;
    }
    return line;
}
