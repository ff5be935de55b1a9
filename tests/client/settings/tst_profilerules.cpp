// The my-information page's rules without widgets: the region tables and
// their orders, the masks, the month lengths, the signature cut and the
// reading of a card's birthday.
#include <QtTest>

#include "zkprofilerules.h"
#include "zkregionlists.h"

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// A character outside the BMP: two UTF-16 code units.
const QString Wide = QString::fromUcs4(U"\U0001F600", 1);

} // namespace

class tst_ProfileRules : public QObject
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
        QCOMPARE(QSet<QString>(countries.begin(), countries.end()).size(), 223);
        // Stored cards hold these texts byte for byte.
        QVERIFY(countries.contains(u("阿拉伯联合酋长国（阿联酋）")));
        QVERIFY(countries.contains(u("波斯尼亚和墨塞哥维那")));
        QVERIFY(countries.indexOf(u("日本")) == 4);
    }

    void provinceTable()
    {
        QMultiMap<QString, QString> map;
        map.insert(u("旧"), u("值"));
        ZKRegionLists::fillProvinceCityMap(map);
        QCOMPARE(map.size(), 472);
        // Each province is one run of the table, in table order.
        QCOMPARE(QString::fromUtf8(ZKRegionLists::ProvinceCityTable[0].province), u("安徽"));
        QCOMPARE(QString::fromUtf8(ZKRegionLists::ProvinceCityTable[0].city), u("安庆"));
        QCOMPARE(QString::fromUtf8(ZKRegionLists::ProvinceCityTable[471].province), u("台湾"));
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
        QTest::newRow("上海") << u("上海") << 19 << u("崇明区") << u("黄浦区");
        QTest::newRow("北京") << u("北京") << 17 << u("通州区") << u("东城区");
        QTest::newRow("重庆") << u("重庆") << 40 << u("彭水苗族土家族自治县") << u("渝中区");
        QTest::newRow("吉林 under 吉林") << u("吉林") << 9 << u("延边") << u("白城");
        QTest::newRow("海南 under 青海") << u("青海") << 8 << u("玉树") << u("果洛");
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
        if (count > 0) {
            QCOMPARE(cities.first(), first);
            QCOMPARE(cities.last(), last);
            QCOMPARE(QSet<QString>(cities.begin(), cities.end()).size(), count);
        }
        // Filling again gives the same content, nothing doubled.
        ZKRegionLists::fillProvinceCityMap(map);
        QCOMPARE(ZKRegionLists::cities(map, province), cities);
    }

    void entryIndex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<int>("expected");
        QTest::newRow("listed") << u("日本") << 1 << 4;
        QTest::newRow("null") << "null" << 1 << 1;
        QTest::newRow("NULL is a text") << "NULL" << 0 << 0;
        QTest::newRow("empty") << "" << 1 << 1;
        QTest::newRow("unknown") << u("火星") << 1 << 1;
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
        QTest::newRow("empty") << "" << "" << "" << "";
        QTest::newRow("short") << "ab" << "ab" << "123456" << "";
        QTest::newRow("three / seven") << "abc" << "abc" << "1234567" << "123***7";
        QTest::newRow("four") << "abcd" << "ab*d" << "13800138000" << "138*******0";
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
        QTest::newRow("2") << "2" << 29;
        QTest::newRow("empty") << "" << 30;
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
        const QString a65 = QString(30, 'a') + QString(35, 'b');
        const QString pasted = "0123456789";
        QTest::newRow("seventy stays") << QString(70, 'x') << 70 << QString(70, 'x') << 70;
        // Ten characters pasted at 30: the five before the new cursor go.
        QTest::newRow("paste at 30") << a65.left(30) + pasted + a65.mid(30) << 40
                                     << a65.left(30) + "01234" + a65.mid(30) << 35;
        QTest::newRow("whole text replaced") << QString(80, 'y') << 0 << QString(70, 'y') << 0;
        QTest::newRow("cursor near the start") << QString(80, 'y') << 5 << QString(70, 'y') << 0;
        // A wide character across the limit goes whole; the text is then 69 long.
        QTest::newRow("pair at the limit, start")
            << QString(69, 'c') + Wide + QString(9, 'd') << 0 << QString(69, 'c') << 0;
        QTest::newRow("pair at the cut's start")
            << QString(30, 'c') + Wide + QString(41, 'd') << 34 << QString(30, 'c') + QString(39, 'd') << 30;
        QTest::newRow("pair at the cut's end")
            << QString(30, 'c') + Wide + QString(40, 'd') << 31 << QString(29, 'c') + QString(40, 'd') << 29;
    }
    void signatureCut()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, expected);
        QFETCH(int, expectedCursor);
        const QString before = text;
        QCOMPARE(ZKProfileRules::cutSignature(text, cursor), before != expected);
        QCOMPARE(text, expected);
        QCOMPARE(cursor, expectedCursor);
        QVERIFY(text.size() <= ZKProfileRules::SignatureLimit);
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
        QTest::newRow("zero") << QByteArray("0") << -1;
        QTest::newRow("overflowing") << QByteArray("9223372036854775807") << -1;
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << -1;
        QTest::newRow("1990") << QByteArray("631195200") << 1990;
        QTest::newRow("before 1970") << QByteArray("-315576000") << 1960;
    }
    void birthOfCard()
    {
        QFETCH(QByteArray, birthday);
        QFETCH(int, year);
        const kw::Birth b = ZKProfileRules::birthOfCard(birthday.toStdString());
        QCOMPARE(b.year, year);
        QCOMPARE(b.month == -1, year == -1);
    }
};

QTEST_MAIN(tst_ProfileRules)
#include "tst_profilerules.moc"
