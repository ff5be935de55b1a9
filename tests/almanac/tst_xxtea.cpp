/*
 * Compares XxteaEncrypt and XxteaDecrypt with a PHP script started through runPhp, and tests the
 * word packing beneath them. Bytes travel to and from the script as hex, so zeros and other
 * unprintable values arrive intact. The plain text is packed into little-endian 32-bit words
 * followed by a word holding its byte length. On the way back that length decides how many bytes
 * are returned, and one that does not fit yields an empty optional, which is how wrong keys and
 * damaged data show up.
 */
#include <QByteArray>
#include <QObject>
#include <QTest>

#include "rpcservice.h"
#include "xxtea.h"
#include "qtbytes.h"

using namespace phprpc;

// Deterministic data of any length.
static std::string pattern(int length)
{
    // Starts 11, 48, 85 and wraps at 256; as 37 is odd, no value repeats within 256 bytes.
    std::string s;
    for (int i = 0; i < length; ++i)
        s += static_cast<char>((i * 37 + 11) & 0xFF);
    return s;
}

// Exactly sixteen bytes with no zero among them; a zero would end the string early when it is
// built from the literal.
static const std::string kKey = "\x01\x23\x45\x67\x89\xab\xcd\xef\xfe\xdc\xba\x98\x76\x54\x32\x10";

class TestXxtea : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void agreesWithPhpImplementation_data();
    void agreesWithPhpImplementation();
    void wrongKeyFailsToDecrypt_data();
    void wrongKeyFailsToDecrypt();
    void badLengthsFailToDecrypt_data();
    void badLengthsFailToDecrypt();
    void shortKeyIsZeroPadded();
    void storedLengthMustFitTheWords_data();
    void storedLengthMustFitTheWords();
    void decryptEdgeCases_data();
    void decryptEdgeCases();
};

void TestXxtea::agreesWithPhpImplementation_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("cipherLength");
    // Empty input stays empty: not even a length word is written.
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 8;
    // Five bytes fill two words after padding, and the length word makes three, hence 12; eight
    // bytes need the same three.
    QTest::newRow("5") << 5 << 12;
    QTest::newRow("8") << 8 << 12;
    QTest::newRow("100") << 100 << 104;
}

void TestXxtea::agreesWithPhpImplementation()
{
    QFETCH(int, length);
    QFETCH(int, cipherLength);
    const std::string plain = pattern(length);
    const QByteArray keyHex = bytes(kKey).toHex();

    const std::string ours = XxteaEncrypt(plain, kKey);
    QCOMPARE(static_cast<int>(ours.size()), cipherLength);
    // The same cipher text as an implementation written apart from ours.
    QCOMPARE(runPhp("xxtea.php", {"enc", keyHex}, bytes(plain).toHex()), bytes(ours).toHex());
    QCOMPARE(runPhp("xxtea.php", {"dec", keyHex}, bytes(ours).toHex()), bytes(plain).toHex());

    const std::optional<std::string> back = XxteaDecrypt(ours, kKey);
    QVERIFY(back.has_value());
    QCOMPARE(bytes(*back), bytes(plain));
}

void TestXxtea::wrongKeyFailsToDecrypt_data()
{
    QTest::addColumn<int>("length");
    // Length 0 has no row, since its cipher text is empty and holds no length word that could come
    // out wrong.
    QTest::newRow("1") << 1;
    QTest::newRow("5") << 5;
    QTest::newRow("8") << 8;
    QTest::newRow("100") << 100;
}

void TestXxtea::wrongKeyFailsToDecrypt()
{
    QFETCH(int, length);
    const std::string cipher = XxteaEncrypt(pattern(length), kKey);
    std::string wrong = kKey;
    // Flips one bit of the last key byte, so the key's final word has to matter too.
    wrong[15] ^= 1;
    QVERIFY(!XxteaDecrypt(cipher, wrong).has_value());
    QVERIFY(!XxteaDecrypt(cipher, "another key 1234").has_value());
}

void TestXxtea::badLengthsFailToDecrypt_data()
{
    QTest::addColumn<QByteArray>("data");
    // Twelve bytes, or three words. Cutting to 8 or growing to 16 still leaves whole words, so
    // those two rows can be refused only after deciphering, when the length word comes out as
    // noise.
    const QByteArray good = bytes(XxteaEncrypt(pattern(5), kKey));
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("not whole words") << good.left(11);
    QTest::newRow("one byte more") << good + 'x';
    QTest::newRow("one word cut") << good.left(8);
    QTest::newRow("one word added") << good + QByteArray(4, '\0');
}

void TestXxtea::badLengthsFailToDecrypt()
{
    QFETCH(QByteArray, data);
    QVERIFY(!XxteaDecrypt(str(data), kKey).has_value());
    QCOMPARE(runPhp("xxtea.php", {"dec", bytes(kKey).toHex()}, data.toHex()), QByteArray("FALSE"));
}

void TestXxtea::shortKeyIsZeroPadded()
{
    const std::string plain = pattern(20);
    // The count constructor is needed to get real zero bytes: 3 + 13 gives the full 16.
    const std::string padded = std::string("abc") + std::string(13, '\0');
    QCOMPARE(bytes(XxteaEncrypt(plain, "abc")), bytes(XxteaEncrypt(plain, padded)));
    QCOMPARE(runPhp("xxtea.php", {"enc", QByteArray("abc").toHex()}, bytes(plain).toHex()),
             bytes(XxteaEncrypt(plain, "abc")).toHex());
}

void TestXxtea::storedLengthMustFitTheWords_data()
{
    QTest::addColumn<uint>("length");
    QTest::addColumn<QByteArray>("bytes"); // "-" when refused
    // Two data words "abcd" "efgh" and the length word.
    QTest::newRow("8") << 8u << QByteArray("abcdefgh");
    QTest::newRow("5") << 5u << QByteArray("abcde");
    QTest::newRow("4: a whole word of padding") << 4u << QByteArray("abcd");
    QTest::newRow("0") << 0u << QByteArray("");
    // Three words hold 12 bytes, and the limit counts the length word itself. Length 9 therefore
    // returns the eight data bytes plus the low byte of the length word, 0x09.
    QTest::newRow("9: into the length word") << 9u << QByteArray("abcdefgh\x09");
    // The explicit size keeps the three trailing zeros, which would otherwise end the literal.
    QTest::newRow("12: the length word itself") << 12u << QByteArray("abcdefgh\x0c\0\0\0", 12);
    QTest::newRow("13: past the words") << 13u << QByteArray("-");
    QTest::newRow("huge") << 0xFFFFFFFFu << QByteArray("-");
}

void TestXxtea::storedLengthMustFitTheWords()
{
    QFETCH(uint, length);
    QFETCH(QByteArray, bytes);
    // Passing false leaves out the length word, so the test can append one of its own.
    std::vector<std::uint32_t> words = BytesToWords("abcdefgh", false);
    QCOMPARE(words.size(), std::size_t(2));
    QCOMPARE(words[0], 0x64636261u); // little-endian
    words.push_back(length);
    const std::optional<std::string> got = WordsToBytes(words, true);
    // The fetched column hides the helper of the same name, hence the :: in front.
    QCOMPARE(got ? ::bytes(*got) : QByteArray("-"), bytes);
}

// Stored lengths a genuine reply never has: the words are enciphered by the
// local service's XXTEA with a length word of the test's choosing. Data of
// one word is not deciphered at all. "-" when refused.
void TestXxtea::decryptEdgeCases_data()
{
    QTest::addColumn<QByteArray>("words"); // hex, enciphered first when it has two words or more
    QTest::addColumn<QByteArray>("plain"); // hex
    QTest::newRow("length 12 of 3 words") << QByteArray("61626364656667680c000000") << QByteArray("61626364656667680c000000");
    QTest::newRow("length 13 of 3 words") << QByteArray("61626364656667680d000000") << QByteArray("-");
    QTest::newRow("length 4 of 3 words") << QByteArray("616263646566676804000000") << QByteArray("61626364");
    QTest::newRow("length 0 of 3 words") << QByteArray("616263646566676800000000") << QByteArray("");
    // The single word serves as data and length at once: 4 returns all four bytes, 3 drops the
    // last, and 5 exceeds the word and is refused.
    QTest::newRow("one word, length 4") << QByteArray("04000000") << QByteArray("04000000");
    QTest::newRow("one word, length 3") << QByteArray("03000000") << QByteArray("030000");
    QTest::newRow("one word, length 0") << QByteArray("00000000") << QByteArray("");
    QTest::newRow("one word, length 5") << QByteArray("05000000") << QByteArray("-");
    QTest::newRow("one byte, length 1") << QByteArray("01") << QByteArray("01");
    QTest::newRow("two bytes, length 2") << QByteArray("0200") << QByteArray("0200");
    // The length would take in a byte the data never had.
    QTest::newRow("one byte, length 2") << QByteArray("02") << QByteArray("-");
}

void TestXxtea::decryptEdgeCases()
{
    QFETCH(QByteArray, words);
    QFETCH(QByteArray, plain);
    QByteArray cipher = QByteArray::fromHex(words);
    // From two words up, the script enciphers the words as given, including the chosen length
    // word; anything shorter goes to XxteaDecrypt as it is.
    if (cipher.size() >= 8)
        cipher = QByteArray::fromHex(runPhp("xxtea.php", {"encwords", bytes(kKey).toHex()}, words));
    const std::optional<std::string> got = XxteaDecrypt(str(cipher), kKey);
    QCOMPARE(got ? ::bytes(*got).toHex() : QByteArray("-"), plain);
}

QTEST_GUILESS_MAIN(TestXxtea)
#include "tst_xxtea.moc"
