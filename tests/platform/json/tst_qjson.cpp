/*
 * Checks the JSON reader in two table-driven tests. QtTest fills each table from the slot ending
 * in _data and then runs the slot of the same name once per row. The first test compares the
 * success flag and the value that QJson::parse returns. The second puts a field into a small
 * object, parses it, and passes the resulting QVariant on to jsonText and jsonTruth.
 */
#include <QTest>

#include "qjson.h"

// The json layer: what parse gives for objects, arrays, single values and
// texts that are not JSON.
class TestQJson : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("object") << QByteArray("{\"a\":\"x\",\"n\":2}") << true
                                << QVariant(QVariantMap{{"a", "x"}, {"n", 2}});
        QTest::newRow("array") << QByteArray("[1,\"b\"]") << true << QVariant(QVariantList{1, "b"});
        QTest::newRow("single string") << QByteArray("\"充值\"") << true << QVariant(QStringLiteral("充值"));
        QTest::newRow("single number") << QByteArray(" 7 ") << true << QVariant(7);
        QTest::newRow("empty") << QByteArray() << false << QVariant();
        // In brackets this would be the valid array [1,2], so accepting a single value by wrapping
        // it must not let two through.
        QTest::newRow("two values") << QByteArray("1,2") << false << QVariant();
        QTest::newRow("truncated") << QByteArray("{\"a\":") << false << QVariant();
        // Here added brackets would give [1],[2], where the text itself closes the first one.
        QTest::newRow("closing a wrapper") << QByteArray("1],[2") << false << QVariant();
        QTest::newRow("plain text") << QByteArray("type=1") << false << QVariant();
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QVariant, value);
        QJson json(nullptr);
        // Starts as the opposite of the expected flag, so a parse that never writes the flag fails
        // the row.
        bool parsed = !ok;
        const QVariant got = json.parse(text, &parsed);
        QCOMPARE(parsed, ok);
        // Entries are compared as text, so it does not matter which number type holds the 2.
        if (value.metaType().id() == QMetaType::QVariantMap) {
            const QVariantMap map = got.toMap();
            QCOMPARE(map.value("a").toString(), QStringLiteral("x"));
            QCOMPARE(map.value("n").toString(), QStringLiteral("2"));
        } else if (value.isValid()) {
            // A list has no text form, so for the array row the size, 2, is what compares.
            QCOMPARE(got.toString(), value.toString());
            QCOMPARE(got.toList().size(), value.toList().size());
        } else {
            QVERIFY(got.isNull());
        }
    }

    // A field of an answer as text and as a flag, as the games list and the
    // account calls read them.
    void fieldReaders_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("truth");
        QTest::newRow("text") << QByteArray("\"武侠\"") << QStringLiteral("武侠") << true;
        QTest::newRow("empty text") << QByteArray("\"\"") << QString() << false;
        QTest::newRow("text 0") << QByteArray("\"0\"") << QStringLiteral("0") << false;
        QTest::newRow("text FALSE") << QByteArray("\"FALSE\"") << QStringLiteral("FALSE") << false;
        QTest::newRow("text true") << QByteArray("\"true\"") << QStringLiteral("true") << true;
        QTest::newRow("whole number") << QByteArray("12") << QStringLiteral("12") << true;
        // Above the 32-bit limit of 2147483647, yet a whole number still reads as plain digits
        // without an exponent.
        QTest::newRow("large whole number") << QByteArray("1.0e10") << QStringLiteral("10000000000") << true;
        // Beyond the 64-bit range of about 9.2e18, so the text keeps its exponent.
        QTest::newRow("whole number too large for an integer") << QByteArray("1e20") << QStringLiteral("1e+20") << true;
        // True although cutting it down to an integer would give 0.
        QTest::newRow("fraction") << QByteArray("0.5") << QStringLiteral("0.5") << true;
        QTest::newRow("zero") << QByteArray("0") << QStringLiteral("0") << false;
        QTest::newRow("true") << QByteArray("true") << QStringLiteral("true") << true;
        QTest::newRow("false") << QByteArray("false") << QStringLiteral("false") << false;
        QTest::newRow("null") << QByteArray("null") << QString() << false;
        QTest::newRow("object") << QByteArray("{\"a\":1}") << QString() << false;
        QTest::newRow("array") << QByteArray("[1]") << QString() << false;
    }
    void fieldReaders()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, text);
        QFETCH(bool, truth);
        QJson json(nullptr);
        bool ok = false;
        const QVariant value = json.parse("{\"f\":" + field + "}", &ok).toMap().value(QStringLiteral("f"));
        // Without this check a failed parse would yield an invalid value and could pass for the
        // null, object and array rows.
        QVERIFY(ok);
        QCOMPARE(jsonText(value), text);
        QCOMPARE(jsonTruth(value), truth);
        // A field the answer does not have.
        QCOMPARE(jsonText(QVariant()), QString());
        QVERIFY(!jsonTruth(QVariant()));
    }
};

QTEST_GUILESS_MAIN(TestQJson)
#include "tst_qjson.moc"
