/*
 * Checks that eight text fields survive being packed into one byte string and unpacked again, and
 * that malformed input is refused on both sides. The byte 0x01 separates the fields, so the rules
 * under test are exactly eight fields, no separator inside one, and a total within MaxBytes. The
 * data rows start from eight(), a valid request, and spoil one thing each, so that a refusal has a
 * single cause.
 */
#include <QTest>

#include "gamelaunchmessage.h"

// The launch request between a game window's account assistant and the client.
class TestGameLaunchMessage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // These bytes are UTF-8 for the character on the right. A failure here skips the remaining
    // tests, which use Chinese text.
    void initTestCase() { QVERIFY(QString::fromLocal8Bit("\xe5\xa4\xa7") == QStringLiteral("大")); }
    void roundTrip_data();
    void roundTrip();
    void composeRefuses_data();
    void composeRefuses();
    void parseRefuses_data();
    void parseRefuses();
};

// Returned by value, so a row can change its copy through the GameLaunchMessage field indexes
// without touching the others.
static QStringList eight()
{
    return {QStringLiteral("三国群英"), "/tmp/icon.png", "http://127.0.0.1:8080/servers", "10086", "tok", "2",
            "20001", QStringLiteral("小号一")};
}

void TestGameLaunchMessage::roundTrip_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("Chinese name and note") << eight();
    QStringList emptyName = eight();
    emptyName[GameLaunchMessage::DisplayName].clear();
    QTest::newRow("empty display name still eight fields") << emptyName;
    QTest::newRow("all empty") << QStringList(8, QString());
}

void TestGameLaunchMessage::roundTrip()
{
    QFETCH(QStringList, fields);
    const std::optional<QByteArray> bytes = GameLaunchMessage::compose(fields);
    QVERIFY(bytes.has_value());
    // Eight fields need seven separators, also when fields are empty.
    QCOMPARE(bytes->count('\x01'), 7);
    QVERIFY(!bytes->endsWith('\x01') || fields.last().isEmpty());
    // A refusal turns into a one-entry list and fails the comparison, where dereferencing an empty
    // optional would be undefined.
    QCOMPARE(GameLaunchMessage::parse(*bytes).value_or(QStringList{"none"}), fields);
}

void TestGameLaunchMessage::composeRefuses_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("seven") << eight().mid(0, 7);
    QTest::newRow("nine") << (eight() << "extra");
    QStringList withSeparator = eight();
    withSeparator[GameLaunchMessage::DisplayName] = QStringLiteral("a\u0001b");
    QTest::newRow("separator inside a field") << withSeparator;
    QStringList huge = eight();
    // This field alone uses up MaxBytes; the separators and other fields push the total over it.
    huge[GameLaunchMessage::ServerListUrl] = QString(GameLaunchMessage::MaxBytes, QLatin1Char('x'));
    QTest::newRow("too long") << huge;
}

void TestGameLaunchMessage::composeRefuses()
{
    QFETCH(QStringList, fields);
    QVERIFY(!GameLaunchMessage::compose(fields).has_value());
}

void TestGameLaunchMessage::parseRefuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    // Split literals, because \x takes as many hex digits as follow: "\x01b" would be one escape.
    QTest::newRow("seven fields") << QByteArray("a\x01" "b\x01" "c\x01" "d\x01" "e\x01" "f\x01" "g");
    QTest::newRow("nine fields") << QByteArray("a\x01" "b\x01" "c\x01" "d\x01" "e\x01" "f\x01" "g\x01" "h\x01" "i");
    QByteArray huge(GameLaunchMessage::MaxBytes + 1, 'x');
    // Separators at 0, 10, up to 60 make eight fields, so only the length, one byte past MaxBytes,
    // can cause the refusal.
    for (int i = 0; i < 7; ++i)
        huge[i * 10] = '\x01';
    QTest::newRow("eight fields but oversized") << huge;
}

void TestGameLaunchMessage::parseRefuses()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!GameLaunchMessage::parse(bytes).has_value());
}

QTEST_GUILESS_MAIN(TestGameLaunchMessage)
#include "tst_gamelaunchmessage.moc"
