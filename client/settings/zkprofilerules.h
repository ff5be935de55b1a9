#pragma once

#include <string>

#include <QString>

#include "kwbirth.h"

// The rules of the my-information page that need no widget: how card fields
// are shown, how long a signature may be, how many days a birth month offers.
class ZKProfileRules
{
public:
    // Longest signature, in UTF-16 code units.
    static constexpr int SignatureLimit = 70;
    // The age list runs from FirstAge to LastAge.
    static constexpr int FirstAge = 3;
    static constexpr int LastAge = 99;
    // Default head photos 1 to DefaultPhotoCount; the next table cell opens
    // the custom-avatar page.
    static constexpr int DefaultPhotoCount = 13;
    // A mobile number shorter than this is not shown.
    static constexpr int ShortestMobile = 7;

    // Characters 0 and 1 and the last one kept, each other one "*".
    static QString maskedMail(const QString &mail);
    // Characters 0 to 2 and the last one kept; empty when the number is too
    // short to be shown.
    static QString maskedMobile(const QString &mobile);

    // Days the day box offers for a month text: 31, 29 for "2" (any year), else 30.
    static int daysInMonth(const QString &monthText);

    // Cuts a signature longer than the limit: the surplus ending at the
    // cursor is removed and the cursor put where it began; when the cursor
    // stands too near the start the text keeps its beginning and the cursor
    // goes to 0. A character outside the BMP is never split. Returns false
    // when nothing had to be cut.
    static bool cutSignature(QString &text, int &cursor);
    // The same cut for any limit (UTF-16 code units).
    static bool cutText(QString &text, int &cursor, int limit);

    // The card's birthday (decimal seconds since 1970); all parts -1 when the
    // card gives none (see ZKCardBirth).
    static kw::Birth birthOfCard(const std::string &birthday);
    // Entry of the age box: the difference of the calendar years, less FirstAge.
    static int ageIndex(const kw::Birth &birth, const kw::Birth &today);

    // Picture of cell `n` (from 1) of the head-photo table: the default head
    // photos in 60 pixels, then the custom-avatar entry.
    static QString photoTablePicture(int n);
    // The number of a default head photo named by an avatar address or a
    // file: the text after the last "/" and before the last "_", when it is
    // one of "1" to DefaultPhotoCount; 0 for anything else.
    static int defaultPhotoNumber(const QString &avatar);
    // The default picture chosen in the head-photo table: 1 to
    // DefaultPhotoCount when `photoPath` is one of those pictures, else 0.
    static int chosenDefaultPhoto(const QString &photoPath);

    // What the birthday boxes show, and whether the user changed the age box
    // or the month and day boxes since the page was filled.
    struct BirthdayChoice
    {
        QString age;
        QString month;
        QString day;
        bool ageTouched = false;
        bool dateTouched = false;
    };
    // The birthday a save writes: seconds from 1970-01-01 UTC to local
    // midnight at the start of the chosen date. Nothing is invented: boxes
    // the user left alone that could not show the card's birthday (none, or
    // an age outside the list) keep the card's value (the whole birthday,
    // or its year). A day past the month's end is taken as its last day.
    static std::string savedBirthday(const std::string &cardBirthday, const BirthdayChoice &choice,
                                     const kw::Birth &today);
    // Local midnight at the start of the date, in seconds since 1970; a day
    // outside the month is clamped into it. Where the clocks skip midnight,
    // the first moment of that day.
    static qint64 midnightSeconds(int year, int month, int day);
};
