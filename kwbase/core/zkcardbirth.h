#pragma once

#include <string>

#include <QString>
#include <QtGlobal>

#include "kwbirth.h"

// A card's birthday as the windows show it: the date in local time, or "not
// given". A card comes from the server, so its text may be anything: empty,
// not a number, 0, before 1900, after the present moment or beyond the years
// a date can hold all count as not given, and then no age, birthday or sign
// is shown.
class ZKCardBirth
{
public:
    // Earliest year of birth shown; older dates are taken as damage.
    static constexpr int EarliestYear = 1900;

    // Read against the present moment.
    static ZKCardBirth fromCard(const std::string &birthday);
    // Read against `nowSeconds` (seconds since 1970).
    static ZKCardBirth fromCard(const std::string &birthday, qint64 nowSeconds);

    bool isGiven() const { return m_date.year != -1; }
    // All parts -1 when not given.
    kw::Birth date() const { return m_date; }
    // The calendar-year age (this year less the year of birth, month and day
    // not counted), as the settings window writes it; -1 when not given.
    int age() const;
    // The age as text, empty when not given.
    QString ageText() const;
    // "9月23日", empty when not given.
    QString monthDayText() const;
    // The sign of the zodiac, empty when not given.
    QString constellation() const;

private:
    kw::Birth m_date;
    kw::Birth m_today;
};
