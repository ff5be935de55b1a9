#pragma once

#include <QString>

#include "zkcardbirth.h"
#include "zkvcard.h"

// How the contact windows put a card into words. No widgets: the windows
// only move these texts into plain-text labels.
class ZKCardText
{
public:
    // The nick, or the user name when the card has no nick.
    static QString displayName(const zkVCard &card);
    // The display name with the uid in parentheses: "小明(1001)".
    static QString nickWithUid(const zkVCard &card);
    // Only a sex of exactly "2" is a woman.
    static bool isWoman(const zkVCard &card);
    static QString sexPicture(const zkVCard &card);
    // Country, a blank, province, a blank, city; "null" province and city
    // are left out, the blanks stay.
    static QString fullPlace(const zkVCard &card);
    // The age and a blank when a birthday is given, then the place in brief:
    // province and city for China, the country elsewhere ("null" left out).
    static QString ageAndPlace(const zkVCard &card, const ZKCardBirth &birth);
};
