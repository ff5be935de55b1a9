/*
 * Feeds birthday texts, given as seconds since 1970, to ZKCardBirth::fromCard() and compares the
 * age, month and day, and star sign it derives. One table covers ordinary dates, the edges between
 * signs, and input that counts as not given. The present moment is passed in as Now, so the ages
 * do not drift, but the local dates still rely on the time zone set for the run.
 */
#include <QTest>

#include "zkcardbirth.h"

// A card's birthday as every contact window reads it, under TZ=Asia/Shanghai
// (set by CTest) and a pinned present moment: 2026-12-17 12:00 +08:00.
class TestZKCardBirth : public QObject
{
    Q_OBJECT

    static constexpr qint64 Now = 1797480000;

private slots:
    void readsTheCardBirthday_data()
    {
        QTest::addColumn<QByteArray>("birthday");
        QTest::addColumn<int>("age");           // -1: not given
        QTest::addColumn<QString>("monthDay");
        QTest::addColumn<QString>("sign");
        QTest::newRow("empty") << QByteArray() << -1 << "" << "";
        QTest::newRow("not a number") << QByteArray("abc") << -1 << "" << "";
        QTest::newRow("exponent") << QByteArray("1e9") << -1 << "" << "";
        // Zero counts as not given, although negative numbers are accepted as dates before 1970.
        QTest::newRow("zero") << QByteArray("0") << -1 << "" << "";
        // Local midnight: read in UTC it would be the day before.
        QTest::newRow("23 September") << QByteArray("811785600") << 31 << "9月23日" << "天秤座";
        // The age is the difference of the years, 2026 - 1990 = 36, although 22 December is still
        // five days away.
        QTest::newRow("22 December") << QByteArray("661795200") << 36 << "12月22日" << "摩羯座";
        QTest::newRow("19 January") << QByteArray("979833600") << 25 << "1月19日" << "摩羯座";
        // One day, 86400 seconds, after the row above, and the sign changes.
        QTest::newRow("20 January") << QByteArray("979920000") << 25 << "1月20日" << "水瓶座";
        QTest::newRow("before 1970") << QByteArray("-305193600") << 66 << "5月1日" << "金牛座";
        QTest::newRow("29 February") << QByteArray("951753600") << 26 << "2月29日" << "双鱼座";
        // Calendar years: the birthday later this year already counts.
        QTest::newRow("later in the year") << QByteArray("820339200") << 31 << "12月31日" << "摩羯座";
        // An age of 0 is a real result, which is why -1 marks a missing one.
        QTest::newRow("this year") << QByteArray("1767196800") << 0 << "1月1日" << "摩羯座";
        QTest::newRow("1900") << QByteArray("-2208974400") << 126 << "1月1日" << "摩羯座";
        // One day before the row above, so in 1899, and no longer accepted.
        QTest::newRow("before 1900") << QByteArray("-2209060800") << -1 << "" << "";
        // One second after Now: the limit is the present moment, not the end of the day.
        QTest::newRow("later today") << QByteArray("1797480001") << -1 << "" << "";
        QTest::newRow("next year") << QByteArray("1830000000") << -1 << "" << "";
        QTest::newRow("past year 9999") << QByteArray("253402300800") << -1 << "" << "";
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << -1 << "" << "";
        QTest::newRow("before year 1") << QByteArray("-62135596801") << -1 << "" << "";
        // The lowest 64-bit value, where negating or subtracting would overflow.
        QTest::newRow("smallest number") << QByteArray("-9223372036854775808") << -1 << "" << "";
    }
    void readsTheCardBirthday()
    {
        QFETCH(QByteArray, birthday);
        QFETCH(int, age);
        QFETCH(QString, monthDay);
        QFETCH(QString, sign);
        const ZKCardBirth birth = ZKCardBirth::fromCard(birthday.toStdString(), Now);
        QCOMPARE(birth.isGiven(), age != -1);
        QCOMPARE(birth.age(), age);
        QCOMPARE(birth.ageText(), age == -1 ? QString() : QString::number(age));
        QCOMPARE(birth.monthDayText(), monthDay);
        QCOMPARE(birth.constellation(), sign);
        // A birthday that is not given must leave no part of a date behind.
        if (age == -1) {
            QCOMPARE(birth.date().year, -1);
            QCOMPARE(birth.date().month, -1);
            QCOMPARE(birth.date().day, -1);
        }
    }
};

QTEST_GUILESS_MAIN(TestZKCardBirth)
#include "tst_zkcardbirth.moc"
