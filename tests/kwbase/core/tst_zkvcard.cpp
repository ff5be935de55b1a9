/*
 * Checks zkVCard in both directions: from a gloox tag into fields, and from fields back into XML.
 * parse() turns text into a tag through Collector, the card is built from that tag, and xmlOf()
 * writes it out again for comparison with the expected text. Reading accepts children in any order
 * while writing uses one fixed order, so the expected output often differs from the input. Further
 * tests cover the length bound on fields and a card built from no tag.
 */
#include <memory>

#include <QTest>

#include <gloox/tag.h>

#include "kwglobal.h"
#include "zkvcard.h"

namespace {
std::unique_ptr<gloox::Tag> parse(const std::string &xml);
}

#include <gloox/parser.h>
#include <gloox/taghandler.h>

namespace {

class Collector : public gloox::TagHandler
{
public:
    // The tag belongs to the parser, which deletes it after this call, so a copy is kept. If
    // several elements arrive, the last one stays.
    void handleTag(gloox::Tag *tag) override { result.reset(tag->clone()); }
    std::unique_ptr<gloox::Tag> result;
};

// Gives null when the text holds no complete element, so callers check the result before using it.
std::unique_ptr<gloox::Tag> parse(const std::string &xml)
{
    Collector c;
    // The parser keeps a pointer to c, so c is declared first and outlives it.
    gloox::Parser p(&c);
    // feed() takes a reference to a string it may change, hence the copy of the const argument.
    std::string copy = xml;
    p.feed(copy);
    // The explicit move is needed: result is a member and not a local variable, and a unique_ptr
    // cannot be copied.
    return std::move(c.result);
}

std::string xmlOf(const zkVCard &card)
{
    // tag() returns a new tag that the caller owns.
    std::unique_ptr<gloox::Tag> t(card.tag());
    return t->xml();
}

} // namespace

class TestZkVCard : public QObject
{
    Q_OBJECT

private slots:
    // A card made without a tag is valid and writes no children. gloox uses the type number to
    // look the extension up in a stanza and the filter string to recognise its element.
    void defaultCardIsBareElement()
    {
        const zkVCard c;
        QVERIFY(c.isValid());
        QCOMPARE(c.extensionType(), 80);
        QCOMPARE(QString::fromStdString(xmlOf(c)), QStringLiteral("<vCard xmlns='vcard-temp'/>"));
        QCOMPARE(QString::fromStdString(c.filterString()), QStringLiteral("/iq/vCard[@xmlns='vcard-temp']"));
    }

    // nick_name is set first, yet city is written first: the order comes from the card and not
    // from the assignments. Fields left empty produce no element.
    void fieldsAreWrittenInTableOrder()
    {
        zkVCard c;
        c.nick_name = "Nick";
        c.city = "上海";
        QCOMPARE(QString::fromStdString(xmlOf(c)),
                 QStringLiteral("<vCard xmlns='vcard-temp'><city>上海</city><nick_name>Nick</nick_name></vCard>"));
    }

    void parseTable_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("written");
        QTest::newRow("order restored")
            << "<vCard xmlns='vcard-temp'><nick_name>N</nick_name><uid>7</uid></vCard>" << true
            << "<vCard xmlns='vcard-temp'><uid>7</uid><nick_name>N</nick_name></vCard>";
        // With the wrong namespace the uid is not taken over either, so the card writes the bare
        // element.
        QTest::newRow("wrong namespace")
            << "<vCard xmlns='urn:other'><uid>7</uid></vCard>" << false << "<vCard xmlns='vcard-temp'/>";
        QTest::newRow("wrong element") << "<card xmlns='vcard-temp'><uid>7</uid></card>" << false
                                       << "<vCard xmlns='vcard-temp'/>";
        QTest::newRow("first of repeated kept")
            << "<vCard xmlns='vcard-temp'><sex>f</sex><sex>m</sex></vCard>" << true
            << "<vCard xmlns='vcard-temp'><sex>f</sex></vCard>";
        // Children the card does not know are skipped without making it invalid, and token beside
        // them is still read.
        QTest::newRow("unknown children ignored")
            << "<vCard xmlns='vcard-temp'><FN>x</FN><token>t</token><PHOTO><BINVAL>a</BINVAL></PHOTO></vCard>" << true
            << "<vCard xmlns='vcard-temp'><token>t</token></vCard>";
        // An empty child is the same as a missing one, so it is gone when the card is written.
        QTest::newRow("empty child dropped")
            << "<vCard xmlns='vcard-temp'><signature/><avatar>http://h/a.png</avatar></vCard>" << true
            << "<vCard xmlns='vcard-temp'><avatar>http://h/a.png</avatar></vCard>";
        QTest::newRow("no children") << "<vCard xmlns='vcard-temp'/>" << true << "<vCard xmlns='vcard-temp'/>";
        // Input and output are the same text here, which fixes the order of the 22 fields.
        QTest::newRow("all fields")
            << "<vCard xmlns='vcard-temp'><uid>1</uid><authphone>2</authphone><birthday>3</birthday><sex>4</sex>"
               "<zip_code>5</zip_code><avatar>6</avatar><country>7</country><city>8</city><nick_name>9</nick_name>"
               "<username>10</username><address>11</address><province>12</province><authemail>13</authemail>"
               "<signature>14</signature><service_photo>15</service_photo><level_name>16</level_name>"
               "<service_con>17</service_con><wx_dimensional>18</wx_dimensional><wx_code>19</wx_code>"
               "<service_no>20</service_no><token>21</token><push_message_num>22</push_message_num></vCard>"
            << true
            << "<vCard xmlns='vcard-temp'><uid>1</uid><authphone>2</authphone><birthday>3</birthday><sex>4</sex>"
               "<zip_code>5</zip_code><avatar>6</avatar><country>7</country><city>8</city><nick_name>9</nick_name>"
               "<username>10</username><address>11</address><province>12</province><authemail>13</authemail>"
               "<signature>14</signature><service_photo>15</service_photo><level_name>16</level_name>"
               "<service_con>17</service_con><wx_dimensional>18</wx_dimensional><wx_code>19</wx_code>"
               "<service_no>20</service_no><token>21</token><push_message_num>22</push_message_num></vCard>";
    }
    void parseTable()
    {
        QFETCH(QString, xml);
        QFETCH(bool, valid);
        QFETCH(QString, written);
        std::unique_ptr<gloox::Tag> tag = parse(xml.toStdString());
        QVERIFY(tag);
        // The card gets a plain pointer, and the unique_ptr still owns the tag and deletes it.
        const zkVCard card(tag.get());
        QCOMPARE(card.isValid(), valid);
        QCOMPARE(QString::fromStdString(xmlOf(card)), written);
        // A copy carries validity and every field.
        zkVCard copy;
        copy = card;
        QCOMPARE(copy.isValid(), valid);
        QCOMPARE(QString::fromStdString(xmlOf(copy)), written);
        // The clone is written through the base class pointer, as gloox handles its extensions.
        std::unique_ptr<gloox::StanzaExtension> clone(card.clone());
        QCOMPARE(QString::fromStdString(std::unique_ptr<gloox::Tag>(clone->tag())->xml()), written);
    }

    // A field of a megabyte is kept to its first kw::MaxPeerTextChars
    // characters, never half a character; shorter ones stay whole.
    void longFieldsAreBounded_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("kept");
        const QString ascii = QString(kw::MaxPeerTextChars, QLatin1Char('a'));
        QTest::newRow("just short enough") << ascii << ascii;
        QTest::newRow("a megabyte") << ascii + QString(1024 * 1024, QLatin1Char('b')) << ascii;
        // Takes three times as many bytes in UTF-8 as the ASCII row and is kept to the same number
        // of characters, so the bound does not count bytes.
        const QString chinese = QString(kw::MaxPeerTextChars, QChar(0x4e2d));
        QTest::newRow("Chinese, three bytes a character") << chinese + QStringLiteral("文") << chinese;
        // One place is left before the bound, but the emoji needs two UTF-16 units. Taking the
        // first would leave half a character, so the kept text ends one unit short of the bound.
        const QString pairs = QString(kw::MaxPeerTextChars - 1, QLatin1Char('c')) + QStringLiteral("😀😀");
        QTest::newRow("a surrogate pair across the bound")
            << pairs << QString(kw::MaxPeerTextChars - 1, QLatin1Char('c'));
    }
    void longFieldsAreBounded()
    {
        QFETCH(QString, sent);
        QFETCH(QString, kept);
        gloox::Tag element("vCard");
        element.setXmlns("vcard-temp");
        // A tag created with a parent is added to that parent and deleted with it, so the results
        // of new are not stored.
        new gloox::Tag(&element, "nick_name", sent.toStdString());
        new gloox::Tag(&element, "signature", sent.toStdString());
        const zkVCard card(&element);
        QCOMPARE(QString::fromStdString(card.nick_name), kept);
        QCOMPARE(QString::fromStdString(card.signature), kept);
    }

    // Unlike the default constructor, a null tag gives an invalid card.
    void nullTagGivesInvalidEmptyCard()
    {
        const zkVCard card(nullptr);
        QVERIFY(!card.isValid());
        QVERIFY(card.uid.empty());
    }
};

QTEST_GUILESS_MAIN(TestZkVCard)
#include "tst_zkvcard.moc"
