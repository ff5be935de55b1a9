/*
 * Tests the list, hashed list, map and string buffer that hold PHP values, and the hashing and
 * equality behind lookups. Expected contents are mostly written as the text that describe and
 * describeList give, which shows keys, kinds, order and empty slots together. Where a test has a
 * partner ending in _data, that partner fills a table and Qt Test runs the test once per row. The
 * list table stores operations as functions, so one set of rows can drive both list kinds.
 */
#include <QByteArray>
#include <QObject>
#include <QTest>

#include <functional>
#include <limits>

#include "arraylist.h"
#include "describe.h"
#include "hashedarraylist.h"
#include "hashmap.h"
#include "stringbuffer.h"
#include "qtbytes.h"

using namespace phprpc;

using ListOp = std::function<void(TArrayList &)>;
// Test table columns and QFETCH find their types through Qt's meta-type system, hence these
// declarations.
Q_DECLARE_METATYPE(phprpc::TPHPValue)
Q_DECLARE_METATYPE(ListOp)

// [a, b, c] as 8-bit strings.
static void fill(TArrayList &list, std::initializer_list<const char *> values)
{
    // Values are appended, so whatever the list already holds stays in front of them.
    for (const char *v : values)
        list.Add(TPHPValue(v));
}

// A hashed list must find every value at a position that holds it, and
// nothing that no position holds.
static QString indexProblem(const THashedArrayList &list)
{
    // Empty slots are looked up like other values, so the index has to cover the gaps that Put and
    // SetCount leave.
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const TPHPValue v = list.Get(i);
        const std::int32_t at = list.IndexOf(v);
        // Values are compared, not positions, because duplicates are allowed: in [a, b, a] the
        // lookup for position 2 may rightly give 0.
        if (at < 0 || !TPHPObject::Equal(list.Get(at), v))
            return QStringLiteral("value at %1 (%2) found at %3").arg(i).arg(QString::fromStdString(describe(v))).arg(at);
    }
    if (list.IndexOf(TPHPValue("never stored")) >= 0)
        return QStringLiteral("a value never stored was found");
    // An empty text means that no problem was found.
    return QString();
}

class TestPhpContainers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void capacitiesGrowInSteps_data();
    void capacitiesGrowInSteps();
    void bufferWritesInsertsReadsAndSeeks();
    void listOperations_data();
    void listOperations();
    void hashedListFindsValuesAfterDeletion();
    void hashCodes_data();
    void hashCodes();
    void valueEquality_data();
    void valueEquality();
    void mapKeysKeepTheirKinds();
    void mapEntriesKeepTheirOrder();
    void mapsAreMadeFromContainers_data();
    void mapsAreMadeFromContainers();
    void mapToListKeepsIntegerKeysOnly();
};

void TestPhpContainers::capacitiesGrowInSteps_data()
{
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<qint64>("grown");
    // The rows fit steps of 4 up to 8, of 16 up to 64 and of a quarter above that: 65 / 4 gives 16
    // and so 81, 300 / 4 gives 75 and so 375.
    QTest::newRow("empty") << qint64(0) << qint64(4);
    QTest::newRow("small") << qint64(8) << qint64(12);
    QTest::newRow("above 8") << qint64(9) << qint64(25);
    QTest::newRow("64") << qint64(64) << qint64(80);
    QTest::newRow("above 64") << qint64(65) << qint64(81);
    QTest::newRow("300") << qint64(300) << qint64(375);
}

void TestPhpContainers::capacitiesGrowInSteps()
{
    QFETCH(qint64, capacity);
    QFETCH(qint64, grown);
    QCOMPARE(TArrayList::GrowStep(capacity), grown);
}

void TestPhpContainers::bufferWritesInsertsReadsAndSeeks()
{
    TStringBuffer buffer;
    QCOMPARE(buffer.Capacity(), 255);
    const std::string big(300, 'x');
    // The new buffer has room for 255 bytes, so this write has to enlarge it.
    QCOMPARE(buffer.Write(big.data(), 300), 300);
    // Room for 300 is made, then one growth step.
    QCOMPARE(buffer.Capacity(), 375);
    QCOMPARE(buffer.Length(), 300);

    // A buffer made from a string starts at position 0 with no spare room, so the insertion below
    // has to grow it as well.
    TStringBuffer b(std::string("hello"));
    QCOMPARE(b.Position(), 0);
    QCOMPARE(b.Capacity(), 5);
    // Inserting pushes the rest back and leaves the position behind the new text, here at 2.
    b.InsertString("<<");
    QCOMPARE(bytes(b.ToAnsiString()), QByteArray("<<hello"));
    QCOMPARE(b.Position(), 2);
    // Origin 2 counts back from the end: 7 - 2 = 5.
    QCOMPARE(b.Seek(2, 2), 5);
    // Writing replaces instead of inserting: from position 5, "!!!" covers "lo" and extends the
    // length from 7 to 8.
    b.WriteString("!!!");
    QCOMPARE(bytes(b.ToAnsiString()), QByteArray("<<hel!!!"));
    // Seeking stops at the ends of the data: 100 from the start becomes 8, and 100 back from the
    // current position becomes 0.
    QCOMPARE(b.Seek(100, 0), 8);
    QCOMPARE(b.Seek(-100, 1), 0);
    QCOMPARE(bytes(b.ReadString(4)), QByteArray("<<he"));
    char out[16];
    // Reading 4 bytes has moved the position to 4, so only 4 of the 16 asked for are left; after
    // that, reads give 0 bytes or an empty string.
    QCOMPARE(b.Read(out, 16), 4);
    QCOMPARE(b.Read(out, 16), 0);
    QCOMPARE(bytes(b.ReadString(3)), QByteArray());
    b.SetPosition(-4);
    QCOMPARE(b.Position(), 0);
    // A capacity below the length cuts the data off, unlike in the lists, where it is an error.
    b.SetCapacity(3);
    QCOMPARE(b.Length(), 3);
    QCOMPARE(bytes(b.DataString()), QByteArray("<<h"));
    QCOMPARE(bytes(b.ToString()), QByteArray("<<h"));
}

void TestPhpContainers::listOperations_data()
{
    // Each operation starts on an empty list. The contents column is what the list holds
    // afterwards, even when the operation throws, and an empty error column means that it must not
    // throw.
    QTest::addColumn<ListOp>("op");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error");

    QTest::newRow("put beyond the count leaves empty slots")
        << ListOp([](TArrayList &l) { l.Put(3, TPHPValue("x")); }) << QByteArray("[0=>empty,1=>empty,2=>empty,3=>string(x),]")
        << QString();
    QTest::newRow("put at 10 of an empty list") << ListOp([](TArrayList &l) {
        l.Put(10, TPHPValue(1));
        // A failed check in here leaves only the lambda; Qt Test still marks the row as failed
        // while listOperations carries on.
        QCOMPARE(l.Count(), 11);
        l.SetCount(2);
    }) << QByteArray("[0=>empty,1=>empty,]") << QString();
    QTest::newRow("put below 0") << ListOp([](TArrayList &l) { l.Put(-1, TPHPValue(1)); }) << QByteArray("[]")
                                 << QStringLiteral("List index out of bounds (-1)");
    // The message shows the refused index, 134217728, so the largest one allowed by this bound is
    // 134217727. The list must stay empty.
    QTest::newRow("put above the largest list")
        << ListOp([](TArrayList &l) { l.Put(TArrayList::kMaxListSize + 1, TPHPValue(1)); }) << QByteArray("[]")
        << QStringLiteral("List index out of bounds (134217728)");
    // An index equal to the count is valid for Insert: c goes behind a and b, then z pushes all
    // three back.
    QTest::newRow("insert at the count appends") << ListOp([](TArrayList &l) {
        fill(l, {"a", "b"});
        l.Insert(2, TPHPValue("c"));
        l.Insert(0, TPHPValue("z"));
    }) << QByteArray("[0=>string(z),1=>string(a),2=>string(b),3=>string(c),]") << QString();
    // Unlike Put, Insert does not fill a gap with empty slots, so index 4 is refused when the
    // count is 3.
    QTest::newRow("insert past the count") << ListOp([](TArrayList &l) {
        fill(l, {"a", "b", "c"});
        l.Insert(4, TPHPValue("d"));
    }) << QByteArray("[0=>string(a),1=>string(b),2=>string(c),]") << QStringLiteral("List index out of bounds (4)");
    // Delete and Get answer an index outside the list with an empty value, where Put, Insert, Move
    // and Exchange throw.
    QTest::newRow("delete outside does nothing") << ListOp([](TArrayList &l) {
        fill(l, {"a"});
        QVERIFY(l.Delete(1).isEmpty());
        QVERIFY(l.Delete(-1).isEmpty());
        QVERIFY(l.Get(1).isEmpty());
    }) << QByteArray("[0=>string(a),]") << QString();
    QTest::newRow("delete gives the value") << ListOp([](TArrayList &l) {
        fill(l, {"a", "b", "c"});
        QCOMPARE(describe(l.Delete(1)), std::string("string(b)"));
    }) << QByteArray("[0=>string(a),1=>string(c),]") << QString();
    // The target is the position after the move: a b c d becomes b c a d, then d b c a, and moving
    // 1 to 1 changes nothing.
    QTest::newRow("move forward and back") << ListOp([](TArrayList &l) {
        fill(l, {"a", "b", "c", "d"});
        l.Move(0, 2);
        l.Move(3, 0);
        l.Move(1, 1);
    }) << QByteArray("[0=>string(d),1=>string(b),2=>string(c),3=>string(a),]") << QString();
    // Move needs an existing target, so the count itself is out of bounds here although Insert
    // accepts it.
    QTest::newRow("move to outside") << ListOp([](TArrayList &l) {
        fill(l, {"a", "b"});
        l.Move(0, 2);
    }) << QByteArray("[0=>string(a),1=>string(b),]") << QStringLiteral("List index out of bounds (2)");
    QTest::newRow("exchange") << ListOp([](TArrayList &l) {
        fill(l, {"a", "b", "c"});
        l.Exchange(0, 2);
    }) << QByteArray("[0=>string(c),1=>string(b),2=>string(a),]") << QString();
    QTest::newRow("exchange with outside") << ListOp([](TArrayList &l) {
        fill(l, {"a", "b"});
        l.Exchange(1, 5);
    }) << QByteArray("[0=>string(a),1=>string(b),]") << QStringLiteral("List index out of bounds (5)");
    // Remove looks the value up and gives the position it had, or -1 when the list does not hold
    // it.
    QTest::newRow("remove gives the old position") << ListOp([](TArrayList &l) {
        fill(l, {"a", "b", "a"});
        QCOMPARE(l.Remove(TPHPValue("b")), 1);
        QCOMPARE(l.Remove(TPHPValue("q")), -1);
    }) << QByteArray("[0=>string(a),1=>string(a),]") << QString();
    QTest::newRow("capacity below the count") << ListOp([](TArrayList &l) {
        fill(l, {"a", "b", "c"});
        l.SetCapacity(2);
    }) << QByteArray("[0=>string(a),1=>string(b),2=>string(c),]") << QStringLiteral("List capacity out of bounds (2)");
    QTest::newRow("count below 0") << ListOp([](TArrayList &l) { l.SetCount(-1); }) << QByteArray("[]")
                                   << QStringLiteral("List count out of bounds (-1)");
    // Shrinking must really drop b and c: after growing again, slot 1 has to be empty and not show
    // the old b.
    QTest::newRow("count grows with empty slots") << ListOp([](TArrayList &l) {
        fill(l, {"a", "b", "c"});
        l.SetCount(1);
        l.SetCount(3);
        l.Put(2, TPHPValue("z"));
    }) << QByteArray("[0=>string(a),1=>empty,2=>string(z),]") << QString();
    // The source grows while it is being read, so the copying has to end after the two values it
    // held at the start.
    QTest::newRow("add all of itself") << ListOp([](TArrayList &l) {
        fill(l, {"a", "b"});
        l.AddAll(l);
    }) << QByteArray("[0=>string(a),1=>string(b),2=>string(a),3=>string(b),]") << QString();
    // Lists and arrays give their values and a byte array gives integers, so "A" adds 65. A plain
    // string adds nothing, and neither does the empty map.
    QTest::newRow("add all of containers") << ListOp([](TArrayList &l) {
        auto other = TArrayList::New();
        fill(*other, {"x"});
        l.AddAll(TPHPValue(other));
        l.AddAll(TPHPValue::FromArray({TPHPValue(1), TPHPValue(true)}));
        l.AddAll(TPHPValue::FromByteArray("A"));
        l.AddAll(TPHPValue("ignored"));
        l.AddAll(TPHPValue(THashMap::New()));
    }) << QByteArray("[0=>string(x),1=>int(1),2=>true,3=>int(65),]") << QString();
    // SetList reserves exactly what it needs and Clear gives all of it back, so the last Add has
    // to grow from a capacity of 0.
    QTest::newRow("set list and clear") << ListOp([](TArrayList &l) {
        l.SetList({TPHPValue("p"), TPHPValue("q")});
        QCOMPARE(l.Capacity(), 2);
        l.Clear();
        QCOMPARE(l.Capacity(), 0);
        l.Add(TPHPValue("r"));
    }) << QByteArray("[0=>string(r),]") << QString();
}

void TestPhpContainers::listOperations()
{
    QFETCH(ListOp, op);
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);

    // Every row runs on a plain list and on a hashed one, whose index must
    // follow every move.
    for (bool hashed : {false, true}) {
        std::shared_ptr<TArrayList> list = hashed ? std::static_pointer_cast<TArrayList>(THashedArrayList::New())
                                                  : TArrayList::New();
        QString failure;
        // Only list errors are caught and compared; an exception of another type escapes and is
        // not taken for an expected failure.
        try {
            op(*list);
        } catch (const EArrayListError &e) {
            failure = QString::fromUtf8(e.what());
        }
        // This works both ways: a missing error fails the row just as an unexpected one does.
        QCOMPARE(failure, error);
        QCOMPARE(bytes(describeList(list->GetList())), contents);
        if (hashed) {
            // The cast is valid because hashed lists come from THashedArrayList::New above.
            // Contents alone would not reveal an index that still points to old positions.
            const QString problem = indexProblem(static_cast<THashedArrayList &>(*list));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }
}

void TestPhpContainers::hashedListFindsValuesAfterDeletion()
{
    THashedArrayList list;
    fill(list, {"a", "b", "c"});
    // Deleting the first value moves b to 0 and c to 1, so the index must renumber the values
    // behind the gap as well as forget a.
    list.Delete(0);
    QCOMPARE(list.IndexOf(TPHPValue("b")), 0);
    QCOMPARE(list.IndexOf(TPHPValue("c")), 1);
    QCOMPARE(list.IndexOf(TPHPValue("a")), -1);
    QVERIFY(list.Get(2).isEmpty());
    // A large list still finds its values through the index.
    for (int i = 0; i < 5000; ++i)
        list.Add(TPHPValue(i));
    // With b and c in front, 4999 stands at 5001; inserting at 0 moves it to 5002 and c from 1 to
    // 2.
    list.Insert(0, TPHPValue("front"));
    QCOMPARE(list.IndexOf(TPHPValue(4999)), 5002);
    QCOMPARE(list.IndexOf(TPHPValue("c")), 2);
}

void TestPhpContainers::hashCodes_data()
{
    QTest::addColumn<TPHPValue>("value");
    QTest::addColumn<quint32>("hash");

    // The expected codes carry the kind in the top hex digit and the value in the lower 28 bits.
    // Map lookups depend on these codes, so a changed one can separate keys that used to match.
    QTest::newRow("empty") << TPHPValue::Unassigned() << 0x00000000u;
    QTest::newRow("null") << TPHPValue() << 0x00000001u;
    QTest::newRow("true") << TPHPValue(true) << 0x10000001u;
    QTest::newRow("false") << TPHPValue(false) << 0x10000000u;
    // The width shows for negative numbers: -1 keeps 8, 16 or 28 one bits depending on its type,
    // so these three codes differ.
    QTest::newRow("8-bit -1") << TPHPValue(std::int8_t(-1)) << 0x200000FFu;
    QTest::newRow("unsigned 8-bit") << TPHPValue(std::uint8_t(200)) << 0x200000C8u;
    QTest::newRow("16-bit -1") << TPHPValue(std::int16_t(-1)) << 0x2000FFFFu;
    QTest::newRow("32-bit -1") << TPHPValue(-1) << 0x2FFFFFFFu;
    QTest::newRow("32-bit 5") << TPHPValue(5) << 0x20000005u;
    QTest::newRow("unsigned 32-bit, top bit clear") << TPHPValue(std::uint32_t(0x7FFFFFFF)) << 0x2FFFFFFFu;
    QTest::newRow("unsigned 32-bit, top bit set") << TPHPValue(std::uint32_t(0x80000001u)) << 0x30000001u;
    QTest::newRow("64-bit 5") << TPHPValue(std::int64_t(5)) << 0x20000005u;
    QTest::newRow("64-bit -1") << TPHPValue(std::int64_t(-1)) << 0x3FFFFFFFu;
    // The upper half adds nothing here: 2^32 + 7 gets the code that a plain 7 of the same kind
    // would have.
    QTest::newRow("64-bit 2^32 + 7") << TPHPValue(std::int64_t(0x100000007LL)) << 0x20000007u;
    // The code comes from the bits of the number: a single 1 is 0x3F800000, whose lower 28 bits
    // under the digit 4 give 0x4F800000.
    QTest::newRow("single 1") << TPHPValue(1.0f) << 0x4F800000u;
    QTest::newRow("double 1") << TPHPValue(1.0) << 0x4FF00000u;
    // Currency counts in ten-thousandths, so 1.5 is 15000, or 0x3A98.
    QTest::newRow("currency 1.5") << TPHPValue::FromCurrency(1.5) << 0x40003A98u;
    // Dates hash by their day number as a double, counted from 1899-12-30. Day 1 therefore has the
    // same lower bits as the double 1 and differs in the top digit.
    QTest::newRow("date of day 0") << TPHPValue(TPHPDate{1899, 12, 30}) << 0x70000000u;
    QTest::newRow("date of day 1") << TPHPValue(TPHPDate{1899, 12, 31}) << 0x7FF00000u;
    // 0x1E6 is 97 * 4 + 98, from the codes of a and b. The 8-bit and UTF-16 forms must agree,
    // while wide strings have a top digit of their own.
    QTest::newRow("8-bit string") << TPHPValue("ab") << 0x500001E6u;
    QTest::newRow("UTF-16 text") << TPHPValue(u"ab") << 0x500001E6u;
    QTest::newRow("wide string") << TPHPValue::FromWideString(u"ab") << 0x600001E6u;
    // The three UTF-8 bytes are decoded first, so the code holds the single UTF-16 unit 0x4E2D.
    QTest::newRow("UTF-8 bytes hash as their text") << TPHPValue("中") << (0x50000000u | 0x4E2Du);
}

void TestPhpContainers::hashCodes()
{
    QFETCH(TPHPValue, value);
    QFETCH(quint32, hash);
    // QCOMPARE needs the same type on both sides, hence the cast to the column's type.
    QCOMPARE(static_cast<quint32>(value.HashCode()), hash);
}

void TestPhpContainers::valueEquality_data()
{
    QTest::addColumn<TPHPValue>("left");
    QTest::addColumn<TPHPValue>("right");
    QTest::addColumn<bool>("equal");

    // Built once and used on both sides of a row, because arrays, byte arrays and objects equal
    // only themselves. Building them anew in a row would test two containers with the same
    // content, as the rows expecting false do.
    const TPHPValue array = TPHPValue::FromArray({TPHPValue(1)});
    const TPHPValue bytesValue = TPHPValue::FromByteArray("ab");
    auto map = THashMap::New();
    // Numbers compare by value across types and strings by their text across encodings, but a
    // string never equals a number in this table, even when it spells it.
    QTest::newRow("numbers of any width") << TPHPValue(std::int16_t(5)) << TPHPValue(5.0) << true;
    QTest::newRow("different numbers") << TPHPValue(5) << TPHPValue(6) << false;
    QTest::newRow("8-bit string and UTF-16 text") << TPHPValue("键") << TPHPValue(u"键") << true;
    QTest::newRow("UTF-16 text and wide string") << TPHPValue(u"k") << TPHPValue::FromWideString(u"k") << true;
    QTest::newRow("string and number") << TPHPValue("5") << TPHPValue(5) << false;
    QTest::newRow("null and null") << TPHPValue() << TPHPValue() << true;
    QTest::newRow("null and empty") << TPHPValue() << TPHPValue::Unassigned() << false;
    QTest::newRow("dates") << TPHPValue(TPHPDate{2000, 1, 2}) << TPHPValue(TPHPDate{2000, 1, 2}) << true;
    QTest::newRow("same array") << array << array << true;
    QTest::newRow("arrays with the same content") << array << TPHPValue::FromArray({TPHPValue(1)}) << false;
    QTest::newRow("same byte array") << bytesValue << bytesValue << true;
    QTest::newRow("byte arrays with the same bytes") << bytesValue << TPHPValue::FromByteArray("ab") << false;
    QTest::newRow("same object") << TPHPValue(map) << TPHPValue(map) << true;
    QTest::newRow("two empty maps") << TPHPValue(map) << TPHPValue(THashMap::New()) << false;
    QTest::newRow("object and number") << TPHPValue(map) << TPHPValue(0) << false;
}

void TestPhpContainers::valueEquality()
{
    QFETCH(TPHPValue, left);
    QFETCH(TPHPValue, right);
    QFETCH(bool, equal);
    QCOMPARE(TPHPObject::Equal(left, right), equal);
    // Equality must not depend on the order of the operands, so each row is checked both ways
    // round.
    QCOMPARE(TPHPObject::Equal(right, left), equal);
}

void TestPhpContainers::mapKeysKeepTheirKinds()
{
    THashMap map;
    // The key's type is part of the test: a 16-bit -1 hashes to 0x2000FFFF, a 32-bit one to
    // 0x2FFFFFFF.
    map.Put(TPHPValue(std::int16_t(-1)), TPHPValue("short"));
    map.Put(TPHPValue::FromWideString(u"k"), TPHPValue("wide"));
    map.Put(TPHPValue(u"t"), TPHPValue("text"));

    // Equal as numbers, but the hash codes differ: not the same key.
    QVERIFY(map.Get(TPHPValue(-1)).isEmpty());
    QCOMPARE(describe(map.Get(TPHPValue(std::int16_t(-1)))), std::string("string(short)"));
    // Text and wide strings compare as equal, yet their codes begin with 5 and 6, so one does not
    // find the other's entry.
    QVERIFY(map.Get(TPHPValue(u"k")).isEmpty());
    QCOMPARE(describe(map.Get(TPHPValue::FromWideString(u"k"))), std::string("string(wide)"));
    // 8-bit strings and UTF-16 text are one kind of key.
    QCOMPARE(describe(map.Get(TPHPValue("t"))), std::string("string(text)"));
    QVERIFY(map.ContainsKey(std::string("t")));
    QVERIFY(map.ContainsValue(TPHPValue("wide")));
    QVERIFY(!map.ContainsValue(TPHPValue("none")));

    // Plain keys: integers in the 32-bit range are the reader's 32-bit keys.
    map.Put(std::int64_t(-7), TPHPValue("seven"));
    QCOMPARE(describe(map.Get(TPHPValue(-7))), std::string("string(seven)"));
    // Lookups by plain key give a pointer, null when the key is absent; those by TPHPValue give an
    // empty value instead.
    QVERIFY(map.Get(std::int64_t(-7)) != nullptr);
    QVERIFY(map.Get("absent") == nullptr);
}

void TestPhpContainers::mapEntriesKeepTheirOrder()
{
    auto map = THashMap::New();
    map->Put("a", TPHPValue(1));
    map->Put(std::int64_t(5), TPHPValue(2));
    map->Put("b", TPHPValue(3));
    // Putting an existing key replaces its value and keeps its place, so a stays first with 4.
    map->Put("a", TPHPValue(4));
    QCOMPARE(describe(TPHPValue(map)), std::string("['a'=>int(4),5=>int(2),'b'=>int(3),]"));
    QCOMPARE(describe(map->Delete(TPHPValue(5))), std::string("int(2)"));
    QVERIFY(map->Delete(TPHPValue(5)).isEmpty());
    // Once deleted, a key has lost its place: 5 comes back behind b.
    map->Put(std::int64_t(5), TPHPValue(6));
    QCOMPARE(describe(TPHPValue(map)), std::string("['a'=>int(4),'b'=>int(3),5=>int(6),]"));
    QCOMPARE(map->Count(), std::size_t(3));
    map->Clear();
    QCOMPARE(map->Count(), std::size_t(0));
}

void TestPhpContainers::mapsAreMadeFromContainers_data()
{
    QTest::addColumn<TPHPValue>("container");
    QTest::addColumn<QByteArray>("map");

    auto list = TArrayList::New();
    fill(*list, {"x", "y"});
    auto other = THashMap::New();
    other->Put("k", TPHPValue(true));
    // Lists, arrays and byte arrays become maps keyed by position, while a map keeps its own keys.
    // A value that is no container gives an empty map and no error.
    QTest::newRow("list") << TPHPValue(list) << QByteArray("[0=>string(x),1=>string(y),]");
    QTest::newRow("map") << TPHPValue(other) << QByteArray("['k'=>true,]");
    QTest::newRow("array") << TPHPValue::FromArray({TPHPValue(2.5)}) << bytes("[0=>" + floatBits(2.5) + ",]");
    QTest::newRow("byte array") << TPHPValue::FromByteArray("AB") << QByteArray("[0=>int(65),1=>int(66),]");
    QTest::newRow("anything else") << TPHPValue("text") << QByteArray("[]");
}

void TestPhpContainers::mapsAreMadeFromContainers()
{
    QFETCH(TPHPValue, container);
    QFETCH(QByteArray, map);
    QCOMPARE(bytes(describe(TPHPValue(THashMap::NewFromContainer(container)))), map);
    THashMap filled;
    // The second route fills an existing map and then copies it, so PutAll and the copying New
    // must both agree with NewFromContainer.
    filled.PutAll(container);
    QCOMPARE(bytes(describe(TPHPValue(THashMap::New(filled)))), map);
}

void TestPhpContainers::mapToListKeepsIntegerKeysOnly()
{
    THashMap map;
    map.Put(TPHPValue(2), TPHPValue("two"));
    map.Put(TPHPValue("x"), TPHPValue("ex"));
    map.Put(TPHPValue(-1), TPHPValue("minus"));
    // An integer key becomes the position in the list: 2 makes the count 3 and leaves 0 and 1
    // empty. The text key and the negative key have no position and are left out.
    const std::shared_ptr<TArrayList> list = map.ToArrayList();
    QCOMPARE(list->Count(), 3);
    QCOMPARE(bytes(describeList(list->GetList())), QByteArray("[0=>empty,1=>empty,2=>string(two),]"));
    QVERIFY(!list->Owner());
}

QTEST_GUILESS_MAIN(TestPhpContainers)
#include "tst_phpcontainers.moc"
