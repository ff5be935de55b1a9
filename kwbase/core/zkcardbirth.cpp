/*
 * Turns the card's birthday text into a date once, in fromCard; the readers afterwards only ask
 * isGiven and format the result.
 */
#include "zkcardbirth.h"

#include <QDateTime>

#include "kwglobal.h"

ZKCardBirth ZKCardBirth::fromCard(const std::string &birthday)
{
    return fromCard(birthday, QDateTime::currentMSecsSinceEpoch() / 1000);
}

ZKCardBirth ZKCardBirth::fromCard(const std::string &birthday, qint64 nowSeconds)
{
    ZKCardBirth out;
    out.m_today = kw::dateToBirth(nowSeconds);
    bool isNumber = false;
    const qint64 seconds = QString::fromStdString(birthday).toLongLong(&isNumber);
    // Negative numbers pass, being births before 1970; -86400 is one day before the epoch.
    if (!isNumber || seconds == 0 || seconds > nowSeconds)
        return out;
    const kw::Birth date = kw::dateToBirth(seconds);
    // Parts of -1 are turned away here too.
    if (date.year < EarliestYear || date.month < 1 || date.day < 1)
        return out;
    out.m_date = date;
    return out;
}

int ZKCardBirth::age() const
{
    // Someone born in December 2000 is 24 from 1 January 2024.
    return isGiven() ? m_today.year - m_date.year : -1;
}

QString ZKCardBirth::ageText() const
{
    return isGiven() ? QString::number(age()) : QString();
}

QString ZKCardBirth::monthDayText() const
{
    if (!isGiven())
        return QString();
    return QString::number(m_date.month) + kw::codec("月") + QString::number(m_date.day) + kw::codec("日");
}

QString ZKCardBirth::constellation() const
{
    return isGiven() ? kw::GetConstellation(uint(m_date.month), uint(m_date.day)) : QString();
}
