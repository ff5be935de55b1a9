// The my-information page's rules without widgets: the region tables and
// their orders, the masks, the month lengths, the signature cut, the reading
// of a card's birthday, and what a save writes for birthday, region and
// head photo.
#include <ctime>

#include <QTest>

#include "zkprofilerules.h"
#include "zkregionlists.h"

namespace {

// Literals in this source are UTF-8 bytes, so each Chinese text has to pass through here; a
// Latin-1 conversion would make one wrong character of every byte.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Expected value in the form a card stores: seconds since 1970 as decimal text. It uses the zone
// the process runs in, so rows built with it hold on a machine in any zone; midnightInZones pins
// absolute numbers instead.
std::string midnight(int year, int month, int day)
{
    return std::to_string(QDate(year, month, day).startOfDay().toSecsSinceEpoch());
}

// Local time of this process from now on.
void setZone(const QByteArray &zone)
{
    // Setting the variable alone is not enough: the C library keeps the zone it has already read
    // until tzset() makes it look at TZ again.
    qputenv("TZ", zone);
    ::tzset();
}

// A character outside the BMP: two UTF-16 code units.
const QString Wide = QString::fromUcs4(U"\U0001F600", 1);

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named like another plus
// "_data" is no test itself: it fills the table, and its partner then runs once per row, fetching
// the columns by name.
class TestProfileRules : public QObject
{
    Q_OBJECT

private slots:
    void countryTable()
    {
        const QStringList countries = ZKRegionLists::countries();
        QCOMPARE(countries.size(), 223);
        QCOMPARE(countries.first(), u("中国"));
        QCOMPARE(countries.at(1), u("蒙古"));
        QCOMPARE(countries.last(), u("巴拉圭"));
        // The set drops duplicates, so an equal size proves that no country is listed twice and
        // that looking a text up by index has one answer.
        QCOMPARE(QSet<QString>(countries.begin(), countries.end()).size(), 223);
        // Stored cards hold these texts byte for byte.
        QVERIFY(countries.contains(u("阿拉伯联合酋长国（阿联酋）")));
        QVERIFY(countries.contains(u("波斯尼亚和墨塞哥维那")));
        // The "listed" row of entryIndex relies on this same position, 4.
        QVERIFY(countries.indexOf(u("日本")) == 4);
    }

    void provinceTable()
    {
        QMultiMap<QString, QString> map;
        // A pair left over from before: the count of 472 below, not 473, shows that filling
        // replaces the content of the map instead of adding to it.
        map.insert(u("旧"), u("值"));
        ZKRegionLists::fillProvinceCityMap(map);
        QCOMPARE(map.size(), 472);
        // Each province is one run of the table, in table order.
        QCOMPARE(QString::fromUtf8(ZKRegionLists::ProvinceCityTable[0].province), u("安徽"));
        QCOMPARE(QString::fromUtf8(ZKRegionLists::ProvinceCityTable[0].city), u("安庆"));
        QCOMPARE(QString::fromUtf8(ZKRegionLists::ProvinceCityTable[471].province), u("台湾"));
        // Collects each province when it first differs from the one before. A province that comes
        // back after another one has started is already in the list and fails the check, with its
        // name as the message.
        QStringList runs;
        for (int i = 0; i < ZKRegionLists::PairCount; ++i) {
            const QString p = QString::fromUtf8(ZKRegionLists::ProvinceCityTable[i].province);
            if (runs.isEmpty() || runs.last() != p) {
                QVERIFY2(!runs.contains(p), qPrintable(p));
                runs.append(p);
            }
        }
        QCOMPARE(runs.size(), 34);

        // Key order is code-unit order, not pronunciation.
        const QStringList provinces = ZKRegionLists::provinces(map);
        // QString compares UTF-16 code units, so 上 (U+4E0A) comes first and 黑 (U+9ED1) last. The
        // space that ends each piece of the literal matters: without it, split() would join the
        // last province of one piece to the first of the next.
        const QStringList expected = u("上海 云南 内蒙古 北京 台湾 吉林 四川 天津 宁夏 安徽 山东 山西 广东 广西 新疆 江苏 "
                                       "江西 河北 河南 浙江 海南 湖北 湖南 澳门 甘肃 福建 西藏 贵州 辽宁 重庆 陕西 青海 "
                                       "香港 黑龙江").split(' ');
        QCOMPARE(provinces, expected);
    }

    void citiesOfProvince_data()
    {
        QTest::addColumn<QString>("province");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // First and last pin the order in which cities() returns its list as well as its content.
        // 崇明区 and 通州区, first here, are also the cities that savedRegion_data shows in the boxes
        // for 上海 and 北京 when the card's own value could not be shown.
        QTest::newRow("上海") << u("上海") << 19 << u("崇明区") << u("黄浦区");
        QTest::newRow("北京") << u("北京") << 17 << u("通州区") << u("东城区");
        QTest::newRow("重庆") << u("重庆") << 40 << u("彭水苗族土家族自治县") << u("渝中区");
        QTest::newRow("吉林 under 吉林") << u("吉林") << 9 << u("延边") << u("白城");
        QTest::newRow("海南 under 青海") << u("青海") << 8 << u("玉树") << u("果洛");
        // One pair with an empty city gives a list holding one empty text. That differs from the
        // two rows below, where the province is no key of the map and the list itself is empty.
        QTest::newRow("澳门: one empty city") << u("澳门") << 1 << QString() << QString();
        QTest::newRow("no key") << u("中国") << 0 << QString() << QString();
        QTest::newRow("empty") << QString() << 0 << QString() << QString();
    }
    void citiesOfProvince()
    {
        QFETCH(QString, province);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QMultiMap<QString, QString> map;
        ZKRegionLists::fillProvinceCityMap(map);
        const QStringList cities = ZKRegionLists::cities(map, province);
        QCOMPARE(cities.size(), count);
        // first() and last() must not be called on an empty list, so rows with count 0 stop at the
        // size check.
        if (count > 0) {
            QCOMPARE(cities.first(), first);
            QCOMPARE(cities.last(), last);
            QCOMPARE(QSet<QString>(cities.begin(), cities.end()).size(), count);
        }
        // Filling again gives the same content, nothing doubled.
        ZKRegionLists::fillProvinceCityMap(map);
        // Lists compare element by element, so the second fill must also keep the order of the
        // cities.
        QCOMPARE(ZKRegionLists::cities(map, province), cities);
    }

    void entryIndex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<int>("expected");
        // The fallback is the index returned when the text is not found. Here 日本 is found at 4 and
        // the fallback of 1 plays no part.
        QTest::newRow("listed") << u("日本") << 1 << 4;
        QTest::newRow("null") << "null" << 1 << 1;
        QTest::newRow("NULL is a text") << "NULL" << 0 << 0;
        QTest::newRow("empty") << "" << 1 << 1;
        QTest::newRow("unknown") << u("火星") << 1 << 1;
        // Index 0 is a valid hit and must not be taken for "not found", which would return 1 here.
        QTest::newRow("first entry") << u("中国") << 1 << 0;
    }
    void entryIndex()
    {
        QFETCH(QString, text);
        QFETCH(int, fallback);
        QFETCH(int, expected);
        QCOMPARE(ZKRegionLists::entryIndex(ZKRegionLists::countries(), text, fallback), expected);
    }

    void masks_data()
    {
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("maskedMail");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("maskedMobile");
        // Every row carries two independent cases, a mail address and a mobile number, each
        // followed by its masked form.
        QTest::newRow("empty") << "" << "" << "" << "";
        // Too short to mask, the two differ: a mail address of up to three characters is returned
        // as it is, while a number of fewer than seven gives an empty text.
        QTest::newRow("short") << "ab" << "ab" << "123456" << "";
        QTest::newRow("three / seven") << "abc" << "abc" << "1234567" << "123***7";
        // A mail address keeps two characters in front and one at the end, a number three and one,
        // with one star for each character between. 13800138000 has 11 characters, so 11 - 3 - 1 =
        // 7 stars.
        QTest::newRow("four") << "abcd" << "ab*d" << "13800138000" << "138*******0";
        // The masks know nothing of the structure of the text: the @ and the dots are starred too,
        // and a leading + counts as one of the three characters kept.
        QTest::newRow("eleven") << "ab@qq.com.c" << "ab********c" << "+8613800138000" << "+86**********0";
        // Whole characters are kept or starred, never halves of one.
        QTest::newRow("wide characters") << Wide + Wide + Wide + Wide << Wide + Wide + "*" + Wide
                                         << "123" + Wide + "567" << "123***7";
    }
    void masks()
    {
        QFETCH(QString, mail);
        QFETCH(QString, maskedMail);
        QFETCH(QString, mobile);
        QFETCH(QString, maskedMobile);
        QCOMPARE(ZKProfileRules::maskedMail(mail), maskedMail);
        QCOMPARE(ZKProfileRules::maskedMobile(mobile), maskedMobile);
    }

    void daysInMonth_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("days");
        for (const char *m : {"1", "3", "5", "7", "8", "10", "12"})
            QTest::newRow(m) << QString::fromLatin1(m) << 31;
        for (const char *m : {"4", "6", "9", "11"})
            QTest::newRow(m) << QString::fromLatin1(m) << 30;
        // The function gets no year, so February offers 29 days; savedBirthday brings the 29th
        // down to the 28th when the year turns out to be a common one.
        QTest::newRow("2") << "2" << 29;
        QTest::newRow("empty") << "" << 30;
        // January has 31 days, so 30 shows that the month is matched as exact text and that
        // anything else gets the default of 30.
        QTest::newRow("01 is no month text") << "01" << 30;
    }
    void daysInMonth()
    {
        QFETCH(QString, month);
        QFETCH(int, days);
        QCOMPARE(ZKProfileRules::daysInMonth(month), days);
    }

    void signatureCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCursor");
        // With the ten pasted characters the text has 75, five over the limit of 70. Positions 35
        // to 39 go, which are the pasted "56789", and the cursor moves from 40 to 35.
        const QString a65 = QString(30, 'a') + QString(35, 'b');
        const QString pasted = "0123456789";
        QTest::newRow("seventy stays") << QString(70, 'x') << 70 << QString(70, 'x') << 70;
        // Ten characters pasted at 30: the five before the new cursor go.
        QTest::newRow("paste at 30") << a65.left(30) + pasted + a65.mid(30) << 40
                                     << a65.left(30) + "01234" + a65.mid(30) << 35;
        // With the cursor at 0 there is nothing before it to remove, so the ten surplus characters
        // go elsewhere and the cursor stays.
        QTest::newRow("whole text replaced") << QString(80, 'y') << 0 << QString(70, 'y') << 0;
        // Ten are over the limit but only five stand before the cursor, so it stops at 0 instead
        // of going negative.
        QTest::newRow("cursor near the start") << QString(80, 'y') << 5 << QString(70, 'y') << 0;
        // A wide character across the limit goes whole; the text is then 69 long.
        QTest::newRow("pair at the limit, start")
            << QString(69, 'c') + Wide + QString(9, 'd') << 0 << QString(69, 'c') << 0;
        // 73 code units, three too many: the cut would be 31 to 33, and 31 is the second half of
        // the wide character at 30 and 31. The cut widens to start at 30, which removes four units
        // and leaves 69 with the cursor at 30.
        QTest::newRow("pair at the cut's start")
            << QString(30, 'c') + Wide + QString(41, 'd') << 34 << QString(30, 'c') + QString(39, 'd') << 30;
        // 72 code units, two too many: the cut would be 29 and 30 and end between the halves of
        // the wide character. It widens to take 31 as well, leaving 29 + 40 = 69.
        QTest::newRow("pair at the cut's end")
            << QString(30, 'c') + Wide + QString(40, 'd') << 31 << QString(29, 'c') + QString(40, 'd') << 29;
    }
    void signatureCut()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, expected);
        QFETCH(int, expectedCursor);
        // cutSignature changes text and cursor in place, so the original is kept to work out the
        // expected return value: true exactly when the row expects a different text.
        const QString before = text;
        QCOMPARE(ZKProfileRules::cutSignature(text, cursor), before != expected);
        QCOMPARE(text, expected);
        QCOMPARE(cursor, expectedCursor);
        QVERIFY(text.size() <= ZKProfileRules::SignatureLimit);
        // Checks both directions, since a cut can leave either half behind: a high surrogate
        // without its low one, or a low one without its high one.
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i).isHighSurrogate())
                QVERIFY(i + 1 < text.size() && text.at(i + 1).isLowSurrogate());
            if (text.at(i).isLowSurrogate())
                QVERIFY(i > 0 && text.at(i - 1).isHighSurrogate());
        }
    }

    void birthOfCard_data()
    {
        QTest::addColumn<QByteArray>("birthday");
        QTest::addColumn<int>("year");
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("not a number") << QByteArray("abc") << -1;
        // Zero is a valid time in 1970 but counts as no birthday. Negative values do count, as the
        // last row shows.
        QTest::newRow("zero") << QByteArray("0") << -1;
        // This is the largest signed 64-bit number: it parses, yet lies far outside the dates that
        // can be handled. The next row fails earlier, because it does not fit into 64 bits.
        QTest::newRow("overflowing") << QByteArray("9223372036854775807") << -1;
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << -1;
        // Noon UTC on 1 January, not midnight, so that the local year is still 1990 in zones west
        // of Greenwich. The 1960 row is noon UTC as well.
        QTest::newRow("1990") << QByteArray("631195200") << 1990;
        QTest::newRow("before 1970") << QByteArray("-315576000") << 1960;
    }
    void birthOfCard()
    {
        QFETCH(QByteArray, birthday);
        QFETCH(int, year);
        const kw::Birth b = ZKProfileRules::birthOfCard(birthday.toStdString());
        QCOMPARE(b.year, year);
        // Both sides are truth values: the month is -1 exactly when the year is, so a birthday is
        // never half set.
        QCOMPARE(b.month == -1, year == -1);
    }

    // Boxes that could not show the card's birthday and were left alone
    // keep it; what the user chose is saved at local midnight.
    void savedBirthday_data()
    {
        QTest::addColumn<std::string>("card");
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("ageTouched");
        QTest::addColumn<bool>("dateTouched");
        // The std::string values in the rows are spelled out because a bare literal would be
        // stored as a QString, which does not match the type of this column.
        QTest::addColumn<std::string>("saved");
        const std::string old = midnight(1900, 5, 5);
        // A card time that is not midnight. The "shown, untouched" row expects midnight of the
        // same day, so a birthday the boxes can show is written anew even if nobody touched them.
        const std::string noon = std::to_string(QDateTime(QDate(1994, 8, 31), QTime(12, 0)).toSecsSinceEpoch());
        QTest::newRow("none, untouched") << std::string() << "3" << "1" << "1" << false << false << std::string();
        QTest::newRow("not a number, untouched") << std::string("abc") << "3" << "1" << "1" << false << false
                                                 << std::string("abc");
        QTest::newRow("age off the list, untouched") << old << "" << "5" << "5" << false << false << old;
        // The age box is empty, so the year comes from the card (1900), while month and day come
        // from the boxes.
        QTest::newRow("age off the list, day chosen") << old << "" << "5" << "9" << false << true
                                                      << midnight(1900, 5, 9);
        QTest::newRow("shown, untouched") << noon << "30" << "8" << "31" << false << false << midnight(1994, 8, 31);
        // The birth year is this year minus the age, 2024 - 30 = 1994, whether or not the birthday
        // has already passed: 15 June is still ahead of the fixed 1 June.
        QTest::newRow("all chosen") << std::string() << "30" << "6" << "15" << true << true << midnight(1994, 6, 15);
        QTest::newRow("age chosen, date shown") << noon << "40" << "8" << "31" << true << false
                                                << midnight(1984, 8, 31);
        // 2024 - 29 = 1995 has no 29 February, so the day is clamped to 28; with age 28 in the
        // next row the year is 1996 and the 29th stays.
        QTest::newRow("29 February, common year") << std::string() << "29" << "2" << "29" << true << true
                                                  << midnight(1995, 2, 28);
        QTest::newRow("29 February, leap year") << std::string() << "28" << "2" << "29" << true << true
                                                << midnight(1996, 2, 29);
        QTest::newRow("31st of a 30-day month") << std::string() << "30" << "4" << "31" << true << true
                                                << midnight(1994, 4, 30);
        // One touched box is enough for all of them to count: the untouched age of 3 gives 2021,
        // although the card had no birthday.
        QTest::newRow("none, month chosen") << std::string() << "3" << "7" << "1" << false << true
                                            << midnight(2021, 7, 1);
    }
    void savedBirthday()
    {
        QFETCH(std::string, card);
        QFETCH(QString, age);
        QFETCH(QString, month);
        QFETCH(QString, day);
        QFETCH(bool, ageTouched);
        QFETCH(bool, dateTouched);
        QFETCH(std::string, saved);
        // A fixed today, since the expected years are computed from 2024 and would drift with the
        // real date.
        kw::Birth today;
        today.year = 2024;
        today.month = 6;
        today.day = 1;
        ZKProfileRules::BirthdayChoice choice;
        choice.age = age;
        choice.month = month;
        choice.day = day;
        choice.ageTouched = ageTouched;
        choice.dateTouched = dateTouched;
        QCOMPARE(ZKProfileRules::savedBirthday(card, choice, today), saved);
    }

    // Local midnight as the zone has it, also where the clocks skip it.
    void midnightInZones_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        // Row values must have exactly the type of the column, so the plain integer literals below
        // are wrapped in qint64.
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << 1990 << 1 << 1 << qint64(631123200);
        // The offset was +09 that summer instead of +08, so this is one hour earlier than a fixed
        // offset would give.
        QTest::newRow("Shanghai, summer time of 1990") << QByteArray("Asia/Shanghai") << 1990 << 7 << 1
                                                       << qint64(646758000);
        // Clocks went from 00:00 to 01:00: the day begins at 01:00 (-02).
        QTest::newRow("Sao Paulo, midnight skipped") << QByteArray("America/Sao_Paulo") << 2018 << 11 << 4
                                                     << qint64(1541300400);
        // Exactly 86400 seconds before the row above: 3 November starts at 00:00 (-03) and lasts a
        // full 24 hours, and the next day then starts at 01:00.
        QTest::newRow("Sao Paulo, day before") << QByteArray("America/Sao_Paulo") << 2018 << 11 << 3
                                               << qint64(1541214000);
        // 30 February 2023 becomes the 28th instead of rolling over into March.
        QTest::newRow("clamped into February") << QByteArray("Asia/Shanghai") << 2023 << 2 << 30
                                               << qint64(1677513600);
    }
    void midnightInZones()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(qint64, seconds);
        const QByteArray before = qgetenv("TZ");
        setZone(zone);
        const qint64 got = ZKProfileRules::midnightSeconds(year, month, day);
        // The zone is switched before the comparison because a failing QCOMPARE returns from the
        // function at once and would leave this row's zone set for the tests that follow.
        setZone(before);
        QCOMPARE(got, seconds);
    }

    void defaultPhotoNumber_data()
    {
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<int>("number");
        // Tells the two functions apart: defaultPhotoNumber reads a number from any path, while
        // chosenDefaultPhoto gives it only for a picture of the built-in table and 0 otherwise.
        QTest::addColumn<bool>("chosenInTable");
        QTest::newRow("table picture 5") << ":/img/headphoto/5_60.png" << 5 << true;
        QTest::newRow("table picture 13") << ":/img/headphoto/13_60.png" << 13 << true;
        QTest::newRow("address of 7") << "http://s.example/avatar/default/7_60.png" << 7 << false;
        QTest::newRow("relative 1") << "avatar/default/1_60.png" << 1 << false;
        // Table numbers run from 1 to 13, so 14 yields 0 although the path has the same form; 0
        // and a leading zero are turned down too.
        QTest::newRow("custom-avatar entry") << ":/img/headphoto/14_60.png" << 0 << false;
        QTest::newRow("zero") << ":/img/headphoto/0_60.png" << 0 << false;
        QTest::newRow("leading zero") << ":/img/headphoto/05_60.png" << 0 << false;
        QTest::newRow("downloaded file") << "/home/u/.local/share/lorvanet/avatar/ab12_60.png" << 0 << false;
        // Only the file name counts for the number, so a downloaded file that happens to be called
        // 3 gives 3. It still must not pass for a choice made in the table.
        QTest::newRow("downloaded file named 3") << "/home/u/.local/share/lorvanet/avatar/3_60.png" << 3 << false;
        QTest::newRow("no underscore") << "http://s.example/avatar/9" << 9 << false;
        QTest::newRow("empty") << "" << 0 << false;
    }
    void defaultPhotoNumber()
    {
        QFETCH(QString, avatar);
        QFETCH(int, number);
        QFETCH(bool, chosenInTable);
        QCOMPARE(ZKProfileRules::defaultPhotoNumber(avatar), number);
        QCOMPARE(ZKProfileRules::chosenDefaultPhoto(avatar), chosenInTable ? number : 0);
    }

    // Region boxes that replaced an unknown card value by a first entry
    // keep the card's value unless the user chose.
    void savedRegion_data()
    {
        // The lists hold country, province and city in this order: what the card has, what the
        // boxes show, and what is to be saved.
        QTest::addColumn<QStringList>("card");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("touched"); // c country, p province, y city
        QTest::addColumn<QStringList>("saved");
        const QStringList beijing = {u("中国"), u("北京"), u("海淀区")};
        QTest::newRow("known, untouched") << beijing << beijing << "" << beijing;
        QTest::newRow("known, city chosen") << beijing << QStringList{u("中国"), u("北京"), u("通州区")} << "y"
                                            << QStringList{u("中国"), u("北京"), u("通州区")};
        // 蒙古 is entry 1 of the country table, the fallback that entryIndex returns for an unknown
        // text. Saving what the boxes show would overwrite the card with it.
        QTest::newRow("unknown country, untouched") << QStringList{u("火星"), "", ""}
                                                    << QStringList{u("蒙古"), u("北京"), u("海淀区")} << ""
                                                    << QStringList{u("火星"), "", ""};
        QTest::newRow("empty country, untouched") << QStringList{"", "", ""} << QStringList{u("蒙古"), "", ""} << ""
                                                  << QStringList{"", "", ""};
        // The province and city boxes still show Chinese places, but these belong only to 中国 and
        // are saved empty for any other country here.
        QTest::newRow("unknown country, Japan chosen") << QStringList{u("火星"), "", ""}
                                                       << QStringList{u("日本"), u("北京"), u("海淀区")} << "c"
                                                       << QStringList{u("日本"), "", ""};
        QTest::newRow("unknown province, untouched") << QStringList{u("中国"), u("火星"), u("闵行区")}
                                                     << QStringList{u("中国"), u("上海"), u("闵行区")} << ""
                                                     << QStringList{u("中国"), u("火星"), u("闵行区")};
        QTest::newRow("empty province, untouched") << QStringList{u("中国"), "", ""}
                                                   << QStringList{u("中国"), u("上海"), u("崇明区")} << ""
                                                   << QStringList{u("中国"), "", ""};
        // The city box was not touched, yet its 延边 is saved: a city belongs to its province, so
        // choosing the province also accepts the city shown with it.
        QTest::newRow("unknown province, province chosen") << QStringList{u("中国"), u("火星"), ""}
                                                           << QStringList{u("中国"), u("吉林"), u("延边")} << "p"
                                                           << QStringList{u("中国"), u("吉林"), u("延边")};
        QTest::newRow("unknown city, untouched") << QStringList{u("中国"), u("北京"), u("浦东")}
                                                 << QStringList{u("中国"), u("北京"), u("通州区")} << ""
                                                 << QStringList{u("中国"), u("北京"), u("浦东")};
        // Touching the country alone accepts all three boxes, and the card's unknown city is
        // dropped.
        QTest::newRow("unknown city, country chosen again") << QStringList{u("中国"), u("北京"), u("浦东")}
                                                            << QStringList{u("中国"), u("上海"), u("崇明区")} << "c"
                                                            << QStringList{u("中国"), u("上海"), u("崇明区")};
        QTest::newRow("China chosen from abroad") << QStringList{u("日本"), "", ""}
                                                  << QStringList{u("中国"), u("上海"), u("崇明区")} << "c"
                                                  << QStringList{u("中国"), u("上海"), u("崇明区")};
        // Untouched does not always mean unchanged: a known country other than 中国 loses the
        // province and city the card held.
        QTest::newRow("abroad: no province or city") << QStringList{u("日本"), u("北京"), u("海淀区")}
                                                     << QStringList{u("日本"), u("北京"), u("海淀区")} << ""
                                                     << QStringList{u("日本"), "", ""};
    }
    void savedRegion()
    {
        QFETCH(QStringList, card);
        QFETCH(QStringList, shown);
        QFETCH(QString, touched);
        QFETCH(QStringList, saved);
        QMultiMap<QString, QString> map;
        ZKRegionLists::fillProvinceCityMap(map);
        ZKRegionLists::RegionChoice choice;
        choice.shown = {shown.at(0), shown.at(1), shown.at(2)};
        choice.countryTouched = touched.contains('c');
        choice.provinceTouched = touched.contains('p');
        choice.cityTouched = touched.contains('y');
        const ZKRegionLists::Region got =
            ZKRegionLists::savedRegion(map, {card.at(0), card.at(1), card.at(2)}, choice);
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // the macro's arguments.
        QCOMPARE((QStringList{got.country, got.province, got.city}), saved);
    }
};

// The test class is defined in a source file and not in a header, so its moc output has to be
// included here; without it the meta-object that Qt Test uses to find the slots would be missing.
QTEST_MAIN(TestProfileRules)
#include "tst_profilerules.moc"
