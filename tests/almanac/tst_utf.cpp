/*
 * Runs text through Utf16ToUtf8 and Utf8ToUtf16 and compares the results with Qt's own strings. Qt
 * Test runs each test once per row of the _data slot that shares its name, so a new case needs
 * only a new row. Well-formed text goes out and back, while malformed bytes are fed only to the
 * UTF-8 decoder.
 */
#include <QObject>
#include <QString>
#include <QTest>

#include "utf.h"

using namespace phprpc;

// The exports take UTF-16 from the callers and hand back the service's UTF-8
// as UTF-16: every character must survive, and broken bytes must not.
class TestUtf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textSurvivesBothWays_data();
    void textSurvivesBothWays();
    void brokenBytesBecomeReplacementCharacters_data();
    void brokenBytesBecomeReplacementCharacters();
};

void TestUtf::textSurvivesBothWays_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("uid=42&x");
    QTest::newRow("chinese") << QStringLiteral("玩家一号");
    QTest::newRow("latin-1 and beyond") << QStringLiteral("üßé€");
    QTest::newRow("outside the BMP") << QStringLiteral("😀𠀋");
    QTest::newRow("empty") << QString();
}

void TestUtf::textSurvivesBothWays()
{
    QFETCH(QString, text);
    const std::string utf8 = Utf16ToUtf8(text.toStdU16String());
    // Checked against Qt first, because two conversions with matching errors could still pass the
    // round trip below.
    QCOMPARE(QByteArray::fromStdString(utf8), text.toUtf8());
    QCOMPARE(QString::fromStdU16String(Utf8ToUtf16(utf8)), text);
}

void TestUtf::brokenBytesBecomeReplacementCharacters_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString r = QString(QChar(0xFFFD));
    // The literal is split because \x takes in every hex digit that follows, and b is one.
    QTest::newRow("stray continuation") << QByteArray("a\x80" "b") << QStringLiteral("a") + r + "b";
    QTest::newRow("invalid lead") << QByteArray("\xff") << r;
    QTest::newRow("cut at the end") << QByteArray("x\xe4\xb8") << QStringLiteral("x") + r;
    // The two bytes give a single U+FFFD, and the z that breaks the sequence off is kept.
    QTest::newRow("cut in the middle") << QByteArray("\xe4\xb8z") << r + "z";
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << r;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << r;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << r;
}

void TestUtf::brokenBytesBecomeReplacementCharacters()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdU16String(Utf8ToUtf16(bytes.toStdString())), text);
}

QTEST_GUILESS_MAIN(TestUtf)
#include "tst_utf.moc"
