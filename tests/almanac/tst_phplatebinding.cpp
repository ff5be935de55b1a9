/*
 * Exercises late-bound access to PHP-style objects: methods and properties found at run time by
 * name, conversion and comparison of values that wrap objects, and component ownership. In the
 * table of named calls a row builds fresh targets, sends one call through
 * TPHPVariantType::DispatchCall, and compares the error text, the result and the state left
 * behind. Results are compared as the text that describe produces, so an expectation fixes type
 * and content together. The conversion table does the same for CastTo, and the remaining tests use
 * the objects directly. The test classes have to be registered before the tables run.
 */
#include <QByteArray>
#include <QObject>
#include <QTest>

#include <cmath>

#include "arraylist.h"
#include "describe.h"
#include "hashedarraylist.h"
#include "hashmap.h"
#include "phprpcerror.h"
#include "phpserializer.h"
#include "phpvarianttype.h"
#include "stringbuffer.h"
#include "testrecord.h"
#include "qtbytes.h"

using namespace phprpc;

// Qt Test carries table cells in QVariant, so the library types used as columns have to be
// declared as metatypes before addColumn and QFETCH name them.
Q_DECLARE_METATYPE(phprpc::TPHPValue)
Q_DECLARE_METATYPE(phprpc::TVariantDynArray)
Q_DECLARE_METATYPE(phprpc::TCallKind)
Q_DECLARE_METATYPE(phprpc::TVarType)

// The objects every named call starts from.
struct Targets {
    // The shared pointers keep the objects alive for the whole row, so their state can still be
    // read after a call has changed or emptied them.
    std::shared_ptr<TArrayList> list = TArrayList::New();
    std::shared_ptr<THashedArrayList> hashed = THashedArrayList::New();
    std::shared_ptr<THashMap> map = THashMap::New();
    std::shared_ptr<TStringBuffer> buffer = TStringBuffer::New(std::string("hello"));
    std::shared_ptr<TTestRecord> record = std::make_shared<TTestRecord>();
    std::shared_ptr<TPHPRPCError> error = TPHPRPCError::New(404, "Not Found");

    // Both list classes receive the same three values, which lets one set of rows with one set of
    // expectations serve them both.
    Targets()
    {
        // The casts give both pointers the same type; without them the braced list has no single
        // element type to deduce.
        for (auto *l : {static_cast<TArrayList *>(list.get()), static_cast<TArrayList *>(hashed.get())}) {
            l->Add(TPHPValue(10));
            l->Add(TPHPValue("a"));
            l->Add(TPHPValue(2.5));
        }
        map->Put("k", TPHPValue(1));
        // The key is an integer, not text. Descriptions show the difference: 'k' is quoted while 2
        // is not, and toarraylist treats the two kinds differently.
        map->Put(std::int64_t(2), TPHPValue("two"));
        // Seven is the value that a refused write must leave in Int, and the read-only property
        // Twice shows it as 14.
        record->Int = 7;
    }

    // Turns the target column of a row into a value that shares the object held here, so changes
    // made by the call are visible through that same value afterwards.
    TPHPValue get(const QString &name) const
    {
        if (name == "list")
            return TPHPValue(list);
        if (name == "hashed")
            return TPHPValue(hashed);
        if (name == "map")
            return TPHPValue(map);
        if (name == "buffer")
            return TPHPValue(buffer);
        if (name == "record")
            return TPHPValue(record);
        if (name == "error")
            return TPHPValue(error);
        // A name outside the list gives a plain integer. The row with target "number" depends on
        // this, but a misspelled target would also end up here without any message.
        return TPHPValue(5);
    }
};

// Qt Test pairs a test with its table by name: namedCalls_data fills the rows for namedCalls, so
// the two must be renamed together. The private slots run in declaration order, with initTestCase
// ahead of the rest.
class TestPhpLateBinding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void namedCalls_data();
    void namedCalls();
    void proxyValuesConvert_data();
    void proxyValuesConvert();
    void proxyValuesCompareByTheirObjects();
    void freeLeavesTheOwner();
    void movedComponentsChangeOwner();
};

void TestPhpLateBinding::initTestCase()
{
    // In a full run movedComponentsChangeOwner registers the classes a second time, so
    // registration has to tolerate being repeated.
    registerTestClasses();
}

// Builds the table of calls. The cells of a row are streamed in the order of the columns below and
// their types must match, so a new or moved column means changing the rows too.
void TestPhpLateBinding::namedCalls_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<TCallKind>("kind");
    // Decides whether the dispatcher is given a place for a result. The same name can succeed or
    // fail depending on this flag alone, as the "clear" rows show.
    QTest::addColumn<bool>("wantResult");
    QTest::addColumn<QString>("name");
    QTest::addColumn<TVariantDynArray>("args");
    QTest::addColumn<QByteArray>("result"); // the result's description; empty when none is wanted
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("check");     // a property of the target to read afterwards, or "" for the target
    QTest::addColumn<QByteArray>("after");  // its description; empty: not checked

    const auto M = TCallKind::Method;
    const auto G = TCallKind::PropertyGet;
    const auto S = TCallKind::PropertySet;
    // The message repeats the name as the caller spelled it and uses the singular for one
    // argument, so 0 and 2 give "arguments" while 1 gives "argument".
    const QString noSuchAdd2 = QStringLiteral("The object has no method or property 'add' that takes 2 arguments.");
    // The untouched content of both lists. Rows that must fail expect it afterwards, which proves
    // that a refused call changed nothing. The floating-point element is described by its bits, so
    // it is compared exactly.
    const QByteArray list3 = "list[0=>int(10),1=>string(a),2=>" + bytes(floatBits(2.5)) + ",]";

    // Runs the rows once per list class; the class name in front of the row name keeps the two
    // sets apart in the test output.
    for (const char *l : {"list", "hashed"}) {
        const QString t = QString::fromLatin1(l);
        auto row = [&](const char *what) -> QTestData & { return QTest::addRow("%s: %s", l, what); };
        // The result is the index of the new element, 3 after the existing 0 to 2, and not the new
        // count, which is 4.
        row("add") << t << M << true << "add" << TVariantDynArray{TPHPValue("b")} << QByteArray("int(3)") << QString()
                   << "Count" << QByteArray("int(4)");
        row("names in any letter case") << t << M << true << "IndexOf" << TVariantDynArray{TPHPValue(2.5)}
                                        << QByteArray("int(2)") << QString() << "" << list3;
        // The stored 10 was built from an int and is looked up here with a 64-bit integer; the
        // width of the number must not matter.
        row("contains") << t << M << true << "contains" << TVariantDynArray{TPHPValue(std::int64_t(10))} << QByteArray("true")
                        << QString() << "" << QByteArray();
        // Reading past the end gives an empty value without an error, unlike exchange, which
        // raises one for a bad index.
        row("get outside") << t << M << true << "get" << TVariantDynArray{TPHPValue(7)} << QByteArray("empty")
                           << QString() << "" << QByteArray();
        // The index arrives as the text "0" and is converted. The removed element is returned and
        // the later ones move down by one place.
        row("delete") << t << M << true << "delete" << TVariantDynArray{TPHPValue("0")} << QByteArray("int(10)")
                      << QString() << "" << ("list[0=>string(a),1=>" + bytes(floatBits(2.5)) + ",]");
        // This call searches by value, not by index, and reports a missing value as -1 without
        // raising an error.
        row("remove absent") << t << M << true << "remove" << TVariantDynArray{TPHPValue("zz")} << QByteArray("int(-1)")
                             << QString() << "" << list3;
        // A method call with no arguments that wants a result is taken as a property read. That is
        // why the error speaks of a property although "add" is a method.
        row("function without arguments reads a property")
            << t << M << true << "add" << TVariantDynArray{} << QByteArray() << QStringLiteral("Property add does not exist")
            << "" << list3;
        // With arguments present there is no fallback to a property, so the message gives the
        // argument count instead.
        row("function with too many arguments") << t << M << true << "add" << TVariantDynArray{TPHPValue(1), TPHPValue(2)}
                                                 << QByteArray() << noSuchAdd2 << "" << list3;
        // A function may be called without wanting its result: the element is still added and the
        // returned index is dropped.
        row("function called as a procedure") << t << M << false << "add" << TVariantDynArray{TPHPValue("q")}
                                              << QByteArray() << QString() << "Count" << QByteArray("int(4)");
        // Writing at index 4 of a three-element list grows it to five, and the skipped index 3 is
        // filled with an empty value.
        row("procedure put") << t << M << false << "put" << TVariantDynArray{TPHPValue(4), TPHPValue(true)}
                             << QByteArray() << QString() << ""
                             << ("list[0=>int(10),1=>string(a),2=>" + bytes(floatBits(2.5)) + ",3=>empty,4=>true,]");
        row("procedure clear") << t << M << false << "clear" << TVariantDynArray{} << QByteArray() << QString() << ""
                               << QByteArray("list[]");
        // The counterpart of the row above: asking for a result turns the call into a property
        // read, so clear does not run and the list keeps its content.
        row("procedure asked for a result") << t << M << true << "clear" << TVariantDynArray{} << QByteArray()
                                            << QStringLiteral("Property clear does not exist") << "" << list3;
        row("procedure with a wrong count") << t << M << false << "exchange" << TVariantDynArray{TPHPValue(0)}
                                            << QByteArray()
                                            << QStringLiteral("The object has no method or property 'exchange' that takes 1 argument.")
                                            << "" << list3;
        // Index 0 is valid but 9 is not. The error has to come before anything is swapped, so the
        // list stays as it was.
        row("exchange outside") << t << M << false << "exchange" << TVariantDynArray{TPHPValue(0), TPHPValue(9)}
                                << QByteArray() << QStringLiteral("List index out of bounds (9)") << "" << list3;
        row("insert and move") << t << M << false << "insert" << TVariantDynArray{TPHPValue(0), TPHPValue("z")}
                               << QByteArray() << QString() << "Count" << QByteArray("int(4)");
        // The target index counts positions after the element has been taken out: moving 0 to 2
        // turns 10, a, 2.5 into a, 2.5, 10.
        row("move") << t << M << false << "move" << TVariantDynArray{TPHPValue(0), TPHPValue(2)} << QByteArray()
                    << QString() << "" << ("list[0=>string(a),1=>" + bytes(floatBits(2.5)) + ",2=>int(10),]");
        // The argument is a value array, not a list object. Its two elements are appended one by
        // one, giving 3 + 2 = 5, and not as a single nested element.
        row("add all of an array") << t << M << false << "addall"
                                   << TVariantDynArray{TPHPValue::FromArray({TPHPValue(1), TPHPValue(2)})}
                                   << QByteArray() << QString() << "Count" << QByteArray("int(5)");
        // The property fallback working as intended: no arguments and a wanted result, so the
        // method call reads Count.
        row("count by method call") << t << M << true << "count" << TVariantDynArray{} << QByteArray("int(3)")
                                    << QString() << "" << QByteArray();
        row("property read") << t << G << true << "Count" << TVariantDynArray{} << QByteArray("int(3)") << QString()
                             << "" << QByteArray();
        // Lowering Count cuts the list from the end, so 1 keeps just the first element.
        row("property write") << t << S << false << "count" << TVariantDynArray{TPHPValue(1)} << QByteArray()
                              << QString() << "" << QByteArray("list[0=>int(10),]");
        // FromList builds a map with keys from 0, and assigning such a map replaces the old
        // elements instead of adding to them.
        row("list property written from a map")
            << t << S << false << "List" << TVariantDynArray{TPHPValue(THashMap::FromList({TPHPValue("m")}))}
            << QByteArray() << QString() << "" << QByteArray("list[0=>string(m),]");
        // The object does have Count, but not in a form that takes an argument, so the count
        // message is expected and not the one for a missing property.
        row("property read with an argument") << t << G << true << "Count" << TVariantDynArray{TPHPValue(1)}
                                              << QByteArray()
                                              << QStringLiteral("The object has no method or property 'Count' that takes 1 argument.")
                                              << "" << QByteArray();
        row("property write with two arguments")
            << t << S << false << "Count" << TVariantDynArray{TPHPValue(1), TPHPValue(2)} << QByteArray()
            << QStringLiteral("The object has no method or property 'Count' that takes 2 arguments.") << "" << list3;
        row("unknown property") << t << G << true << "Size" << TVariantDynArray{} << QByteArray()
                                << QStringLiteral("Property Size does not exist") << "" << QByteArray();
    }

    QTest::newRow("map: get") << "map" << M << true << "get" << TVariantDynArray{TPHPValue("k")} << QByteArray("int(1)")
                              << QString() << "" << QByteArray();
    // UTF-16 text finds the key that was stored as 8-bit text, and the method name matches in
    // capitals as well.
    QTest::newRow("map: get by UTF-16 text") << "map" << M << true << "GET" << TVariantDynArray{TPHPValue(u"k")}
                                             << QByteArray("int(1)") << QString() << "" << QByteArray();
    // A wide string is a different kind of value from UTF-16 text and does not match the key "k".
    // The lookup then gives an empty value, not an error.
    QTest::newRow("map: get by wide string") << "map" << M << true << "get"
                                             << TVariantDynArray{TPHPValue::FromWideString(u"k")} << QByteArray("empty")
                                             << QString() << "" << QByteArray();
    // The key was stored as a 64-bit integer and is asked for as an int, so integer keys have to
    // match across widths.
    QTest::newRow("map: contains key") << "map" << M << true << "containskey" << TVariantDynArray{TPHPValue(2)}
                                       << QByteArray("true") << QString() << "" << QByteArray();
    QTest::newRow("map: contains value") << "map" << M << true << "containsvalue" << TVariantDynArray{TPHPValue("two")}
                                         << QByteArray("true") << QString() << "" << QByteArray();
    QTest::newRow("map: delete") << "map" << M << true << "delete" << TVariantDynArray{TPHPValue("k")}
                                 << QByteArray("int(1)") << QString() << "" << QByteArray("[2=>string(two),]");
    // Integer keys become list indexes, so key 2 lands at index 2 with empty values at 0 and 1.
    // The entry under the text key "k" has no index and is left out.
    QTest::newRow("map: to list") << "map" << M << true << "toarraylist" << TVariantDynArray{}
                                  << QByteArray("list[0=>empty,1=>empty,2=>string(two),]") << QString() << ""
                                  << QByteArray();
    // Overwriting an existing key keeps its place in the order: 'k' stays ahead of 2.
    QTest::newRow("map: put") << "map" << M << false << "put" << TVariantDynArray{TPHPValue("k"), TPHPValue(9)}
                              << QByteArray() << QString() << "" << QByteArray("['k'=>int(9),2=>string(two),]");
    // The source has its value under key 0. The map has no such key yet, so the entry goes to the
    // end even though 0 is less than 2.
    QTest::newRow("map: put all of a list")
        << "map" << M << false << "putall" << TVariantDynArray{TPHPValue(THashMap::FromList({TPHPValue("z")}))}
        << QByteArray() << QString() << "" << QByteArray("['k'=>int(1),2=>string(two),0=>string(z),]");
    QTest::newRow("map: clear") << "map" << M << false << "clear" << TVariantDynArray{} << QByteArray() << QString()
                                << "" << QByteArray("[]");
    QTest::newRow("map: count") << "map" << G << true << "Count" << TVariantDynArray{} << QByteArray("int(2)")
                                << QString() << "" << QByteArray();
    // Keys come in insertion order and keep their own types, here a string followed by an integer.
    QTest::newRow("map: keys") << "map" << G << true << "keys" << TVariantDynArray{}
                               << QByteArray("list[0=>string(k),1=>int(2),]") << QString() << "" << QByteArray();
    QTest::newRow("map: count is read-only") << "map" << S << false << "Count" << TVariantDynArray{TPHPValue(0)}
                                             << QByteArray() << QStringLiteral("Property Count is read-only") << ""
                                             << QByteArray();
    QTest::newRow("map: unknown function") << "map" << M << true << "find" << TVariantDynArray{TPHPValue(1)}
                                           << QByteArray()
                                           << QStringLiteral("The object has no method or property 'find' that takes 1 argument.")
                                           << "" << QByteArray();

    // Reading advances the position by the bytes taken, so it stands at 3 afterwards.
    QTest::newRow("buffer: read string") << "buffer" << M << true << "readstring" << TVariantDynArray{TPHPValue(3)}
                                         << QByteArray("string(hel)") << QString() << "Position" << QByteArray("int(3)");
    // In a buffer of five bytes, offset 1 with origin 2 gives position 4, one before the end.
    QTest::newRow("buffer: seek") << "buffer" << M << true << "Seek" << TVariantDynArray{TPHPValue(1), TPHPValue(2)}
                                  << QByteArray("int(4)") << QString() << "" << QByteArray();
    // Writing replaces bytes from the current position, 0 here, so "XY" covers "he" and the length
    // stays 5.
    QTest::newRow("buffer: write string") << "buffer" << M << false << "writestring" << TVariantDynArray{TPHPValue("XY")}
                                          << QByteArray() << QString() << "" << QByteArray("buffer(XYllo)");
    // Inserting, unlike writing, pushes the old content back and keeps all five of its letters.
    QTest::newRow("buffer: insert string") << "buffer" << M << false << "insertstring"
                                           << TVariantDynArray{TPHPValue(u"中")} << QByteArray() << QString() << ""
                                           << QByteArray("buffer(中hello)");
    // A position past the end is no error; 99 becomes the length, 5.
    QTest::newRow("buffer: position clamps") << "buffer" << S << false << "Position" << TVariantDynArray{TPHPValue(99)}
                                             << QByteArray() << QString() << "Position" << QByteArray("int(5)");
    QTest::newRow("buffer: length") << "buffer" << G << true << "length" << TVariantDynArray{} << QByteArray("int(5)")
                                    << QString() << "" << QByteArray();

    // One write to a property of the record. These cases share the shape of the call, so they are
    // kept compact here and turned into full rows by the loop below.
    struct Prop {
        const char *row;
        const char *name;
        // The type of the value is part of the case: the string "ab" written to Values becomes its
        // byte codes 97 and 98, while the number 1 is refused.
        TPHPValue value;
        // After a refused write this is the old content. Null marks a property that cannot be read
        // back, either because it is unknown or because its type has no values.
        const char *after; // description of the property read back
        // Null means that the write must succeed.
        const char *error;
    };
    const auto bytesProxy = TPHPValue::FromByteArray("raw");
    // Several expectations follow from arithmetic. Rounding 2.5 goes to the even neighbour, 2. The
    // colours count from 0, so 2 is clBlue and 3 is out of range. The set value 5 has bits 0 and 2
    // on, giving fsBold and fsUnderline. Day 0 of a date is 1899-12-30, so 1.5 is noon on the next
    // day; for -1.25 the whole part goes back one day and the fraction still counts forward,
    // giving 06:00 on the 29th.
    const Prop props[] = {
        {"integer from a string", "Int", TPHPValue("12"), "int(12)", nullptr},
        {"integer rounds half to even", "int", TPHPValue(2.5), "int(2)", nullptr},
        {"integer from a boolean", "Int", TPHPValue(true), "int(1)", nullptr},
        {"integer from text that is no number", "Int", TPHPValue("x1"), "int(7)",
         "Could not convert variant of type (String) into type (Int64)"},
        {"16-bit out of range", "Small", TPHPValue(40000), "int(0)", "Range check error"},
        {"64-bit from a 64-bit value", "Big", TPHPValue(std::int64_t(1) << 40), "int(1099511627776)", nullptr},
        {"64-bit from a huge double", "Big", TPHPValue(1e300), "int(0)",
         "Could not convert variant of type (Double) into type (Int64)"},
        {"enumeration by name", "Color", TPHPValue("CLBLUE"), "text(clBlue)", nullptr},
        {"enumeration from a boolean", "Color", TPHPValue(true), "text(clGreen)", nullptr},
        {"enumeration from a number", "Color", TPHPValue(2), "text(clBlue)", nullptr},
        {"enumeration out of range", "Color", TPHPValue(3), "text(clRed)", "Range check error"},
        {"enumeration of an unknown name", "Color", TPHPValue("clPink"), "text(clRed)",
         "Invalid property element: clPink"},
        {"boolean by name", "Flag", TPHPValue(u"True"), "text(True)", nullptr},
        {"set from bits", "Styles", TPHPValue(5), "text(fsBold,fsUnderline)", nullptr},
        {"set from its text", "Styles", TPHPValue("[fsItalic, fsbold]"), "text(fsBold,fsItalic)", nullptr},
        {"set of an unknown name", "Styles", TPHPValue("fsStrike"), "text()", "Invalid property element: fsStrike"},
        {"character from a string", "Letter", TPHPValue("xyz"), "text(x)", nullptr},
        {"character from a number", "Letter", TPHPValue(66), "text(B)", nullptr},
        {"wide character reads as a number", "Unit", TPHPValue(std::uint16_t(121)), "int(121)", nullptr},
        {"wide character out of range", "Unit", TPHPValue(70000), "int(122)", "Range check error"},
        {"floating point", "Ratio", TPHPValue("0.25"), "float(3fd0000000000000)", nullptr},
        {"date from a number", "When", TPHPValue(1.5), "date(1899-12-31 12:00:00.000)", nullptr},
        {"date before day 0", "When", TPHPValue(-1.25), "date(1899-12-29 06:00:00.000)", nullptr},
        {"string from a number", "Text", TPHPValue(3.5), "text(3.5)", nullptr},
        {"string from a byte array", "Text", bytesProxy, "text(raw)", nullptr},
        {"string from an array", "Text", TPHPValue::FromArray({TPHPValue(1)}), "text()",
         "This VarType can not convert to AnsiString."},
        {"string from null", "Text", TPHPValue(), "text()", "Could not convert variant of type (Null) into type (String)"},
        {"string from an error object", "Text", TPHPValue(TPHPRPCError::New(5, "no")), "text(5:no)", nullptr},
        {"wide string", "WideText", TPHPValue("键"), "wide(键)", nullptr},
        {"variant keeps the value", "Any", TPHPValue::FromWideString(u"w"), "wide(w)", nullptr},
        {"list property from a map", "Items", TPHPValue(THashMap::FromList({TPHPValue("i")})), "list[0=>string(i),]",
         nullptr},
        {"list property from another class", "Items", TPHPValue(std::make_shared<TTestRecord>()), "null",
         "Invalid property type: TArrayList"},
        {"object property cleared by null", "Child", TPHPValue(), "null", nullptr},
        {"object property of a subclass", "Child", TPHPValue(std::make_shared<TTestRecord>()), "object(TTestRecord)",
         nullptr},
        {"object property from a number", "Child", TPHPValue(1), "null", "Invalid property type: TTestRecord"},
        {"value array from a list", "Values", TPHPValue(THashMap::FromList({TPHPValue(1)})), "array[0=>int(1),]",
         nullptr},
        {"value array from a string", "Values", TPHPValue("ab"), "array[0=>int(97),1=>int(98),]", nullptr},
        {"value array from a number", "Values", TPHPValue(1), "array[]", "Invalid property type: TVariantDynArray"},
        {"byte array from a string", "Bytes", TPHPValue("ab"), "bytes(ab)", nullptr},
        {"byte array from numbers", "Bytes", TPHPValue::FromArray({TPHPValue(72), TPHPValue(105)}), "bytes(Hi)",
         nullptr},
        {"byte array from a large number", "Bytes", TPHPValue::FromArray({TPHPValue(300)}), "bytes()",
         "Range check error"},
        {"read-only property", "Twice", TPHPValue(1), "int(14)", "Property Twice is read-only"},
        {"property of a type without values", "OnChange", TPHPValue(1), nullptr, "Invalid property type: TNotifyEvent"},
        {"unknown property", "Colour", TPHPValue(1), nullptr, "Property Colour does not exist"},
    };
    for (const Prop &p : props) {
        // Where no read-back is possible, the check turns to Int and its starting value 7, to show
        // that the failed write did not touch another property. Both conditions test the same
        // field so that name and description stay matched.
        QTest::addRow("record: %s", p.row) << "record" << S << false << p.name << TVariantDynArray{p.value}
                                           << QByteArray() << (p.error ? QString::fromUtf8(p.error) : QString())
                                           << (p.after ? QString::fromLatin1(p.name) : QString("Int"))
                                           << QByteArray(p.after ? p.after : "int(7)");
    }
    QTest::newRow("record: property read by a method call") << "record" << M << true << "int" << TVariantDynArray{}
                                                            << QByteArray("int(7)") << QString() << "" << QByteArray();
    // Without a wanted result there is no property fallback, so naming a property as a procedure
    // fails, unlike the row above.
    QTest::newRow("record: property named by a procedure")
        << "record" << M << false << "Int" << TVariantDynArray{} << QByteArray()
        << QStringLiteral("The object has no method or property 'Int' that takes 0 arguments.") << "" << QByteArray();
    // The property exists, so the error is about its type and not about a missing name.
    QTest::newRow("record: property of a type without values read")
        << "record" << G << true << "OnChange" << TVariantDynArray{} << QByteArray()
        << QStringLiteral("Invalid property type: TNotifyEvent") << "" << QByteArray();
    // A 64-bit value that fits is accepted for the number, and the message text stays as it was.
    QTest::newRow("error: number from a 64-bit value") << "error" << S << false << "Number"
                                                       << TVariantDynArray{TPHPValue(std::int64_t(5))} << QByteArray()
                                                       << QString() << "" << QByteArray("error(5:Not Found)");
    QTest::newRow("error: message") << "error" << G << true << "Message" << TVariantDynArray{}
                                    << QByteArray("text(Not Found)") << QString() << "" << QByteArray();
    // A value that holds no object gives the ordinary unknown-method error, so callers need no
    // separate case for it.
    QTest::newRow("a number has no methods") << "number" << M << true << "add" << TVariantDynArray{TPHPValue(1)}
                                             << QByteArray()
                                             << QStringLiteral("The object has no method or property 'add' that takes 1 argument.")
                                             << "" << QByteArray();
}

// Runs one row of the table. The error is compared first: QCOMPARE leaves the function on a
// mismatch, so an unexpected exception is reported by its message and not as a puzzling difference
// in the result.
void TestPhpLateBinding::namedCalls()
{
    QFETCH(QString, target);
    QFETCH(TCallKind, kind);
    QFETCH(bool, wantResult);
    QFETCH(QString, name);
    QFETCH(TVariantDynArray, args);
    QFETCH(QByteArray, result);
    QFETCH(QString, error);
    QFETCH(QString, check);
    QFETCH(QByteArray, after);

    // Built anew for each row, so a call that clears or cuts a list cannot influence the next one.
    Targets targets;
    const TPHPValue value = targets.get(target);
    TPHPValue got = TPHPValue::Unassigned();
    QString failure;
    try {
        // A null result pointer is how the dispatcher learns that no result is wanted; an empty
        // value would not say so.
        TPHPVariantType::DispatchCall(wantResult ? &got : nullptr, value, kind, name.toStdString(), args);
    } catch (const std::exception &e) {
        // Catching the common base class lets a row expect any of the library's errors by text,
        // and makes the wrong error show up as a mismatch.
        failure = QString::fromUtf8(e.what());
    }
    QCOMPARE(failure, error);
    // An empty description switches the check off, so a row that expects an error or calls a
    // procedure says nothing about the result.
    if (!result.isEmpty())
        QCOMPARE(bytes(describe(got)), result);
    if (!after.isEmpty()) {
        // The state is read after failed calls too, which is how the rows prove that an error left
        // the target alone. The read lies outside the try block, so an error here fails the test.
        const TPHPValue state = check.isEmpty() ? value : value.GetProperty(check.toStdString());
        QCOMPARE(bytes(describe(state)), after);
    }
}

void TestPhpLateBinding::proxyValuesConvert_data()
{
    QTest::addColumn<TPHPValue>("value");
    QTest::addColumn<TVarType>("type");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("error");

    // The properties hold different values, so a description shows which one a conversion took:
    // the narrow integers come from Int, the 64-bit one from Big, and the rest from Ratio, Flag
    // and When.
    auto record = std::make_shared<TTestRecord>();
    record->Int = -3;
    // This is 8589934592, too large for 32 bits and with its low 32 bits all zero; the unsigned
    // 32-bit row relies on both.
    record->Big = std::int64_t(1) << 33;
    record->Ratio = 0.75;
    record->Flag = true;
    record->When = TPHPDate{2001, 2, 3, 4, 5, 6, 7};
    const TPHPValue r(record);
    const TPHPValue error(TPHPRPCError::New(404, "Not Found"));
    auto list = TArrayList::New();
    list->Add(TPHPValue(1));
    // The source is named by the wrapper type whatever object is inside; only the name of the
    // target type differs between rows.
    const QString cannot = QStringLiteral("Could not convert variant of type (TPHPVariantType) into type (%1)");

    QTest::newRow("32-bit integer") << r << TVarType::Int32 << QByteArray("int(-3)") << QString();
    QTest::newRow("16-bit integer") << r << TVarType::Int16 << QByteArray("int(-3)") << QString();
    QTest::newRow("8-bit integer") << r << TVarType::Int8 << QByteArray("int(-3)") << QString();
    // The unsigned widths take the same low bits as the signed ones.
    QTest::newRow("unsigned 8-bit") << r << TVarType::UInt8 << QByteArray("int(253)") << QString();
    // The 16-bit pattern of -3 read without a sign is 65536 - 3 = 65533.
    QTest::newRow("unsigned 16-bit") << r << TVarType::UInt16 << QByteArray("int(65533)") << QString();
    QTest::newRow("64-bit integer") << r << TVarType::Int64 << QByteArray("int(8589934592)") << QString();
    // This width reads Big and not Int: the low 32 bits of 2 to the power 33 are 0, whereas -3
    // would have given 4294967293.
    QTest::newRow("unsigned 32-bit") << r << TVarType::UInt32 << QByteArray("int(0)") << QString();
    QTest::newRow("double") << r << TVarType::Double << bytes(floatBits(0.75)) << QString();
    QTest::newRow("currency") << r << TVarType::Currency << bytes(floatBits(0.75)) << QString();
    QTest::newRow("boolean") << r << TVarType::Boolean << QByteArray("true") << QString();
    QTest::newRow("date") << r << TVarType::Date << QByteArray("date(2001-02-03 04:05:06.007)") << QString();
    // An error object converts to its number, a colon and its message. The three text rows differ
    // in the string type that has to come out.
    QTest::newRow("error as 8-bit text") << error << TVarType::String << QByteArray("string(404:Not Found)") << QString();
    QTest::newRow("error as UTF-16 text") << error << TVarType::UString << QByteArray("text(404:Not Found)") << QString();
    QTest::newRow("error as wide string") << error << TVarType::WideString << QByteArray("wide(404:Not Found)")
                                          << QString();
    // A list has no text form of its own here, so its text is the PHP serialization: one entry,
    // key 0, value 1.
    QTest::newRow("list as its serial text") << TPHPValue(list) << TVarType::String << QByteArray("string(a:1:{i:0;i:1;})")
                                             << QString();
    // An error object offers text only, so numbers and booleans are refused instead of being taken
    // from its number.
    QTest::newRow("error as a number") << error << TVarType::Double << QByteArray() << cannot.arg("Double");
    QTest::newRow("error as a boolean") << error << TVarType::Boolean << QByteArray() << cannot.arg("Boolean");
    QTest::newRow("object as null") << error << TVarType::Null << QByteArray() << cannot.arg("Null");
    QTest::newRow("object as an array") << r << TVarType::Array << QByteArray() << cannot.arg("Array Variant");
    // An integer holds no object, so CastTo refuses it, and the message names the integer's own
    // type as the source.
    QTest::newRow("a number is no proxy value") << TPHPValue(5) << TVarType::String << QByteArray()
                                                << QStringLiteral("Could not convert variant of type (Integer) into type (String)");
}

void TestPhpLateBinding::proxyValuesConvert()
{
    QFETCH(TPHPValue, value);
    QFETCH(TVarType, type);
    QFETCH(QByteArray, result);
    QFETCH(QString, error);
    QString failure;
    TPHPValue got;
    try {
        got = TPHPVariantType::CastTo(value, type);
    } catch (const EVariantTypeCastError &e) {
        // Only the cast error is expected; another kind of exception escapes and fails the row.
        failure = QString::fromUtf8(e.what());
    }
    QCOMPARE(failure, error);
    if (error.isEmpty()) {
        QCOMPARE(bytes(describe(got)), result);
        // Needed beside the description, because integers of different widths are all described as
        // int(...).
        QCOMPARE(got.VarType(), type);
    }
}

// Values that wrap objects are equal when they hold the same object, not when the contents agree.
// The test also follows the reference count through copying and clearing.
void TestPhpLateBinding::proxyValuesCompareByTheirObjects()
{
    auto error = TPHPRPCError::New(1, "x");
    const TPHPValue a(error);
    TPHPValue b;
    TPHPVariantType::Copy(b, a);
    // Copying shares the object and does not duplicate it.
    QCOMPARE(b.object().get(), error.get());
    QVERIFY(TPHPVariantType::CompareOp(a, b, TCompareOp::Equal));
    QVERIFY(!TPHPVariantType::CompareOp(a, b, TCompareOp::NotEqual));
    // Same number and message but another object, so the values are not equal.
    QVERIFY(!TPHPVariantType::CompareOp(a, TPHPValue(TPHPRPCError::New(1, "x")), TCompareOp::Equal));
    QVERIFY(!TPHPVariantType::CompareOp(a, TPHPValue(1), TCompareOp::Equal));
    QVERIFY(TPHPVariantType::CompareOp(a, TPHPValue(1), TCompareOp::NotEqual));
    // Objects have no order, so asking for one raises an error instead of returning false.
    QVERIFY_THROWS_EXCEPTION(EVariantInvalidOpError, TPHPVariantType::CompareOp(a, b, TCompareOp::Less));
    QVERIFY(!TPHPVariantType::IsClear(a));
    // Clearing the value lets go of the reference, never of the object.
    TPHPVariantType::Clear(b);
    QVERIFY(b.isEmpty());
    QCOMPARE(error->Number, 1);
    // The two remaining references are the local pointer and a; the one held by b is gone.
    QCOMPARE(error.use_count(), 2L);
}

// Sets up a chain in which owner owns list and list owns inner, then frees the middle link. The
// local shared pointers keep the three objects alive, so the broken links can be inspected
// afterwards.
void TestPhpLateBinding::freeLeavesTheOwner()
{
    auto owner = THashMap::New();
    auto list = TArrayList::New(4, owner.get());
    auto inner = TArrayList::New(4, list.get());
    QCOMPARE(list->Owner(), owner.get());
    QCOMPARE(owner->ComponentCount(), std::size_t(1));
    // Free cuts the links in both directions: the list leaves its owner and lets go of what it
    // owns. The capitals show that this name, too, is matched in any letter case.
    TPHPValue(list).CallProcedure("FREE");
    QCOMPARE(owner->ComponentCount(), std::size_t(0));
    QVERIFY(!list->Owner());
    QCOMPARE(list->ComponentCount(), std::size_t(0));
    QVERIFY(!inner->Owner());
    // "free" takes no arguments: with one it is an unknown procedure.
    QVERIFY_THROWS_EXCEPTION(EVariantDispatchError, TPHPValue(list).CallProcedure("free", {TPHPValue(1)}));
}

void TestPhpLateBinding::movedComponentsChangeOwner()
{
    // The order of creation matters below: a comes to own first, second and b, in that order.
    auto a = THashMap::New();
    auto first = TArrayList::New(4, a.get());
    auto second = TArrayList::New(4, a.get());
    auto b = THashMap::New(4, a.get());
    // An owner cannot become owned by what it owns.
    b->InsertComponent(a);
    // The insertion is refused quietly: b already belongs to a, so accepting a would close a cycle
    // of owners.
    QVERIFY(!a->Owner());
    // Last first; the target itself only leaves the list.
    a->MoveComponentsTo(b.get());
    QCOMPARE(a->ComponentCount(), std::size_t(0));
    // As the target, b is taken off the list of a but must not become its own component, so it
    // ends without an owner.
    QVERIFY(!b->Owner());
    QCOMPARE(b->ComponentCount(), std::size_t(2));
    // Moving from the end puts second ahead of first, which reverses their old order.
    QCOMPARE(b->Component(0).get(), second.get());
    QCOMPARE(b->Component(1).get(), first.get());
    QCOMPARE(first->Owner(), b.get());

    // The reader makes a map own the objects read into it.
    registerTestClasses();
    // The numbers after O and s are byte lengths and must be changed along with the names. The
    // text holds a record, a second record as its Child, and an empty array under key 1.
    const TPHPValue read = PHPUnSerialize("a:2:{i:0;O:8:\"LvRecord\":1:{s:5:\"Child\";O:8:\"LvRecord\":0:{}}i:1;a:0:{}}");
    const auto map = read.map();
    // Three components are the outer record, the nested record and the empty array: the top map
    // owns the nested record directly, not through the record that refers to it.
    QCOMPARE(map->ComponentCount(), std::size_t(3));
    for (std::size_t i = 0; i < map->ComponentCount(); ++i)
        QCOMPARE(map->Component(i)->Owner(), map.get());
}

// Runs with a core application and no GUI. The moc include after it is needed because a class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPhpLateBinding)
#include "tst_phplatebinding.moc"
