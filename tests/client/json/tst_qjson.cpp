/*
 * Feeds a table of texts to QJson::parse and checks the success flag and the value. Values are
 * compared through their string form, so it does not matter which number type the parser chose.
 */
#include <QtTest>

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
        QTest::newRow("two values") << QByteArray("1,2") << false << QVariant();
        QTest::newRow("truncated") << QByteArray("{\"a\":") << false << QVariant();
        // Put between brackets this would read [1],[2], so a parser that wraps single values in an
        // array must not let the text close the wrapper.
        QTest::newRow("closing a wrapper") << QByteArray("1],[2") << false << QVariant();
        QTest::newRow("plain text") << QByteArray("type=1") << false << QVariant();
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QVariant, value);
        QJson json(nullptr);
        // Starts as the opposite of the expected flag, so a parse that leaves it untouched fails.
        bool parsed = !ok;
        const QVariant got = json.parse(text, &parsed);
        QCOMPARE(parsed, ok);
        if (value.metaType().id() == QMetaType::QVariantMap) {
            const QVariantMap map = got.toMap();
            QCOMPARE(map.value("a").toString(), QStringLiteral("x"));
            QCOMPARE(map.value("n").toString(), QStringLiteral("2"));
        } else if (value.isValid()) {
            QCOMPARE(got.toString(), value.toString());
            // A list has no string form and a single value no list form, so the two comparisons
            // complement each other: [1,"b"] is told by its size of 2.
            QCOMPARE(got.toList().size(), value.toList().size());
        } else {
            QVERIFY(got.isNull());
        }
    }
};

QTEST_GUILESS_MAIN(TestQJson)
#include "tst_qjson.moc"
