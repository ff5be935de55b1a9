/*
 * Checks the PHP serial format in both directions against a real PHP interpreter. Text from
 * PHPSerialize and PHPSerializeArgs is compared byte for byte and then described by serial.php,
 * while text from PHP, or typed in by hand, goes through PHPUnSerialize and is compared with what
 * describe() says of the result. Most slots take rows from the "_data" slot of the same name, one
 * row a run. The class registry is shared by the whole process: it is filled before the first
 * test, and the slot that changes it puts its entry back.
 */
#include <QByteArray>
#include <QObject>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>

#include "arraylist.h"
#include "describe.h"
#include "hashedarraylist.h"
#include "phpserializer.h"
#include "rpcservice.h"
#include "stringbuffer.h"
#include "testrecord.h"
#include "qtbytes.h"

using namespace phprpc;

// QTest keeps row values in QVariants, so a type used in addColumn and QFETCH must be known to the
// meta-type system; without these lines the columns of these three types do not compile.
Q_DECLARE_METATYPE(phprpc::TPHPValue)
Q_DECLARE_METATYPE(phprpc::TVariantDynArray)
Q_DECLARE_METATYPE(phprpc::TVarType)

template <std::size_t N>
static QByteArray raw(const char (&s)[N])
{
    // N counts the literal's closing NUL, so one is taken off. The length is passed because
    // QByteArray would otherwise stop at the first NUL inside the text: raw("\0\xff\n") has N = 4
    // and gives three bytes.
    return QByteArray(s, static_cast<int>(N - 1));
}

// PHP's serial text of the value of a PHP expression, and PHP's description
// of that value; an empty text when PHP failed.
static std::pair<std::string, QByteArray> serializedByPhp(const QByteArray &expression)
{
    // The script answers with two lines, the serial text in base64 and the description. Base64
    // keeps newlines and NUL bytes of the serial text from breaking the split. A different number
    // of parts counts as failure, so an expression whose description holds a newline cannot be
    // used here.
    const QList<QByteArray> php = runPhp("serial.php", {"serialize"}, expression).split('\n');
    if (php.size() != 2)
        return {};
    // Only the first line is decoded; the description stays as PHP printed it, ready to be
    // compared with bytes(describe(...)).
    return {str(QByteArray::fromBase64(php[0])), php[1]};
}

// Reads `text` and returns the reader's message, or "" when it succeeded.
static QString readError(const std::string &text)
{
    // Just EUnSerializeError is turned into text. Another kind of exception leaves this function,
    // so it cannot pass for a reported format error.
    try {
        PHPUnSerialize(text);
    } catch (const EUnSerializeError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Builds a map value for the expected texts. Entries are put in the order written, and the rows
// rely on the writer keeping that order.
static TPHPValue mapOf(std::initializer_list<std::pair<TPHPKey, TPHPValue>> entries)
{
    auto m = THashMap::New();
    for (const auto &e : entries)
        m->Put(e.first, e.second);
    return TPHPValue(m);
}

// Qt Test finds the slots by name through the meta-object and runs them in the order declared
// here, calling each "_data" slot before its test. A renamed test therefore needs its "_data" slot
// renamed with it, or it runs without rows.
class TestPhpSerializer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writerFormsAreReadByPhp_data();
    void writerFormsAreReadByPhp();
    void phpReadsObjectsByTheirAliases_data();
    void phpReadsObjectsByTheirAliases();
    void argumentListsNumberTheirPlaces_data();
    void argumentListsNumberTheirPlaces();
    void bindAccountArgumentsAreWrittenInFull();
    void readerReadsWhatPhpWrites_data();
    void readerReadsWhatPhpWrites();
    void protocolFormsAreRead_data();
    void protocolFormsAreRead();
    void dFormsAreReadByTheirText_data();
    void dFormsAreReadByTheirText();
    void malformedInputFailsWithMessage_data();
    void malformedInputFailsWithMessage();
    void numbersIgnoreTheProcessLocale();
    void registeredObjectsAreReadFromPhp_data();
    void registeredObjectsAreReadFromPhp();
    void namedMembersAndCustomDataAreRead();
    void stringsReadAsByteArraysWhenAsked_data();
    void stringsReadAsByteArraysWhenAsked();
    void classAliasesAreRegistered();
};

void TestPhpSerializer::initTestCase()
{
    // Aliases such as LvRecord, LvMembers and LvCustom must be known before a test writes or reads
    // these objects, so this sits in initTestCase, which Qt Test calls once ahead of the other
    // slots.
    registerTestClasses();
}

void TestPhpSerializer::writerFormsAreReadByPhp_data()
{
    // QFETCH looks a column up by this name and type, while the rows fill the columns by position,
    // so the order here has to match the order of the values in each row.
    QTest::addColumn<TPHPValue>("value");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("phpView");

    QTest::newRow("null") << TPHPValue() << QByteArray("N;") << QByteArray("null");
    QTest::newRow("true") << TPHPValue(true) << QByteArray("b:1;") << QByteArray("true");
    QTest::newRow("false") << TPHPValue(false) << QByteArray("b:0;") << QByteArray("false");
    QTest::newRow("int") << TPHPValue(-42) << QByteArray("i:-42;") << QByteArray("int(-42)");
    // The lowest 32-bit integer still goes out as "i:" although it is held in 64 bits: the value
    // decides the form, not the width of the type.
    QTest::newRow("int32 min") << TPHPValue(std::int64_t(-2147483648LL)) << QByteArray("i:-2147483648;")
                               << QByteArray("int(-2147483648)");
    // One past 2147483647 switches to "d:", so PHP receives a float. That is why the expected view
    // is floatBits and not int(2147483648).
    QTest::newRow("int64 beyond 32 bits") << TPHPValue(std::int64_t(2147483648LL))
                                          << QByteArray("d:2147483648;") << bytes(floatBits(2147483648.0));
    // The shortest text that gives the same double back is expected, not 0.1000000000000000055.
    // floatBits then shows that PHP arrives at the very same bits.
    QTest::newRow("double") << TPHPValue(0.1) << QByteArray("d:0.1;") << bytes(floatBits(0.1));
    QTest::newRow("double exponent") << TPHPValue(1e20) << QByteArray("d:1e+20;") << bytes(floatBits(1e20));
    QTest::newRow("double negative") << TPHPValue(-1.5) << QByteArray("d:-1.5;") << bytes(floatBits(-1.5));
    // Infinity has no digits to print; INF and -INF are the spellings PHP reads in a "d:" form.
    QTest::newRow("infinity") << TPHPValue(std::numeric_limits<double>::infinity()) << QByteArray("d:INF;")
                              << bytes(floatBits(std::numeric_limits<double>::infinity()));
    QTest::newRow("minus infinity") << TPHPValue(-std::numeric_limits<double>::infinity())
                                    << QByteArray("d:-INF;")
                                    << bytes(floatBits(-std::numeric_limits<double>::infinity()));
    QTest::newRow("empty string") << TPHPValue(std::string()) << QByteArray("s:0:\"\";")
                                  << QByteArray("string()");
    // Quotes and semicolons in the content are not escaped. PHP finds the end by the count, here
    // the 4 bytes a, quote, semicolon, b.
    QTest::newRow("string with quotes") << TPHPValue("a\";b") << QByteArray("s:4:\"a\";b\";")
                                        << QByteArray("string(a\";b)");
    // The count is in bytes, not characters: two characters of three UTF-8 bytes each give 6.
    QTest::newRow("utf-8 bytes") << TPHPValue("中文") << QByteArray("s:6:\"中文\";")
                                 << QByteArray("string(中文)");
    // A value built from a UTF-16 string is written as UTF-8 in the "s" form: 3 + 3 + 2 bytes make
    // 8. Only FromWideString, further down, leads to the "U" form.
    QTest::newRow("wide string as utf-8") << TPHPValue(std::u16string(u"密码ü")) << QByteArray("s:8:\"密码ü\";")
                                          << QByteArray("string(密码ü)");
    // A NUL, a byte that is not valid UTF-8 and a newline must pass unchanged, hence raw(), which
    // keeps the NUL.
    QTest::newRow("binary bytes") << TPHPValue(std::string("\0\xff\n", 3)) << raw("s:3:\"\0\xff\n\";")
                                  << raw("string(\0\xff\n)");
    // A date is written as an object with seven integer members, whose names use the "U" form. The
    // chosen day is a leap day, and the milliseconds have a member of their own.
    QTest::newRow("date") << TPHPValue(TPHPDate{2024, 2, 29, 13, 5, 9, 123})
                          << QByteArray("O:11:\"PHPRPC_Date\":7:{U:4:\"year\";i:2024;U:5:\"month\";i:2;"
                                        "U:3:\"day\";i:29;U:4:\"hour\";i:13;U:6:\"minute\";i:5;"
                                        "U:6:\"second\";i:9;U:11:\"millisecond\";i:123;}")
                          << QByteArray("['year'=>int(2024),'month'=>int(2),'day'=>int(29),'hour'=>int(13),"
                                        "'minute'=>int(5),'second'=>int(9),'millisecond'=>int(123),]");
    // Three key types in one map: the integer becomes "i:", and both the byte string and the
    // UTF-16 string become "s:", the latter counted in UTF-8 bytes, 3 for one character.
    QTest::newRow("map") << mapOf({{std::int64_t(3), TPHPValue("x")}, {std::string("k"), TPHPValue(true)},
                                   {std::u16string(u"键"), TPHPValue(2.5)}})
                         << QByteArray("a:3:{i:3;s:1:\"x\";s:1:\"k\";b:1;s:3:\"键\";d:2.5;}")
                         << bytes("[3=>string(x),'k'=>true,'键'=>" + floatBits(2.5) + ",]");
    QTest::newRow("nested map") << mapOf({{std::int64_t(0), mapOf({{std::int64_t(0), TPHPValue()}})}})
                                << QByteArray("a:1:{i:0;a:1:{i:0;N;}}") << QByteArray("[0=>[0=>null,],]");
    QTest::newRow("error object") << TPHPValue(TPHPRPCError::New(404, "Not Found"))
                                  << QByteArray("O:12:\"PHPRPC_Error\":2:{s:6:\"Number\";i:404;"
                                                "s:7:\"Message\";s:9:\"Not Found\";}")
                                  << QByteArray("['Number'=>int(404),'Message'=>string(Not Found),]");

    // PHP has no counterpart of an unassigned value, so it shares "N;" with null and the
    // difference is lost on the way.
    QTest::newRow("unassigned") << TPHPValue::Unassigned() << QByteArray("N;") << QByteArray("null");
    QTest::newRow("16-bit integer") << TPHPValue(std::int16_t(-300)) << QByteArray("i:-300;") << QByteArray("int(-300)");
    // 4000000000 fits the unsigned type but not the signed 32-bit range, so it takes the same "d:"
    // way as a large 64-bit integer.
    QTest::newRow("unsigned 32-bit beyond 32 bits") << TPHPValue(std::uint32_t(4000000000u))
                                                    << QByteArray("d:4000000000;") << bytes(floatBits(4e9));
    QTest::newRow("single") << TPHPValue(0.5f) << QByteArray("d:0.5;") << bytes(floatBits(0.5));
    // Currency keeps four decimals, so -1.23456 is already -1.2346 when it is written.
    QTest::newRow("currency") << TPHPValue::FromCurrency(-1.23456) << QByteArray("d:-1.2346;")
                              << bytes(floatBits(-1.2346));
    // A whole currency drops its decimals but keeps the "d:" tag, so PHP sees the float 2 and not
    // an integer.
    QTest::newRow("whole currency") << TPHPValue::FromCurrency(2) << QByteArray("d:2;") << bytes(floatBits(2));
    // A backslash is escaped like any unit above 127, a quote is not.
    QTest::newRow("wide string") << TPHPValue::FromWideString(u"a中\\\"") << QByteArray("U:4:\"a\\4E2D\\005C\"\";")
                                 << QByteArray("string(a中\\\")");
    // A byte array shares the "s" form with strings; once written, nothing tells the two apart.
    QTest::newRow("byte array") << TPHPValue::FromByteArray(std::string("\0\xff", 2)) << raw("s:2:\"\0\xff\";")
                                << raw("string(\0\xff)");
    // An array has no keys of its own, so the writer supplies the indexes 0 and 1 as integer keys.
    // The list in the next row is treated alike.
    QTest::newRow("array of values") << TPHPValue::FromArray({TPHPValue(1), TPHPValue("x")})
                                     << QByteArray("a:2:{i:0;i:1;i:1;s:1:\"x\";}") << QByteArray("[0=>int(1),1=>string(x),]");
    auto list = TArrayList::New();
    list->Add(TPHPValue(true));
    QTest::newRow("list") << TPHPValue(list) << QByteArray("a:1:{i:0;b:1;}") << QByteArray("[0=>true,]");
    // The buffer is filled with UTF-8 bytes but written in the "U" form, which counts UTF-16
    // units: h, i and one character make 3, although the bytes number 5.
    QTest::newRow("buffer") << TPHPValue(TStringBuffer::New(std::string("hi中"))) << QByteArray("U:3:\"hi\\4E2D\";")
                            << QByteArray("string(hi中)");
    // Eleven entries go in and nine come out: the boolean and the null key are skipped, and the
    // leading count must leave them out too or PHP would look for two more entries. Integers
    // outside the 32-bit range and the double 1.5 become "U" strings. PHP turns a decimal integer
    // string used as a key into an integer, so 1099511627776 appears without quotes in its view
    // while '1.5' stays a string.
    auto keys = THashMap::New();
    keys->Put(TPHPValue(std::int16_t(7)), TPHPValue("a"));
    keys->Put(TPHPValue(std::int64_t(1) << 40), TPHPValue("b"));
    keys->Put(TPHPValue(std::uint32_t(2147483648u)), TPHPValue("u"));
    keys->Put(TPHPValue(std::uint32_t(2147483647u)), TPHPValue("v"));
    keys->Put(TPHPValue(std::int64_t(-2147483649LL)), TPHPValue("w"));
    keys->Put(TPHPValue(std::int64_t(-2147483648LL)), TPHPValue("x"));
    keys->Put(TPHPValue(1.5), TPHPValue("c"));
    keys->Put(TPHPValue(true), TPHPValue("left out"));
    keys->Put(TPHPValue::FromWideString(u"键"), TPHPValue("d"));
    keys->Put(TPHPValue(), TPHPValue("left out too"));
    keys->Put(TPHPValue(u"t"), TPHPValue("e"));
    QTest::newRow("map keys of every kind")
        << TPHPValue(keys)
        << QByteArray("a:9:{i:7;s:1:\"a\";U:13:\"1099511627776\";s:1:\"b\";U:10:\"2147483648\";s:1:\"u\";"
                      "i:2147483647;s:1:\"v\";U:11:\"-2147483649\";s:1:\"w\";i:-2147483648;s:1:\"x\";"
                      "U:3:\"1.5\";s:1:\"c\";U:1:\"\\952E\";s:1:\"d\";s:1:\"t\";s:1:\"e\";}")
        << QByteArray("[7=>string(a),1099511627776=>string(b),2147483648=>string(u),2147483647=>string(v),"
                      "-2147483649=>string(w),-2147483648=>string(x),'1.5'=>string(c),'键'=>string(d),'t'=>string(e),]");

    // Members left unset here show their defaults in the expected text, such as Small 0 and the
    // date of 1970. Flag is written as the word True, Color and Styles by their names (Styles 3
    // gives fsBold,fsItalic), and Big, being 2 to the power 40, as "d:".
    auto record = std::make_shared<TTestRecord>();
    record->Int = 5;
    record->Big = std::int64_t(1) << 40;
    record->Flag = true;
    record->Color = TTestRecord::clBlue;
    record->Styles = 3;
    record->Text = "中文";
    record->WideText = std::u16string(1, u'ü');
    record->Items = TArrayList::New();
    record->Items->Add(TPHPValue(1));
    // Hidden is set so that a leak would show: neither the name nor 99 may turn up among the 18
    // members. Twice does turn up, as 10 for an Int of 5, without being set here.
    record->Hidden = 99;
    QTest::newRow("object by its alias")
        << TPHPValue(record)
        << QByteArray("O:8:\"LvRecord\":18:{s:3:\"Int\";i:5;s:5:\"Small\";i:0;s:3:\"Big\";d:1099511627776;"
                      "s:4:\"Flag\";s:4:\"True\";s:6:\"Letter\";s:1:\"a\";s:4:\"Unit\";i:122;s:5:\"Color\";s:6:\"clBlue\";"
                      "s:6:\"Styles\";s:15:\"fsBold,fsItalic\";s:5:\"Ratio\";d:0;s:4:\"When\";O:11:\"PHPRPC_Date\":7:{"
                      "U:4:\"year\";i:1970;U:5:\"month\";i:1;U:3:\"day\";i:1;U:4:\"hour\";i:0;U:6:\"minute\";i:0;"
                      "U:6:\"second\";i:0;U:11:\"millisecond\";i:0;}s:4:\"Text\";s:6:\"中文\";s:8:\"WideText\";U:1:\"\\00FC\";"
                      "s:3:\"Any\";N;s:5:\"Items\";a:1:{i:0;i:1;}s:5:\"Child\";N;s:6:\"Values\";a:0:{}s:5:\"Bytes\";"
                      "s:0:\"\";s:5:\"Twice\";i:10;}")
        << bytes("['Int'=>int(5),'Small'=>int(0),'Big'=>" + floatBits(1099511627776.0)
                 + ",'Flag'=>string(True),'Letter'=>string(a),'Unit'=>int(122),'Color'=>string(clBlue),"
                   "'Styles'=>string(fsBold,fsItalic),'Ratio'=>" + floatBits(0)
                 + ",'When'=>['year'=>int(1970),'month'=>int(1),'day'=>int(1),'hour'=>int(0),'minute'=>int(0),"
                   "'second'=>int(0),'millisecond'=>int(0),],'Text'=>string(中文),'WideText'=>string(ü),'Any'=>null,"
                   "'Items'=>[0=>int(1),],'Child'=>null,'Values'=>[],'Bytes'=>string(),'Twice'=>int(10),]");
    // This class is written with the member names first and second in the "U" form, not with the
    // spelling of its C++ fields.
    auto members = std::make_shared<TTestMembers>();
    members->First = TPHPValue(1);
    members->Second = TPHPValue("x");
    QTest::newRow("object by member names")
        << TPHPValue(members) << QByteArray("O:9:\"LvMembers\":2:{U:5:\"first\";i:1;U:6:\"second\";s:1:\"x\";}")
        << QByteArray("['first'=>int(1),'second'=>string(x),]");
    // The "C" form carries the object's own text behind a byte count. The data ends in a brace on
    // purpose: a reader that looked for the closing brace instead of counting 4 bytes would stop
    // one byte early.
    auto custom = std::make_shared<TTestCustom>();
    custom->Data = "a;b}";
    QTest::newRow("object with its own data") << TPHPValue(custom) << QByteArray("C:8:\"LvCustom\":4:{a;b}}")
                                              << QByteArray("[]");
}

void TestPhpSerializer::writerFormsAreReadByPhp()
{
    QFETCH(TPHPValue, value);
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, phpView);

    const std::string ours = PHPSerialize(value);
    // The bytes are compared first. A failing QCOMPARE leaves the slot, so PHP is asked only about
    // text that already matches.
    QCOMPARE(bytes(ours), serial);
    QCOMPARE(runPhp("serial.php", {"describe"}, bytes(ours)), phpView);
}

void TestPhpSerializer::phpReadsObjectsByTheirAliases_data()
{
    // These rows look at the class names PHP finds in the text and at nothing else; the member
    // values are covered by writerFormsAreReadByPhp.
    QTest::addColumn<TPHPValue>("value");
    QTest::addColumn<QByteArray>("phpClasses"); // outer first, one a line

    QTest::newRow("error") << TPHPValue(TPHPRPCError::New(1, "x")) << QByteArray("PHPRPC_Error");
    QTest::newRow("date") << TPHPValue(TPHPDate{2024, 1, 2, 3, 4, 5, 6}) << QByteArray("PHPRPC_Date");
    // Containers travel as PHP arrays, the buffer as a string.
    auto list = TArrayList::New();
    // The expected text is empty because a list, a map and a buffer must not name a class. An
    // alias written for one of them would show up as a line.
    list->Add(TPHPValue(THashMap::New()));
    list->Add(TPHPValue(TStringBuffer::New(std::string("b"))));
    QTest::newRow("containers") << TPHPValue(list) << QByteArray();

    // The expected order is the order in which the members are written: the record, its When date,
    // the error in Any, the object in Items, then Child with a date of its own.
    auto record = std::make_shared<TTestRecord>();
    record->Any = TPHPValue(TPHPRPCError::New(2, "y"));
    record->Items = TArrayList::New();
    record->Items->Add(TPHPValue(std::make_shared<TTestMembers>()));
    record->Child = std::make_shared<TTestRecord>();
    QTest::newRow("objects inside an object")
        << TPHPValue(record)
        << QByteArray("LvRecord\nPHPRPC_Date\nPHPRPC_Error\nLvMembers\nLvRecord\nPHPRPC_Date");
    // Both entries hold the same child, and its class and date are expected at each of them. The
    // row does not tell whether the second one was written in full or as a reference.
    auto map = THashMap::New();
    map->Put(TPHPKey(std::string("c")), TPHPValue(std::make_shared<TTestCustom>()));
    map->Put(TPHPKey(std::string("r")), TPHPValue(record->Child));
    map->Put(TPHPKey(std::string("again")), TPHPValue(record->Child));
    QTest::newRow("objects in a map, one met twice")
        << TPHPValue(map) << QByteArray("LvCustom\nLvRecord\nPHPRPC_Date\nLvRecord\nPHPRPC_Date");
}

void TestPhpSerializer::phpReadsObjectsByTheirAliases()
{
    QFETCH(TPHPValue, value);
    QFETCH(QByteArray, phpClasses);
    QCOMPARE(runPhp("serial.php", {"classes"}, bytes(PHPSerialize(value))), phpClasses);
}

void TestPhpSerializer::argumentListsNumberTheirPlaces_data()
{
    // This type holds the arguments as a plain vector rather than one TPHPValue, because
    // PHPSerializeArgs, unlike PHPSerialize, is given the list itself.
    QTest::addColumn<TVariantDynArray>("args");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("phpView");

    // Places count values and not keys. In the first row the list is 1, this map 2 and its string
    // 3, "x" is 4, map b is 5 and its string 6, the error is 7 with its members at 8 and 9, and
    // the repeated error takes 10. The repeated maps take nothing, so they point to 2 and 5.
    const TPHPValue a = mapOf({{std::int64_t(0), TPHPValue("a")}});
    const TPHPValue b = mapOf({{std::int64_t(0), TPHPValue("b")}});
    // The error goes in twice as the same object. Its second mention has to be "r:7", since "R:"
    // in PHP would tie the two list entries together as one variable, not just as one object.
    const TPHPValue err = TPHPValue(TPHPRPCError::New(7, "e"));

    // The list is place 1; a map met again is "R:" to its place and takes
    // none; an error object met again is "r:" and takes one.
    QTest::newRow("maps and objects met again")
        << TVariantDynArray{a, TPHPValue("x"), a, b, b, err, err, TPHPValue("y"), b}
        << QByteArray("a:9:{i:0;a:1:{i:0;s:1:\"a\";}i:1;s:1:\"x\";i:2;R:2;i:3;a:1:{i:0;s:1:\"b\";}"
                      "i:4;R:5;i:5;O:12:\"PHPRPC_Error\":2:{s:6:\"Number\";i:7;s:7:\"Message\";s:1:\"e\";}"
                      "i:6;r:7;i:7;s:1:\"y\";i:8;R:5;}")
        << QByteArray("[0=>[0=>string(a),],1=>string(x),2=>[0=>string(a),],3=>[0=>string(b),],"
                      "4=>[0=>string(b),],5=>['Number'=>int(7),'Message'=>string(e),],"
                      "6=>['Number'=>int(7),'Message'=>string(e),],7=>string(y),8=>[0=>string(b),],]");
    // A date takes its own place and one for each of its seven members.
    QTest::newRow("date before a map met again")
        << TVariantDynArray{TPHPValue(TPHPDate{2000, 1, 2, 3, 4, 5, 6}), a, a}
        << QByteArray("a:3:{i:0;O:11:\"PHPRPC_Date\":7:{U:4:\"year\";i:2000;U:5:\"month\";i:1;"
                      "U:3:\"day\";i:2;U:4:\"hour\";i:3;U:6:\"minute\";i:4;U:6:\"second\";i:5;"
                      "U:11:\"millisecond\";i:6;}i:1;a:1:{i:0;s:1:\"a\";}i:2;R:10;}")
        << QByteArray("[0=>['year'=>int(2000),'month'=>int(1),'day'=>int(2),'hour'=>int(3),"
                      "'minute'=>int(4),'second'=>int(5),'millisecond'=>int(6),],"
                      "1=>[0=>string(a),],2=>[0=>string(a),],]");
    // Equal strings and numbers stay in full (PHP takes no "r:" to a
    // string); an equal date is "r:" to the first one's place.
    QTest::newRow("equal strings and numbers in full, a date by reference")
        << TVariantDynArray{TPHPValue("s"), TPHPValue("s"), TPHPValue(5), TPHPValue(5), TPHPValue(0.5),
                            TPHPValue(0.5), TPHPValue(TPHPDate{}), TPHPValue(TPHPDate{})}
        << QByteArray("a:8:{i:0;s:1:\"s\";i:1;s:1:\"s\";i:2;i:5;i:3;i:5;i:4;d:0.5;i:5;d:0.5;"
                      "i:6;O:11:\"PHPRPC_Date\":7:{U:4:\"year\";i:1970;U:5:\"month\";i:1;U:3:\"day\";i:1;"
                      "U:4:\"hour\";i:0;U:6:\"minute\";i:0;U:6:\"second\";i:0;U:11:\"millisecond\";i:0;}"
                      "i:7;r:8;}")
        << bytes("[0=>string(s),1=>string(s),2=>int(5),3=>int(5),4=>" + floatBits(0.5) + ",5=>"
                 + floatBits(0.5)
                 + ",6=>['year'=>int(1970),'month'=>int(1),'day'=>int(1),'hour'=>int(0),'minute'=>int(0),"
                   "'second'=>int(0),'millisecond'=>int(0),],7=>['year'=>int(1970),'month'=>int(1),"
                   "'day'=>int(1),'hour'=>int(0),'minute'=>int(0),'second'=>int(0),'millisecond'=>int(0),],]");
    // A date met again takes a place of its own, as any "r:" does.
    QTest::newRow("date met again keeps a place")
        << TVariantDynArray{TPHPValue(TPHPDate{2000, 1, 2, 3, 4, 5, 6}), a, TPHPValue(TPHPDate{2000, 1, 2, 3, 4, 5, 6}),
                            a, TPHPValue(TPHPDate{2000, 1, 2, 3, 4, 5, 7})}
        << QByteArray("a:5:{i:0;O:11:\"PHPRPC_Date\":7:{U:4:\"year\";i:2000;U:5:\"month\";i:1;"
                      "U:3:\"day\";i:2;U:4:\"hour\";i:3;U:6:\"minute\";i:4;U:6:\"second\";i:5;"
                      "U:11:\"millisecond\";i:6;}i:1;a:1:{i:0;s:1:\"a\";}i:2;r:2;i:3;R:10;"
                      "i:4;O:11:\"PHPRPC_Date\":7:{U:4:\"year\";i:2000;U:5:\"month\";i:1;"
                      "U:3:\"day\";i:2;U:4:\"hour\";i:3;U:6:\"minute\";i:4;U:6:\"second\";i:5;"
                      "U:11:\"millisecond\";i:7;}}")
        << QByteArray("[0=>['year'=>int(2000),'month'=>int(1),'day'=>int(2),'hour'=>int(3),"
                      "'minute'=>int(4),'second'=>int(5),'millisecond'=>int(6),],"
                      "1=>[0=>string(a),],2=>['year'=>int(2000),'month'=>int(1),'day'=>int(2),'hour'=>int(3),"
                      "'minute'=>int(4),'second'=>int(5),'millisecond'=>int(6),],3=>[0=>string(a),],"
                      "4=>['year'=>int(2000),'month'=>int(1),'day'=>int(2),'hour'=>int(3),"
                      "'minute'=>int(4),'second'=>int(5),'millisecond'=>int(7),],]");
    // With no arguments PHP must still get an array, so the text is a:0:{} and not "N;" or
    // nothing.
    QTest::newRow("empty list") << TVariantDynArray{} << QByteArray("a:0:{}") << QByteArray("[]");

    // Other objects met again are "r:" and take a place; lists, byte arrays
    // and arrays are "R:" and take none.
    auto members = std::make_shared<TTestMembers>();
    // Places in the row below: list 1, this object 2 with its members at 3 and 4, the list value 5
    // with its entry at 6, "r:2" takes 7, the byte array is 8, the array 9 with its null at 10.
    // That gives the targets R:5, R:8 and R:9; if "r:2" took no place, the last two would be one
    // too high.
    members->First = TPHPValue(1);
    members->Second = TPHPValue("x");
    const TPHPValue m(members);
    auto list = TArrayList::New();
    list->Add(TPHPValue(1));
    const TPHPValue l(list);
    // The same two bytes as a string would be repeated in full, like the "s" at the end of the
    // row. As a byte array the second mention becomes "R:8", a form PHP accepts for strings as
    // well.
    const TPHPValue bytesValue = TPHPValue::FromByteArray("ab");
    const TPHPValue array = TPHPValue::FromArray({TPHPValue()});
    QTest::newRow("objects, lists and arrays met again")
        << TVariantDynArray{m, l, m, l, bytesValue, bytesValue, array, array, TPHPValue("s"), TPHPValue("s")}
        << QByteArray("a:10:{i:0;O:9:\"LvMembers\":2:{U:5:\"first\";i:1;U:6:\"second\";s:1:\"x\";}i:1;a:1:{i:0;i:1;}"
                      "i:2;r:2;i:3;R:5;i:4;s:2:\"ab\";i:5;R:8;i:6;a:1:{i:0;N;}i:7;R:9;i:8;s:1:\"s\";i:9;s:1:\"s\";}")
        << QByteArray("[0=>['first'=>int(1),'second'=>string(x),],1=>[0=>int(1),],2=>['first'=>int(1),'second'=>string(x),],"
                      "3=>[0=>int(1),],4=>string(ab),5=>string(ab),6=>[0=>null,],7=>[0=>null,],8=>string(s),9=>string(s),]");
}

void TestPhpSerializer::argumentListsNumberTheirPlaces()
{
    QFETCH(TVariantDynArray, args);
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, phpView);

    // Called once, so the text compared and the text given to PHP are the same.
    const std::string ours = PHPSerializeArgs(args);
    QCOMPARE(bytes(ours), serial);
    QCOMPARE(runPhp("serial.php", {"describe"}, bytes(ours)), phpView);
}

void TestPhpSerializer::bindAccountArgumentsAreWrittenInFull()
{
    // uid, user, password, user again, token; the password equal to the user
    // name too: PHP 8 must see five plain strings.
    const TVariantDynArray args{TPHPValue("10086"), TPHPValue("玩家"), TPHPValue("玩家"), TPHPValue("玩家"),
                                TPHPValue("tok")};
    // Three equal strings in a row, none of them shortened to a reference. The general rows above
    // have one equal pair; this list has the repeats at places 3, 4 and 5.
    const std::string ours = PHPSerializeArgs(args);
    QCOMPARE(bytes(ours), QByteArray("a:5:{i:0;s:5:\"10086\";i:1;s:6:\"玩家\";i:2;s:6:\"玩家\";"
                                     "i:3;s:6:\"玩家\";i:4;s:3:\"tok\";}"));
    // The byte comparison alone would not show that PHP accepts the list, so PHP has to describe
    // it as well.
    QCOMPARE(runPhp("serial.php", {"describe"}, bytes(ours)),
             QByteArray("[0=>string(10086),1=>string(玩家),2=>string(玩家),3=>string(玩家),4=>string(tok),]"));
    // Why in full: PHP 8 takes "r:" only to an object, and refuses the whole
    // list when the fourth argument points back at the second.
    QCOMPARE(runPhp("serial.php", {"describe"},
                    QByteArray("a:5:{i:0;s:5:\"10086\";i:1;s:6:\"玩家\";i:2;s:3:\"pwd\";i:3;r:3;i:4;s:3:\"tok\";}")),
             QByteArray("FAIL"));
}

void TestPhpSerializer::readerReadsWhatPhpWrites_data()
{
    // A PHP expression is evaluated by serial.php, so a row states the value and PHP itself
    // supplies the serial text.
    QTest::addColumn<QByteArray>("expression");
    QTest::addColumn<bool>("roundTrip"); // our writer gives PHP the same value back

    QTest::newRow("null") << QByteArray("null") << true;
    QTest::newRow("booleans") << QByteArray("[true, false]") << true;
    // Both ends of the 32-bit range are included, because these are the last integers our writer
    // sends as "i:" and PHP gets back as integers.
    QTest::newRow("integers") << QByteArray("[0, -7, 2147483647, -2147483648]") << true;
    // Reading is exact, but our writer sends integers beyond 32 bits as "d:". PHP would get floats
    // back, so the way back is not checked.
    QTest::newRow("64-bit integers") << QByteArray("[PHP_INT_MAX, PHP_INT_MIN, 4294967296]") << false;
    // PHP writes these with an exponent: they stay doubles (plain decimals
    // and whole numbers are read by their text: dFormsAreReadByTheirText).
    QTest::newRow("floats") << QByteArray("[1.0E+25, 3.0e-7, -2.5E-12]") << true;
    QTest::newRow("special floats") << QByteArray("[INF, -INF]") << true;
    // The doubled backslashes leave the escapes to PHP, which turns them into the bytes 0, 1 and
    // 255 inside its own double-quoted string.
    QTest::newRow("strings") << QByteArray("['', 'a\";b:c}', \"\\0\\x01\\xff\", '中文']") << true;
    QTest::newRow("keys") << QByteArray("[5 => 'x', -3 => 'y', 'k' => [], '键' => null]") << true;
    QTest::newRow("nested") << QByteArray("['a' => ['b' => ['c' => [1, [2, [3]]]]]]") << true;
    // The string is full of quotes, braces and colons, which a reader going by the byte count must
    // pass over without taking them for structure.
    QTest::newRow("json text") << QByteArray("json_encode(['status' => true, 'message' => '绑定成功'])") << true;
    // PHP writes the second mention of $a and $b as "R:" because the entries are references. The
    // reader must count places as PHP does to find the right array, with "z" standing between them
    // to shift the numbers.
    QTest::newRow("array references")
        << QByteArray("(function () { $a = [1, 2]; $b = ['x']; return [&$a, &$b, &$a, 'z', &$b]; })()") << true;
    // An object of a class that is not registered is read as a map, so writing it again gives PHP
    // an array, which is no longer the same value.
    QTest::newRow("object as map") << QByteArray("(object)['a' => 1, 'b' => [true]]") << false;
    // Here PHP itself writes "r:" for the second mention, and that mention must read as the same
    // members.
    QTest::newRow("object met twice")
        << QByteArray("(function () { $o = (object)['n' => 1]; return [$o, 'x', $o]; })()") << false;
    // PHP puts NUL-marked prefixes before the names of protected and private members. The class is
    // declared inside eval in a closure so that the whole thing remains one expression.
    QTest::newRow("private members")
        << QByteArray("(function () { eval('class Priv { public $a = 1; protected $b = 2; private $c = 3; }');"
                      " return new Priv; })()")
        << false;
}

void TestPhpSerializer::readerReadsWhatPhpWrites()
{
    QFETCH(QByteArray, expression);
    QFETCH(bool, roundTrip);

    const auto [serial, phpView] = serializedByPhp(expression);
    // An empty text means that PHP failed on the expression; without this check the row would go
    // on and blame the reader.
    QVERIFY(!serial.empty());
    TPHPValue v;
    try {
        v = PHPUnSerialize(serial);
    } catch (const std::exception &e) {
        // The serial text is part of the message because the row shows just the expression, which
        // does not tell what the reader was given.
        QFAIL(qPrintable(QStringLiteral("%1 for %2").arg(e.what(), QString::fromStdString(serial))));
    }
    QCOMPARE(bytes(describe(v)), phpView);

    if (roundTrip) {
        // Base64 keeps our text on one line, so the newline put between it and the expression is
        // the separator. The script evaluates the expression again and compares.
        const QByteArray ours = bytes(PHPSerialize(v)).toBase64();
        QCOMPARE(runPhp("serial.php", {"roundtrip"}, expression + "\n" + ours), QByteArray("same"));
    }
}

void TestPhpSerializer::protocolFormsAreRead_data()
{
    // Hand-written texts, mostly forms that PHP does not produce itself. They are not given to
    // PHP, which refuses some of them.
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("view");

    // The count is of decoded bytes: a, the quote from \22, the byte from \ff and z make 4,
    // although ten characters stand between the quotes.
    QTest::newRow("escaped string") << QByteArray("S:4:\"a\\22\\ffz\";") << QByteArray("string(a\"\xff" "z)");
    // The hex digits are in lower case here while our writer uses capitals; the reader has to take
    // both.
    QTest::newRow("wide string") << QByteArray("U:3:\"a\\4e2d\\6587\";") << QByteArray("wide(a中文)");
    QTest::newRow("wide key") << QByteArray("a:1:{U:1:\"k\";i:1;}") << QByteArray("[w'k'=>int(1),]");
    QTest::newRow("date") << QByteArray("O:11:\"PHPRPC_Date\":7:{U:4:\"year\";i:2008;U:5:\"month\";i:8;"
                                        "U:3:\"day\";i:8;U:4:\"hour\";i:20;U:6:\"minute\";i:8;"
                                        "U:6:\"second\";i:0;U:11:\"millisecond\";i:5;}")
                          << QByteArray("date(2008-08-08 20:08:00.005)");
    // Absent members fall back to zero for the time of day. The names are in the "s" form here and
    // in the "U" form in the row above, and both must be recognised.
    QTest::newRow("date with missing members") << QByteArray("O:11:\"PHPRPC_Date\":3:{s:4:\"year\";i:1999;"
                                                             "s:5:\"month\";i:12;s:3:\"day\";i:31;}")
                                               << QByteArray("date(1999-12-31 00:00:00.000)");
    QTest::newRow("error object") << QByteArray("O:12:\"PHPRPC_Error\":2:{s:6:\"Number\";i:5;"
                                                "s:7:\"Message\";s:2:\"no\";}")
                                  << QByteArray("error(5:no)");
    // The name is 10 bytes long: NUL, star, NUL and the seven letters of Message. The prefix is
    // dropped before the member is looked up, and Number, which is absent, stays 0.
    QTest::newRow("error member with NUL prefix")
        << raw("O:12:\"PHPRPC_Error\":1:{s:10:\"\0*\0Message\";s:1:\"m\";}")
        << QByteArray("error(0:m)");
    QTest::newRow("unregistered object") << QByteArray("O:4:\"Test\":1:{s:1:\"a\";i:1;}")
                                         << QByteArray("['a'=>int(1),]");
    // The data of an unknown class is skipped by its count of 5, the inner brace included. The
    // entry after it shows that reading resumes at the right byte.
    QTest::newRow("custom object is null") << QByteArray("a:2:{i:0;C:3:\"Foo\":5:{ab}c;}i:1;N;}")
                                           << QByteArray("[0=>null,1=>null,]");
    // The list is place 1 and the string place 2. Our reader follows "r:" to a string, which PHP 8
    // does not, so this row has no counterpart among those PHP describes.
    QTest::newRow("reference to a string") << QByteArray("a:2:{i:0;s:1:\"q\";i:1;r:2;}")
                                           << QByteArray("[0=>string(q),1=>string(q),]");
    QTest::newRow("d form by its text") << QByteArray("a:3:{i:0;d:12;i:1;d:0.123456;i:2;d:1e3;}")
                                        << bytes("[0=>int(12),1=>" + floatBits(0.1235) + ",2=>" + floatBits(1000)
                                                 + ",]");
    // The "i" form is read over the full 64-bit range, although our writer uses it for 32 bits
    // only.
    QTest::newRow("i form beyond 32 bits") << QByteArray("i:-9223372036854775808;")
                                           << QByteArray("int(-9223372036854775808)");
    // Reading stops after one complete value, and what follows is neither read nor reported.
    QTest::newRow("bytes after the value") << QByteArray("b:1;garbage") << QByteArray("true");
}

void TestPhpSerializer::protocolFormsAreRead()
{
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, view);
    try {
        QCOMPARE(bytes(describe(PHPUnSerialize(str(serial)))), view);
    } catch (const std::exception &e) {
        // The exception is caught so that its text shows up as the row's failure message.
        QFAIL(e.what());
    }
}

void TestPhpSerializer::dFormsAreReadByTheirText_data()
{
    QTest::addColumn<QByteArray>("text");
    // The type has a column of its own because the view cannot tell all of them apart: int(12)
    // looks alike for Int32 and Int64, and Currency and Double are both shown by floatBits.
    QTest::addColumn<TVarType>("type"); // Empty: refused
    QTest::addColumn<QByteArray>("view");

    const double inf = std::numeric_limits<double>::infinity();
    // Keeps each row to one line and turns the plain C++ texts into the column types, which must
    // match the addColumn calls exactly.
    auto row = [](const char *name, const char *text, TVarType type, const std::string &view) {
        QTest::newRow(name) << QByteArray(text) << type << bytes(view);
    };
    row("32-bit integer", "12", TVarType::Int32, "int(12)");
    row("plus sign", "+12", TVarType::Int32, "int(12)");
    row("leading zeros", "00012", TVarType::Int32, "int(12)");
    // The text is a whole number, so it becomes the integer 0 and the sign is gone; a double would
    // have kept minus zero.
    row("minus zero", "-0", TVarType::Int32, "int(0)");
    // One past 2147483647 moves on to Int64. Whole numbers take the first type that holds them:
    // Int32, then Int64, then Double.
    row("64-bit integer", "2147483648", TVarType::Int64, "int(2147483648)");
    row("smallest 64-bit integer", "-9223372036854775808", TVarType::Int64, "int(-9223372036854775808)");
    // One more than the largest 64-bit integer is no error in the "d" form, it becomes a double.
    // The "i" form refuses the same digits.
    row("beyond 64 bits", "9223372036854775808", TVarType::Double, floatBits(9223372036854775808.0));
    row("decimals", "0.123456", TVarType::Currency, floatBits(0.1235));
    row("negative decimals", "-1.5", TVarType::Currency, floatBits(-1.5));
    // Counted in ten-thousandths, 0.00005 is 0.5 and goes to the even 0, while 0.00015 in the next
    // row is 1.5 and goes to the even 2, that is 0.0002. Taking halves upwards would break this
    // row, cutting them off the next.
    row("half rounds to even down", "0.00005", TVarType::Currency, floatBits(0));
    row("half rounds to even up", "0.00015", TVarType::Currency, floatBits(0.0002));
    row("long fraction", "0.3333333333333333", TVarType::Currency, floatBits(0.3333));
    row("no whole part", ".5", TVarType::Currency, floatBits(0.5));
    // A decimal point is enough to make it Currency, even with no digit after it; without the
    // point it would be an Int32.
    row("no fraction", "5.", TVarType::Currency, floatBits(5));
    // The largest currency is the largest 64-bit integer, 9223372036854775807, counted in
    // ten-thousandths. A further digit 5 in the next row goes beyond it, and the value becomes a
    // double instead of failing.
    row("largest currency", "922337203685477.5807", TVarType::Currency, floatBits(922337203685477.5807));
    row("beyond currency", "922337203685477.58075", TVarType::Double, floatBits(922337203685477.58075));
    // An exponent makes the value a double even when it is a whole number such as 1000.
    row("exponent", "1e3", TVarType::Double, floatBits(1000));
    row("capital exponent", "1.5E-3", TVarType::Double, floatBits(0.0015));
    row("signed exponent", "+.5e+1", TVarType::Double, floatBits(5));
    // Too large is infinity and, below, too small is zero. Neither counts as malformed, which a
    // parser that treats a range error as a failure would get wrong.
    row("overflow", "1e400", TVarType::Double, floatBits(inf));
    row("negative overflow", "-1e400", TVarType::Double, floatBits(-inf));
    row("underflow", "1e-400", TVarType::Double, floatBits(0));
    // The special names are taken in exactly this spelling; inf, -nan and +INF are among the
    // refused texts below.
    row("not a number", "NAN", TVarType::Double, floatBits(std::numeric_limits<double>::quiet_NaN()));
    row("infinity", "INF", TVarType::Double, floatBits(inf));
    row("minus infinity", "-INF", TVarType::Double, floatBits(-inf));
    // Forms PHP refuses stay refused.
    for (const char *refused : {"", "-", "-a", "-x1", "abc", "+INF", "inf", "-nan", ".", "1e", "1e+", "0x1A", " 12",
                                "12 ", "1,5", "1.5.2", "--1", "1_0"})
        QTest::newRow(qPrintable(QStringLiteral("refused [%1]").arg(QLatin1String(refused))))
            << QByteArray(refused) << TVarType::Empty << QByteArray();
}

void TestPhpSerializer::dFormsAreReadByTheirText()
{
    QFETCH(QByteArray, text);
    QFETCH(TVarType, type);
    QFETCH(QByteArray, view);
    const QByteArray serial = "d:" + text + ";";
    // PHP itself takes exactly the texts we take.
    const QByteArray php = runPhp("serial.php", {"describe"}, serial);
    // Compares two yes-or-no answers, so the row fails both when PHP refuses a text we take and
    // when PHP takes one we refuse.
    QCOMPARE(php == "FAIL", type == TVarType::Empty);
    if (type == TVarType::Empty) {
        // A refused text must name the tag it belongs to, not report the end of the stream.
        QCOMPARE(readError(str(serial)), QString::fromStdString(msg::UnexpectedTag('d')));
        return;
    }
    const TPHPValue v = PHPUnSerialize(str(serial));
    // The type is checked apart from the view, for which a Currency 0.5 and a Double 0.5 are the
    // same.
    QCOMPARE(v.VarType(), type);
    QCOMPARE(bytes(describe(v)), view);
}

void TestPhpSerializer::malformedInputFailsWithMessage_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QString>("message");

    // Two kinds of failure are kept apart below: text that ends too early, and text that is
    // present but wrong, which names the tag being read.
    const QString eos = QString::fromLatin1(msg::EndOfStream);
    auto tag = [](char t) { return QString::fromStdString(msg::UnexpectedTag(t)); };

    QTest::newRow("empty") << QByteArray() << eos;
    QTest::newRow("tag only") << QByteArray("N") << eos;
    QTest::newRow("unterminated integer") << QByteArray("i:5") << eos;
    QTest::newRow("integer junk") << QByteArray("i:12a;") << tag('i');
    QTest::newRow("integer empty") << QByteArray("i:;") << tag('i');
    // One above the largest 64-bit integer. The number must not wrap round to a negative one.
    QTest::newRow("integer overflow") << QByteArray("i:9223372036854775808;") << tag('i');
    QTest::newRow("double junk") << QByteArray("d:1.5x;") << tag('d');
    QTest::newRow("double empty") << QByteArray("d:;") << tag('d');
    QTest::newRow("double minus letter") << QByteArray("d:-a;") << tag('d');
    QTest::newRow("double with comma") << QByteArray("d:1,5;") << tag('d');
    QTest::newRow("boolean junk") << QByteArray("b:x;") << tag('b');
    // The count says 10 but fewer bytes are left, so this is an early end and not a bad string.
    QTest::newRow("string longer than input") << QByteArray("s:10:\"abc\";") << eos;
    // The count is the largest 64-bit integer. Adding it to the read position would overflow, so
    // the row needs a comparison with the bytes that are left.
    QTest::newRow("string huge count") << QByteArray("s:9223372036854775807:\"a\";") << eos;
    QTest::newRow("string negative count") << QByteArray("s:-1:\"\";") << tag('s');
    // After 3 bytes the closing quote is due, but the letter d stands there. The text is long
    // enough, so the tag is blamed and not its length.
    QTest::newRow("string count too small") << QByteArray("s:3:\"abcd\";") << tag('s');
    QTest::newRow("string without semicolon") << QByteArray("s:1:\"a\"") << eos;
    QTest::newRow("escaped string bad hex") << QByteArray("S:1:\"\\zz\";") << tag('S');
    QTest::newRow("wide string bad hex") << QByteArray("U:1:\"\\00g0\";") << tag('U');
    // The input ends in the middle of the four hex digits, which counts as an early end and not as
    // bad hex.
    QTest::newRow("wide string cut") << QByteArray("U:2:\"\\00") << eos;
    // A million million entries are announced and one is there. The row expects the ordinary
    // end-of-stream message, so room for the announced count must not be claimed up front.
    QTest::newRow("array huge count") << QByteArray("a:1000000000000:{i:0;N;") << eos;
    // The second key is expected where the closing brace stands, so the brace itself is named as
    // the unexpected tag and not the "a" of the array.
    QTest::newRow("array fewer entries") << QByteArray("a:2:{i:0;N;}") << tag('}');
    QTest::newRow("array key of tag b") << QByteArray("a:1:{b:1;i:0;}") << tag('b');
    QTest::newRow("array without brace") << QByteArray("a:1:[i:0;N;}") << tag('a');
    QTest::newRow("array unclosed") << QByteArray("a:1:{i:0;N;") << eos;
    // Place 1 is the array still being read. A reference to it would make the value contain
    // itself, so it is refused in both forms, "R:" here and "r:" in the next row.
    QTest::newRow("array containing itself") << QByteArray("a:1:{i:0;R:1;}") << tag('R');
    QTest::newRow("reference to self by r") << QByteArray("a:1:{i:0;r:1;}") << tag('r');
    // Just two places exist when the reference is read, the array and its null, so 7 points at
    // nothing.
    QTest::newRow("reference past the end") << QByteArray("a:2:{i:0;N;i:1;r:7;}") << tag('r');
    // Places are counted from 1, so 0 is not a place even before anything has been read.
    QTest::newRow("reference zero") << QByteArray("R:0;") << tag('R');
    QTest::newRow("reference negative") << QByteArray("a:1:{i:0;R:-1;}") << tag('R');
    // One level more than allowed. The text is never closed, so without the limit the message
    // would be the end of the stream instead of a complaint about "a".
    QTest::newRow("too deep") << QByteArray("a:1:{i:0;").repeated(kMaxNestingDepth + 1) << tag('a');
    QTest::newRow("unknown tag") << QByteArray("x:1;") << QStringLiteral("Unknown Tag: \"x\".");
    QTest::newRow("enum tag") << QByteArray("E:7:\"Foo:Bar\";") << QStringLiteral("Unknown Tag: \"E\".");
    // Array is a registered alias, that of TArrayList, yet lists travel in the "a" form, so the
    // name is found and still refused as an object.
    QTest::newRow("object named Array") << QByteArray("O:5:\"Array\":0:{}") << QString::fromLatin1(msg::UnexpectedType);
    QTest::newRow("object name longer than input") << QByteArray("O:50:\"Foo\":0:{}") << eos;
    QTest::newRow("object unclosed") << QByteArray("O:3:\"Foo\":1:{s:1:\"a\";i:1;") << eos;
    // Each member is a valid number by itself, but February 2023 has no day 30. The date can be
    // judged only after its members are read, so the complaint names the "O" of the object.
    QTest::newRow("impossible date") << QByteArray("O:11:\"PHPRPC_Date\":3:{s:4:\"year\";i:2023;"
                                                   "s:5:\"month\";i:2;s:3:\"day\";i:30;}")
                                     << tag('O');
    // For a registered class an unknown member is an error, with a message that names it; an
    // unregistered class would simply have become a map.
    QTest::newRow("error with unknown member") << QByteArray("O:12:\"PHPRPC_Error\":1:{s:3:\"Bad\";i:1;}")
                                               << QStringLiteral("Property Bad does not exist");
    QTest::newRow("custom data longer than input") << QByteArray("C:3:\"Foo\":50:{ab}") << eos;
}

void TestPhpSerializer::malformedInputFailsWithMessage()
{
    QFETCH(QByteArray, serial);
    QFETCH(QString, message);
    QCOMPARE(readError(str(serial)), message);
}

void TestPhpSerializer::numbersIgnoreTheProcessLocale()
{
    // A Qt program runs in the user's locale; German writes 1,5.
    QTemporaryDir dir;
    // The test builds its own locale in a temporary directory, because a machine that runs tests
    // often has no German one installed.
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {"-i", "de_DE", "-f", "UTF-8", dir.filePath(QStringLiteral("de_DE.UTF-8"))});
    // A missing tool, a timeout after 30 seconds and a failed build all lead to a skip, since none
    // of them says anything about the serializer.
    if (!localedef.waitForFinished(30000) || localedef.exitCode() != 0)
        QSKIP("localedef cannot build a German locale here");
    // Tells the C library where to look for compiled locales. It must be set before setlocale,
    // which would otherwise search the system directories only.
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        QSKIP("the German locale cannot be selected");
    char probe[16];
    // Shows that the locale is really in force: printf now writes a comma. Without this check the
    // test could pass without having tested anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    QCOMPARE(QByteArray(probe), QByteArray("1,5"));

    // Writing and reading both happen while the German locale is active, and the results are kept
    // for later.
    const std::string written = PHPSerializeArgs({TPHPValue(1.5), TPHPValue(-0.25), TPHPValue(1e-5)});
    const TPHPValue read = PHPUnSerialize("d:2.75;");
    // The C locale is restored before the results are compared, because a failing QCOMPARE returns
    // at once and would leave later tests in the German one.
    std::setlocale(LC_ALL, "C");
    qunsetenv("LOCPATH");

    // The last number also fixes the form of the exponent, with its sign and two digits.
    QCOMPARE(bytes(written), QByteArray("a:3:{i:0;d:1.5;i:1;d:-0.25;i:2;d:1e-05;}"));
    QCOMPARE(read.toDouble(), 2.75);
}

// The PHP class of the tests' TTestRecord, under its alias.
static const char kPhpRecord[] =
    "if (!class_exists('LvRecord')) eval('class LvRecord { public $Int = 5; public $Text = \"中文\"; "
    "public $Color = \"clBlue\"; public $Styles = \"fsBold,fsItalic\"; public $Flag = true; public $Ratio = 2.5; "
    "public $Items = [1, 2]; public $Values = [\"a\", 7]; public $Bytes = \"xy\"; public $WideText = \"ü\"; "
    "public $Child = null; protected $Small = 3; private $Big = 9; }');";

void TestPhpSerializer::registeredObjectsAreReadFromPhp_data()
{
    QTest::addColumn<QByteArray>("expression");
    // Each entry is a path of property names, an equals sign and the description of what is found
    // there. Rows that expect an error leave the list empty.
    QTest::addColumn<QStringList>("properties"); // path=description of the object read
    QTest::addColumn<QString>("error");

    // Opens a function that each row closes with "})()", so that several PHP statements form the
    // single expression serial.php takes.
    const QByteArray record = QByteArray("(function () { ") + kPhpRecord;
    // The property's own type decides what a PHP value becomes: true is the text True, "xy"
    // becomes bytes, "ü" a wide string, [1, 2] a list and ["a", 7] an array. Small is protected
    // and Big private in PHP, and both must reach the properties of the same name in spite of
    // PHP's name prefixes.
    QTest::newRow("members of every kind, private and protected ones too")
        << record + " $r = new LvRecord; $r->Child = new LvRecord; $r->Child->Int = 6; return $r; })()"
        << QStringList{"Int=int(5)", "Text=text(中文)", "Color=text(clBlue)", "Styles=text(fsBold,fsItalic)",
                       "Flag=text(True)", "Ratio=" + QString::fromStdString(floatBits(2.5)),
                       "Items=list[0=>int(1),1=>int(2),]", "Values=array[0=>string(a),1=>int(7),]", "Bytes=bytes(xy)",
                       "WideText=wide(ü)", "Small=int(3)", "Big=int(9)", "Child=object(TTestRecord)", "Child.Int=int(6)",
                       "Child.Child=null"}
        << QString();
    // PHP writes the second mention as "r:". Both properties must then hold one object, which the
    // test checks by comparing the pointers at its end.
    QTest::newRow("one object met twice")
        << record + " $r = new LvRecord; $r->Child = new LvRecord; $r->Any = $r->Child; return $r; })()"
        << QStringList{"Any=object(TTestRecord)", "Child.Int=int(5)"} << QString();
    QTest::newRow("a member the class does not publish")
        << record + " $r = new LvRecord; $r->Nope = 1; return $r; })()" << QStringList{}
        << QStringLiteral("Property Nope does not exist");
    // Child takes a TTestRecord, so a string cannot be stored there. The message names the class
    // that was wanted.
    QTest::newRow("a member of the wrong kind")
        << record + " $r = new LvRecord; $r->Child = 'text'; return $r; })()" << QStringList{}
        << QStringLiteral("Invalid property type: TTestRecord");
    // A list property would make room up to its largest key.
    QTest::newRow("a sparse list") << record + " $r = new LvRecord; $r->Items = [100000 => 1]; return $r; })()"
                                   << QStringList{} << QStringLiteral("List capacity out of bounds (100001)");
}

void TestPhpSerializer::registeredObjectsAreReadFromPhp()
{
    QFETCH(QByteArray, expression);
    QFETCH(QStringList, properties);
    QFETCH(QString, error);

    const std::string serial = serializedByPhp(expression).first;
    QVERIFY(!serial.empty());
    TPHPValue v;
    try {
        v = PHPUnSerialize(serial);
    } catch (const EUnSerializeError &e) {
        // For a row without an expected error the column is empty, so an unexpected exception
        // fails here and shows its message.
        QCOMPARE(QString::fromUtf8(e.what()), error);
        return;
    }
    // The opposite case: a row that expects an error fails when the text was read without one.
    QVERIFY2(error.isEmpty(), serial.c_str());
    QCOMPARE(describe(v), std::string("object(TTestRecord)"));
    for (const QString &p : properties) {
        // Views contain equals signs too, as in Items=list[0=>int(1),...], so only the part before
        // the first one is the path and the rest is joined again below.
        const QStringList pathAndView = p.split('=');
        TPHPValue at = v;
        // Walks down one property at a time: Child.Int first fetches the inner record and then its
        // Int.
        for (const QString &name : pathAndView[0].split('.'))
            at = at.GetProperty(name.toStdString());
        QCOMPARE(QString::fromStdString(describe(at)), pathAndView.mid(1).join('='));
    }
    // Equal descriptions would also fit two separate copies, so the row that shares an object is
    // checked for identity as well.
    if (properties.contains("Any=object(TTestRecord)"))
        QCOMPARE(v.GetProperty("Any").object(), v.GetProperty("Child").object());
}

void TestPhpSerializer::namedMembersAndCustomDataAreRead()
{
    // PHP's own objects of the classes registered as LvMembers and LvCustom
    // (the latter with PHP's Serializable, the "C" form).
    const std::string serial = serializedByPhp(
        "(function () { eval('class LvMembers { public $first = [1]; protected $second = \"y\"; }"
        " class LvCustom implements Serializable { public $d = \"\"; function serialize() { return $this->d; }"
        " function unserialize($s) { $this->d = $s; } }'); $c = new LvCustom; $c->d = 'k:{}'; "
        "return [new LvMembers, $c, $c]; })()").first;
    // Makes sure PHP really used the "C" form. Had it written "O:", the rest of the test would not
    // reach the reader's code for custom data.
    QVERIFY2(serial.find("C:8:\"LvCustom\":4:{k:{}}") != std::string::npos, serial.c_str());
    const TPHPValue v = PHPUnSerialize(serial);
    const auto map = v.map();
    // PHP's list arrives as a map with integer keys. The cast gives null for an object of another
    // class, so it is verified before its members are touched.
    const auto members = std::dynamic_pointer_cast<TTestMembers>(map->Get(TPHPValue(0)).object());
    QVERIFY(members);
    QCOMPARE(describe(members->First), std::string("[0=>int(1),]"));
    QCOMPARE(describe(members->Second), std::string("string(y)"));
    // The test does not touch this counter itself; it must stand at exactly 1 once the object has
    // been read.
    QCOMPARE(members->AfterCount, 1);
    const auto custom = std::dynamic_pointer_cast<TTestCustom>(map->Get(TPHPValue(1)).object());
    QVERIFY(custom);
    QCOMPARE(custom->Data, std::string("k:{}"));
    // $c is in the PHP list twice, and both entries must lead to one object, not to two with equal
    // data.
    QCOMPARE(map->Get(TPHPValue(2)).object(), map->Get(TPHPValue(1)).object());
    // And our own custom form is read back the same way.
    const TPHPValue again = PHPUnSerialize(PHPSerialize(TPHPValue(custom)));
    QCOMPARE(std::dynamic_pointer_cast<TTestCustom>(again.object())->Data, std::string("k:{}"));
}

void TestPhpSerializer::stringsReadAsByteArraysWhenAsked_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<bool>("asBytes");
    QTest::addColumn<QByteArray>("view");

    // One string of each form plus a key: \63 is the letter c in hex. Only the value "ab" stands
    // in the "s" form and may differ between the two rows.
    const QByteArray text("a:3:{s:1:\"k\";s:2:\"ab\";i:0;S:1:\"\\63\";i:1;U:1:\"d\";}");
    QTest::newRow("as strings") << text << false << QByteArray("['k'=>string(ab),0=>string(c),1=>wide(d),]");
    // Keys stay strings; only the "s" form becomes bytes.
    QTest::newRow("as byte arrays") << text << true << QByteArray("['k'=>bytes(ab),0=>string(c),1=>wide(d),]");
}

void TestPhpSerializer::stringsReadAsByteArraysWhenAsked()
{
    QFETCH(QByteArray, serial);
    QFETCH(bool, asBytes);
    QFETCH(QByteArray, view);
    // The second argument asks for byte arrays in place of strings.
    QCOMPARE(bytes(describe(PHPUnSerialize(str(serial), asBytes))), view);
}

void TestPhpSerializer::classAliasesAreRegistered()
{
    // Three container classes answer to the name Array, as the next checks show, but looking the
    // name up leads to TArrayList.
    QCOMPARE(TPHPObject::GetClass("Array"), &TArrayList::StaticClass());
    QCOMPARE(TPHPObject::GetClass("PHPRPC_Error"), &TPHPRPCError::StaticClass());
    QCOMPARE(THashMap::New()->AliasName(), std::string("Array"));
    QCOMPARE(THashedArrayList().AliasName(), std::string("Array"));
    // Without a registered alias an object reports its class name, but that name cannot be looked
    // up, as the next check shows.
    QCOMPARE(TStringBuffer().AliasName(), std::string("TStringBuffer"));
    QVERIFY(!TPHPObject::GetClass("TStringBuffer"));
    QVERIFY(!TPHPObject::GetClass("Nothing"));

    // Registering again replaces the alias; an empty alias is the class name.
    TPHPObject::RegisterClass(TTestMembers::StaticClass(), "LvMembers2");
    QCOMPARE(TTestMembers().AliasName(), std::string("LvMembers2"));
    // A class has one alias at a time, so the old name must stop working once LvMembers2 is in
    // place.
    QVERIFY(!TPHPObject::GetClass("LvMembers"));
    TPHPObject::RegisterClass(TTestMembers::StaticClass());
    QCOMPARE(TPHPObject::GetClass("TTestMembers"), &TTestMembers::StaticClass());
    // Puts back the alias from registerTestClasses. The registry outlives this slot, and the other
    // tests depend on LvMembers.
    TPHPObject::RegisterClass(TTestMembers::StaticClass(), "LvMembers");
    QCOMPARE(TPHPObject::GetClass("LvMembers"), &TTestMembers::StaticClass());
}

// Runs with a QCoreApplication, so no display is needed. The class has Q_OBJECT and is declared in
// a .cpp file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestPhpSerializer)
#include "tst_phpserializer.moc"
