/*
 * Tests, with Qt Test, how chat stanzas are built with gloox, how received ones are sorted and
 * read, and how pictures sent along are put on disk. Stanza tests turn XML text into a gloox tag
 * and hand it to ZKIncomingMessage::read with a fixed server, user and time, so results don't
 * depend on the clock. Picture tests fill a ZKMessage by hand, run kw::keepIncomingPictures on a
 * temporary folder, then check both the rewritten message and the files. Tests share nothing but
 * two constants, so they can run in any order.
 */
#include <memory>

#include <QDirIterator>
#include <QTest>

#include <gloox/delayeddelivery.h>
#include <gloox/message.h>
#include <gloox/parser.h>
#include <gloox/tag.h>
#include <gloox/taghandler.h>

#include "kwglobal.h"
#include "kwmessagepictures.h"
#include "messageelementextension.h"
#include "messageextension.h"
#include "receiptextension.h"
#include "zkincomingmessage.h"

namespace {

// The domain that read() is told is its own server. Many rows turn on whether the sender's domain
// equals it, so the XML in the tables has to spell the same name.
const QString Server = QStringLiteral("lorva.test");
// The time handed to read() for messages without a stamp. Being fixed, it can be compared exactly
// in timeAndFontDefaults.
const std::string Now = "2031/01/01 00:00:00";

// Keeps a copy of the tag the parser reports. The parser owns the tag it passes and frees it
// itself, so only the clone may outlive the callback. A second top-level element would replace the
// first.
struct Catcher : gloox::TagHandler
{
    std::unique_ptr<gloox::Tag> tag;
    void handleTag(gloox::Tag *t) override { tag.reset(t->clone()); }
};

// Returns null when the text doesn't form a complete element, because the tag is set only from the
// parser's callback. Callers must check for that before they use the result.
std::unique_ptr<gloox::Tag> parse(const QString &xml)
{
    Catcher c;
    gloox::Parser p(&c);
    // feed() takes a non-const reference, so the text needs a named string rather than a
    // temporary.
    std::string text = xml.toStdString();
    p.feed(text);
    // A member isn't moved implicitly on return, and a unique_ptr can't be copied, hence the
    // explicit move.
    return std::move(c.tag);
}

// Reads a stanza as the user "me", the name that comes back in msgto. Text that doesn't parse
// gives a default-constructed result, so a typing error in a table shows up as a failed
// comparison, not a crash.
ZKIncomingMessage readXml(const QString &xml)
{
    auto tag = parse(xml);
    if (!tag)
        return ZKIncomingMessage();
    return ZKIncomingMessage::read(*tag, Server, "me", Now);
}

// The raw pointer owns the tag. The caller has to pass it on at once, to addChild(), whose parent
// then deletes it, or to the list given to a MessageExtension.
gloox::Tag *textTag(const std::string &name, const std::string &text)
{
    return new gloox::Tag(name, text);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data isn't a test itself:
// it fills the table for the slot of the same name, which then runs once per row.
class TestMessageStanzas : public QObject
{
    Q_OBJECT

private slots:
    // Compares the whole serialised text, so the order of the children, their namespaces and the
    // wrapping element all count. A change in any of them changes what goes over the wire.
    void customElementTakesTheListInOrder()
    {
        std::list<gloox::Tag *> tags;
        gloox::Tag *picture = new gloox::Tag("MessagePicture");
        picture->addChild(textTag("FileName", "a.png"));
        picture->addChild(textTag("data", "QUJD"));
        tags.push_back(picture);
        gloox::Tag *nick = textTag("nick", "Ann");
        nick->setXmlns("http://jabber.org/protocol/nick");
        tags.push_back(nick);
        tags.push_back(textTag("format", "hi {图片}"));
        MessageExtension ext(&tags);
        // tag() builds a new tree that belongs to the caller, so it is held in a unique_ptr.
        std::unique_ptr<gloox::Tag> built(ext.tag());
        QCOMPARE(QString::fromStdString(built->xml()),
                 QStringLiteral("<custom_msg xmlns='jabber:msgcustom'><MessagePicture><FileName>a.png</FileName>"
                                "<data>QUJD</data></MessagePicture><nick xmlns='http://jabber.org/protocol/nick'>Ann</nick>"
                                "<format>hi {图片}</format></custom_msg>"));

        // With no list the extension still writes its bare element, which is enough to mark a
        // message as chat when it is read back.
        QCOMPARE(QString::fromStdString(std::unique_ptr<gloox::Tag>(MessageExtension().tag())->xml()),
                 QStringLiteral("<custom_msg xmlns='jabber:msgcustom'/>"));
        QCOMPARE(QString::fromStdString(std::unique_ptr<gloox::Tag>(ReceiptExtension().tag())->xml()),
                 QStringLiteral("<request xmlns='jabber:lorvareceipt'/>"));
        // gloox tells extension types apart by these numbers, so the two must stay different from
        // each other and from other registered extensions.
        QCOMPARE(MessageExtension().extensionType(), 85);
        QCOMPARE(ReceiptExtension().extensionType(), 137);
    }

    // The number columns hold how many elements each filter should find in the stanza, not yes or
    // no.
    void filtersMatchOnlyTheirNamespace_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("custom");
        QTest::addColumn<int>("request");
        QTest::newRow("both") << "<message><custom_msg xmlns='jabber:msgcustom'/><request xmlns='jabber:lorvareceipt'/></message>" << 1 << 1;
        QTest::newRow("other namespaces") << "<message><custom_msg xmlns='x'/><request xmlns='urn:xmpp:receipts'/></message>" << 0 << 0;
        // The namespace is right here but the root is an iq, so this row shows that the filter is
        // tied to the message element as well.
        QTest::newRow("not in a message") << "<iq><custom_msg xmlns='jabber:msgcustom'/></iq>" << 0 << 0;
    }
    void filtersMatchOnlyTheirNamespace()
    {
        QFETCH(QString, xml);
        QFETCH(int, custom);
        QFETCH(int, request);
        auto tag = parse(xml);
        QVERIFY(tag);
        QCOMPARE(int(tag->findTagList(MessageExtension().filterString()).size()), custom);
        QCOMPARE(int(tag->findTagList(ReceiptExtension().filterString()).size()), request);
        // This filter picks the message element itself, whatever its children are: one hit for
        // both message rows, none for the iq.
        QCOMPARE(int(tag->findTagList(MessageElementExtension().filterString()).size()), xml.startsWith("<message") ? 1 : 0);
    }

    // Takes one message through the full round trip: extensions to tag, tag to ZKIncomingMessage.
    // It fails if the writing and the reading side stop agreeing on a name or a format.
    void sentMessageReadsBackWhole()
    {
        std::list<gloox::Tag *> tags;
        gloox::Tag *picture = new gloox::Tag("MessagePicture");
        picture->addChild(textTag("FileName", "cat.png"));
        picture->addChild(textTag("data", "aGVsbG8="));
        tags.push_back(picture);
        gloox::Tag *nick = textTag("nick", "小明");
        nick->setXmlns("http://jabber.org/protocol/nick");
        tags.push_back(nick);
        tags.push_back(textTag("format", "<p>{图片} hi</p>"));
        gloox::Tag *font = new gloox::Tag("font");
        font->addAttribute("family", "Noto Sans");
        font->addAttribute("size", "13");
        font->addAttribute("italic", "true");
        font->addAttribute("bold", "false");
        font->addAttribute("underline", "true");
        font->addAttribute("color", "#ff0000");
        tags.push_back(font);

        gloox::Message msg(gloox::Message::Chat, gloox::JID("bob@lorva.test"), "{图片} hi");
        msg.setID("42");
        msg.addExtension(new MessageExtension(&tags));
        // Carries the time of sending. The check on msgtime below expects this stamp and not Now,
        // so a stamp in the message wins over the time passed to read().
        msg.addExtension(new gloox::DelayedDelivery(gloox::JID("ann"), "2026/07/08 09:10:11", "msgtime"));
        msg.addExtension(new ReceiptExtension());
        std::unique_ptr<gloox::Tag> wire(msg.tag());
        wire->addAttribute("from", "ann@lorva.test/pc");
        // Clears the pointers only and deletes no tag. The wire tree is already complete, so
        // nothing below depends on the list.
        tags.clear();

        const ZKIncomingMessage in = ZKIncomingMessage::read(*wire, Server, "bob", Now);
        QCOMPARE(in.kind, ZKIncomingMessage::Chat);
        const ZKMessage &m = in.message;
        QCOMPARE(m.type, 1);
        QCOMPARE(m.msgfrom, std::string("ann"));
        QCOMPARE(m.msgto, std::string("bob"));
        QCOMPARE(m.msgbody, std::string("{图片} hi"));
        QCOMPARE(m.nick, std::string("小明"));
        QCOMPARE(m.msgformat, std::string("<p>{图片} hi</p>"));
        QCOMPARE(m.msgtime, std::string("2026/07/08 09:10:11"));
        QCOMPARE(m.font.family(), QStringLiteral("Noto Sans"));
        QCOMPARE(m.font.pointSize(), 13);
        QVERIFY(m.font.italic());
        QVERIFY(!m.font.bold());
        QVERIFY(m.font.underline());
        QCOMPARE(m.color, std::string("#ff0000"));
        QCOMPARE(m.filenames.size(), 1);
        QCOMPARE(m.filenames.at(0).first, std::string("cat.png"));
        QCOMPARE(m.filenames.at(0).second, std::string("aGVsbG8="));
        // The receipt request isn't among the fields compared above, so it is looked up on the
        // stanza itself.
        QVERIFY(wire->findChild("request", "xmlns", "jabber:lorvareceipt"));
    }

    // Each row mixes features that would lead to different kinds, which pins down the order in
    // which read() tests them. A type of -1 marks cells that the test doesn't compare for that
    // kind.
    void incomingMessagesAreSortedInOrder_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("body");

        // Qt Test wants cells of exactly the column's type, so the enum values go into the int
        // column through these int constants.
        const int Off = ZKIncomingMessage::OfflineNotice, Rec = ZKIncomingMessage::Receipt,
                  NoId = ZKIncomingMessage::EmptyReceipt, Notice = ZKIncomingMessage::Notice,
                  Chat = ZKIncomingMessage::Chat, Drop = ZKIncomingMessage::Dropped;
        const QString custom = "<custom_msg xmlns='jabber:msgcustom'><nick>N</nick></custom_msg>";
        // This stanza meets three conditions at once: a headline from the bare server address, a
        // received element and a custom_msg. The first one has to decide.
        QTest::newRow("offline notice wins over all")
            << "<message type='headline' from='lorva.test' id='3'><body>{\"errMsg\":\"bye\"}</body><received/>" + custom + "</message>"
            << Off << -1 << "" << "{\"errMsg\":\"bye\"}";
        // This row and the next two each break one part of the sender condition: a user name, a
        // resource, then a foreign domain. All are dropped, yet sender name and body are still
        // filled in.
        QTest::newRow("headline from a user is no offline notice")
            << "<message type='headline' from='eve@lorva.test'><body>{\"errMsg\":\"x\"}</body></message>" << Drop << 1 << "eve" << "{\"errMsg\":\"x\"}";
        QTest::newRow("headline from the server's resource is no offline notice")
            << "<message type='headline' from='lorva.test/x'><body>b</body></message>" << Drop << 1 << "" << "b";
        QTest::newRow("headline from another server")
            << "<message type='headline' from='evil.test'><body>b</body></message>" << Drop << 1 << "" << "b";
        QTest::newRow("receipt wins over custom_msg")
            << "<message type='normal' from='bob@lorva.test' id='17'><received xmlns='jabber:lorvareceipt'/>" + custom + "</message>"
            << Rec << -1 << "" << "";
        // The receipt test goes by the element name alone; neither a namespace nor a message type
        // is needed.
        QTest::newRow("receipt in any namespace")
            << "<message from='lorva.test' id='18'><received/></message>" << Rec << -1 << "" << "";
        QTest::newRow("receipt without id")
            << "<message from='lorva.test'><received/></message>" << NoId << -1 << "" << "";
        // The sender's name is matched without regard to case, and a notice comes back with the
        // name in upper case: "broadcast" becomes "BROADCAST".
        QTest::newRow("broadcast in lower case")
            << "<message from='broadcast@lorva.test'><body>{\"title\":\"t\"}</body></message>" << Notice << 1 << "BROADCAST" << "{\"title\":\"t\"}";
        QTest::newRow("broadcast name from another server")
            << "<message from='broadcast@evil.test'><body>x</body></message>" << Drop << 1 << "broadcast" << "x";
        QTest::newRow("broadcast name with a resource")
            << "<message from='broadcast@lorva.test/phone'><body>x</body></message>" << Drop << 1 << "broadcast" << "x";
        // A custom_msg makes this ordinary chat, even with a resource on the address. The name
        // then keeps its spelling and is not turned into upper case.
        QTest::newRow("broadcast with custom_msg is chat as written")
            << "<message from='BroadCast@lorva.test/r'><body>x</body>" + custom + "</message>" << Chat << 1 << "BroadCast" << "x";
        QTest::newRow("stranger without custom_msg")
            << "<message type='chat' from='eve@lorva.test/r'><body>plain</body></message>" << Drop << 1 << "eve" << "plain";
        // The addfriendinfo element changes the type from 1 to 3. Its text "yes" lands in
        // msgformat, and the nick "F" is left out, as the extra checks in the test confirm.
        QTest::newRow("add-friend answer wins over chat parts")
            << "<message from='fay@lorva.test/r'><body>accepted</body><custom_msg xmlns='jabber:msgcustom'><nick>F</nick>"
               "<addfriendinfo>yes</addfriendinfo></custom_msg></message>" << Chat << 3 << "fay" << "accepted";
        // Reading is laxer than the extension's filter: a custom_msg in a foreign namespace still
        // counts as chat here, though the filter test finds no match for one.
        QTest::newRow("custom_msg in another namespace")
            << "<message from='gus@lorva.test/r'><custom_msg xmlns='other'/></message>" << Chat << 1 << "gus" << "";
        QTest::newRow("not even a from")
            << "<message><body>x</body></message>" << Drop << 1 << "" << "x";
    }
    void incomingMessagesAreSortedInOrder()
    {
        QFETCH(QString, xml);
        QFETCH(int, kind);
        QFETCH(int, type);
        QFETCH(QString, from);
        QFETCH(QString, body);
        const ZKIncomingMessage in = readXml(xml);
        QCOMPARE(int(in.kind), kind);
        // An offline notice carries its text in the result's own body and not in the message, so
        // the remaining columns don't apply.
        if (kind == ZKIncomingMessage::OfflineNotice) {
            QCOMPARE(in.body, body);
            return;
        }
        // The other cells of these rows are only fillers. What a receipt carries is checked in
        // receiptCarriesIdAndSender.
        if (kind == ZKIncomingMessage::Receipt || kind == ZKIncomingMessage::EmptyReceipt)
            return;
        QCOMPARE(in.message.type, type);
        QCOMPARE(QString::fromStdString(in.message.msgfrom), from);
        QCOMPARE(QString::fromStdString(in.message.msgbody), body);
        if (type == ZKMessage::AddFriendInfo) {
            QCOMPARE(in.message.msgformat, std::string("yes"));
            QCOMPARE(in.message.msgto, std::string("me"));
            QVERIFY(in.message.nick.empty());
        }
    }

    // The sender comes back in lower case and without its resource, so it can be compared with a
    // stored address. The id stays text, since "12ab" is no number.
    void receiptCarriesIdAndSender()
    {
        const ZKIncomingMessage in = readXml("<message type='normal' from='Bob@Lorva.test/x' id='12ab'><received/></message>");
        QCOMPARE(in.kind, ZKIncomingMessage::Receipt);
        QCOMPARE(in.receiptId, std::string("12ab"));
        QCOMPARE(in.sender, QStringLiteral("bob@lorva.test"));
    }

    // The key that recognises a message delivered again: the same message
    // sent again (same sender, id, stamp and text, from any resource, with
    // the server's own delay added) gives the same key; anything else differs.
    void repeatKeyRecognisesTheSameMessageOnly_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("same");
        // Builds a stanza in which only the arguments vary. With bob, "41", "hi", the stamp and no
        // extra it gives exactly the text of `first` in the test, so each row differs from that
        // only where its name says.
        auto message = [](const QString &from, const QString &id, const QString &body, const QString &stamp,
                          const QString &extra) {
            return QStringLiteral("<message from='") + from + QStringLiteral("' to='me@lorva.test' id='") + id
                + QStringLiteral("' type='chat'><body>") + body
                + QStringLiteral("</body><custom_msg xmlns='jabber:msgcustom'><format>x</format></custom_msg>"
                                 "<delay xmlns='urn:xmpp:delay' from='bob' stamp='")
                + stamp + QStringLiteral("'>msgtime</delay>") + extra + QStringLiteral("</message>");
        };
        const QString bob = QStringLiteral("bob@lorva.test/a");
        const QString stamp = QStringLiteral("2026/01/02 03:04:05");
        // Three things differ here: the capital B, the resource, and a second delay element with a
        // later stamp. The key must ignore them all and still use the sender's own stamp.
        QTest::newRow("sent again from another resource, kept offline")
            << message(QStringLiteral("Bob@lorva.test/b"), QStringLiteral("41"), QStringLiteral("hi"), stamp,
                       QStringLiteral("<delay xmlns='urn:xmpp:delay' from='lorva.test' stamp='2026-01-02T03:04:09Z'/>"))
            << true;
        QTest::newRow("another id") << message(bob, QStringLiteral("42"), QStringLiteral("hi"), stamp, QString()) << false;
        QTest::newRow("another text") << message(bob, QStringLiteral("41"), QStringLiteral("hello"), stamp, QString())
                                      << false;
        QTest::newRow("another stamp") << message(bob, QStringLiteral("41"), QStringLiteral("hi"),
                                                  QStringLiteral("2026/01/02 03:04:06"), QString())
                                       << false;
        QTest::newRow("another sender") << message(QStringLiteral("eve@lorva.test/a"), QStringLiteral("41"),
                                                   QStringLiteral("hi"), stamp, QString())
                                        << false;
    }
    void repeatKeyRecognisesTheSameMessageOnly()
    {
        QFETCH(QString, other);
        QFETCH(bool, same);
        const QString first = QStringLiteral(
            "<message from='bob@lorva.test/a' to='me@lorva.test' id='41' type='chat'><body>hi</body>"
            "<custom_msg xmlns='jabber:msgcustom'><format>x</format></custom_msg>"
            "<delay xmlns='urn:xmpp:delay' from='bob' stamp='2026/01/02 03:04:05'>msgtime</delay></message>");
        const ZKIncomingMessage a = readXml(first);
        const ZKIncomingMessage b = readXml(other);
        QCOMPARE(a.kind, ZKIncomingMessage::Chat);
        QCOMPARE(b.kind, ZKIncomingMessage::Chat);
        // Without this check two empty keys would compare equal, and the first row would pass for
        // the wrong reason.
        QCOMPARE(a.repeatKey.size(), 32);
        QCOMPARE(a.repeatKey == b.repeatKey, same);
    }

    // Without an id the key is empty even though the message is valid chat. An empty key therefore
    // means "can't tell" and must not be matched against other empty keys.
    void messageWithoutIdHasNoRepeatKey()
    {
        const ZKIncomingMessage in = readXml(
            "<message from='bob@lorva.test/a' type='chat'><body>yes</body>"
            "<custom_msg xmlns='jabber:msgcustom'><addfriendinfo>yes</addfriendinfo></custom_msg></message>");
        QCOMPARE(in.kind, ZKIncomingMessage::Chat);
        QVERIFY(in.repeatKey.isEmpty());
    }

    void timeAndFontDefaults_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("color");
        // The default size depends on the platform, so it is asked for rather than written down.
        const int defaultSize = QFont().pointSize();
        QTest::newRow("no stamp, no font") << "" << QString::fromStdString(Now) << defaultSize << "#000000";
        // The stamp is passed on as written, with no check that it is a date.
        QTest::newRow("odd stamp verbatim") << "<delay xmlns='urn:xmpp:delay' stamp='yesterday-ish'/>" << "yesterday-ish" << defaultSize << "#000000";
        QTest::newRow("legacy stamp") << "<x xmlns='jabber:x:delay' stamp='20260101T00:00:00'/>" << "20260101T00:00:00" << defaultSize << "#000000";
        // "<FONT/>" is only a marker for the test function and isn't put into the stanza.
        QTest::newRow("size not a number") << "<FONT/>" << QString::fromStdString(Now) << defaultSize << "#000000";
    }
    void timeAndFontDefaults()
    {
        QFETCH(QString, extra);
        QFETCH(QString, time);
        QFETCH(int, size);
        QFETCH(QString, color);
        QString custom = "<custom_msg xmlns='jabber:msgcustom'/>";
        // Swaps in a font whose size is no number but whose colour is good, to show that one bad
        // attribute doesn't spoil the others. The row's black is replaced here, so the cell in the
        // table isn't the value compared.
        if (extra == "<FONT/>") {
            custom = "<custom_msg xmlns='jabber:msgcustom'><font size='big' color='#00ff00'/></custom_msg>";
            color = "#00ff00";
            extra.clear();
        }
        const ZKIncomingMessage in = readXml("<message from='kim@lorva.test/r'>" + extra + custom + "</message>");
        QCOMPARE(in.kind, ZKIncomingMessage::Chat);
        QCOMPARE(QString::fromStdString(in.message.msgtime), time);
        QCOMPARE(in.message.font.pointSize(), size);
        QCOMPARE(QString::fromStdString(in.message.color), color);
        QVERIFY(in.message.msgbody.empty());
    }

    // Incomplete or oversized parts must neither stop the reading nor cost the message its usable
    // fields. The font family is 1,048,576 characters long, and the size doesn't fit an int, so it
    // falls back to the default.
    void malformedChatPartsReadAsEmpty()
    {
        const QString huge(1 << 20, QLatin1Char('A'));
        const ZKIncomingMessage in = readXml(
            "<message from='lee@lorva.test/r'><body>b</body><custom_msg xmlns='jabber:msgcustom'>"
            "<MessagePicture><data>QUJD</data></MessagePicture><MessagePicture><FileName>n.png</FileName></MessagePicture>"
            "<MessagePicture/><font family='" + huge + "' size='99999999999999' italic='' bold='0' underline='1' x='y'/>"
            "<format><b>nested</b></format></custom_msg></message>");
        QCOMPARE(in.kind, ZKIncomingMessage::Chat);
        // Pictures lacking a name, data or both still get an entry each, with empty strings for
        // what is missing. Dropping one would shift the places of those after it.
        QCOMPARE(in.message.filenames.size(), 3);
        QCOMPARE(in.message.filenames.at(0).first, std::string());
        QCOMPARE(in.message.filenames.at(1).second, std::string());
        QCOMPARE(in.message.font.pointSize(), QFont().pointSize());
        // An empty value and "0" read as off and "1" as on; the round trip above uses "true" and
        // "false".
        QVERIFY(!in.message.font.italic());
        QVERIFY(!in.message.font.bold());
        QVERIFY(in.message.font.underline());
        QCOMPARE(in.message.msgbody, std::string("b"));
    }

    // `kept` is the file name expected on disk, empty when the picture is left out. It can differ
    // from `named`: with bad data the name itself is still usable, so a path can be formed
    // although no file gets written.
    void picturesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("kept");
        // The file a record carrying the name points the view at (read back from the store).
        QTest::addColumn<QString>("named");
        const QByteArray png = QByteArray("PNGDATA").toBase64();
        QTest::newRow("plain") << "a.png" << png << "a.png" << "a.png";
        // Only the last part of the path survives, for slashes here and for backslashes in the
        // next row. Names that leave nothing usable, such as "dir/" or "..", are refused.
        QTest::newRow("climbing out") << "../../../outside.png" << png << "outside.png" << "outside.png";
        QTest::newRow("windows folders") << "C:\\Users\\x\\b.jpg" << png << "b.jpg" << "b.jpg";
        QTest::newRow("dot") << "." << png << "" << "";
        QTest::newRow("dot dot") << ".." << png << "" << "";
        QTest::newRow("folder only") << "dir/" << png << "" << "";
        QTest::newRow("empty") << "" << png << "" << "";
        QTest::newRow("control character") << "a\nb.png" << png << "" << "";
        QTest::newRow("not base64") << "c.png" << QByteArray("@@@not base64@@@") << "" << "c.png";
        QTest::newRow("empty picture") << "d.png" << QByteArray() << "" << "d.png";
        // 2048 decoded bytes exceed the limit of 1024 that the test passes in.
        QTest::newRow("too large") << "e.png" << QByteArray(2048, 'x').toBase64() << "" << "e.png";
        // 304 characters, more than the 255 that common file systems allow for a name.
        QTest::newRow("name too long") << QString(300, QLatin1Char('n')) + ".png" << png << "" << "";
    }
    void picturesStayInTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QString, kept);
        QFETCH(QString, named);
        QTemporaryDir root;
        // The folder lies four levels below the root so that "../../../outside.png" would end up
        // in root/a, still inside the tree searched below. With a shallower folder an escaped file
        // could go unnoticed.
        const QString folder = root.path() + "/a/b/c/tmp";
        ZKMessage asStored;
        // Mimics a record read back from the store, with a name but no picture data.
        asStored.filenames = {{name.toStdString(), std::string()}};
        const QString namedPath = named.isEmpty() ? QString() : folder + "/" + named;
        // Runs before the folder exists, so the path can depend only on the name. An unusable name
        // gives an empty string in its place, not a shorter list.
        QCOMPARE(kw::picturePaths(asStored, folder + "/"), QStringList{namedPath});
        QVERIFY(QDir().mkpath(folder));
        ZKMessage m;
        m.msgbody = "body {图片}";
        m.filenames = {{name.toStdString(), data.toStdString()}};
        kw::keepIncomingPictures(m, folder, 1024);
        QCOMPARE(m.msgbody, std::string("body {图片}"));
        // Walks the whole tree, hidden files included, and accepts files directly in the target
        // folder only.
        QDirIterator all(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString path = all.next();
            QVERIFY2(QFileInfo(path).path() == folder, qPrintable(path));
        }
        if (kept.isEmpty()) {
            // Left out, it keeps its place: a name with no file, no data.
            QCOMPARE(m.filenames.size(), 1);
            QCOMPARE(m.filenames.at(0).first, kw::MissingPictureName);
            QVERIFY(m.filenames.at(0).second.empty());
            QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
            return;
        }
        QCOMPARE(m.filenames.size(), 1);
        QCOMPARE(QString::fromStdString(m.filenames.at(0).first), kept);
        QFile f(folder + "/" + kept);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("PNGDATA"));
    }

    // At most `maxPictures` pictures of one message are looked at, and those
    // kept add up to at most `maxBytes`; one left out before the end keeps
    // its place (".", a name with no file) so the later ones keep theirs; the
    // text stays.
    void picturesOfOneMessageAreCapped_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("dropped");
        QTest::newRow("as many as a message carries") << QList<int>{10, 10, 10} << QStringList{"0", "1", "2"} << 0;
        QTest::newRow("one more") << QList<int>{10, 10, 10, 10} << QStringList{"0", "1", "2"} << 1;
        // 600 + 424 is exactly 1024, so the limit itself is still allowed.
        QTest::newRow("bytes together up to the limit") << QList<int>{600, 424} << QStringList{"0", "1"} << 0;
        // The second picture would bring the sum to 1200 and is left out. It doesn't count towards
        // the total, so the third fits with 600 + 300 = 900.
        QTest::newRow("bytes together over the limit")
            << QList<int>{600, 600, 300} << QStringList{"0", ".", "2"} << 1;
        // Data that can't be decoded leaves a "." like an oversized picture, but isn't counted as
        // dropped, so no warning is expected.
        QTest::newRow("undecodable in the middle") << QList<int>{10, -1, 10} << QStringList{"0", ".", "2"} << 0;
    }
    void picturesOfOneMessageAreCapped()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(QStringList, kept);
        QFETCH(int, dropped);
        QTemporaryDir folder;
        ZKMessage m;
        m.msgfrom = "eve";
        m.msgbody = "text {图片}";
        // A size of -1 stands for text that is not Base64.
        for (int i = 0; i < sizes.size(); ++i)
            m.filenames.append({QString::number(i).toStdString(),
                                sizes.at(i) < 0 ? std::string("@@not base64@@")
                                                : QByteArray(sizes.at(i), char('a' + i)).toBase64().toStdString()});
        // Has to be set up before the call. Qt Test fails the test if the announced warning
        // doesn't appear, so this also checks the count. The numbers 3 and 1024 in the text must
        // match the arguments below.
        if (dropped)
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("A message from eve carried more pictures than one message "
                                                           "may (3, 1024 bytes): %1 dropped.")
                                                .arg(dropped)));
        kw::keepIncomingPictures(m, folder.path(), 1024, 3);
        QStringList names;
        for (const auto &p : std::as_const(m.filenames))
            names << QString::fromStdString(p.first);
        QCOMPARE(names, kept);
        // A "." entry has no file behind it, so it is removed before the comparison with the
        // folder, which is listed by name.
        QStringList files = kept;
        files.removeAll(QStringLiteral("."));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), files);
        QCOMPARE(m.msgbody, std::string("text {图片}"));
    }

    // Covers two ways a name can be taken: by a picture with other content and by a link that
    // leads out of the folder.
    void samePictureNameNeverReplacesAnother()
    {
        QTemporaryDir root;
        const QString folder = root.path() + "/tmp";
        QVERIFY(QDir().mkpath(folder));
        QFile outside(root.path() + "/secret");
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("keep me");
        outside.close();
        // If link.png were simply opened for writing, the bytes would go through the link into the
        // outside file. The name has to count as taken, which leads to link(1).png.
        QVERIFY(QFile::link(outside.fileName(), folder + "/link.png"));

        ZKMessage first;
        first.filenames = {{"x.png", QByteArray("one").toBase64().toStdString()},
                           {"link.png", QByteArray("evil").toBase64().toStdString()}};
        kw::keepIncomingPictures(first, folder);
        ZKMessage second;
        // "two" finds x.png taken by other content and becomes x(1).png. "one" equals what x.png
        // already holds, so that file is used again and no copy is made.
        second.filenames = {{"x.png", QByteArray("two").toBase64().toStdString()},
                            {"x.png", QByteArray("one").toBase64().toStdString()}};
        kw::keepIncomingPictures(second, folder);

        QCOMPARE(first.filenames.at(0).first, std::string("x.png"));
        QCOMPARE(first.filenames.at(1).first, std::string("link(1).png"));
        QCOMPARE(second.filenames.at(0).first, std::string("x(1).png"));
        QCOMPARE(second.filenames.at(1).first, std::string("x.png")); // the same picture again
        QFile x(folder + "/x.png");
        QVERIFY(x.open(QIODevice::ReadOnly));
        QCOMPARE(x.readAll(), QByteArray("one"));
        QVERIFY(outside.open(QIODevice::ReadOnly));
        QCOMPARE(outside.readAll(), QByteArray("keep me"));
    }

    void crowdedNameTakesThePicturesDigest()
    {
        // A peer who sends many pictures of one name makes a few numbered names,
        // then names by content: a look at each name, never a long scan.
        QTemporaryDir root;
        const QString folder = root.path();
        QStringList names;
        // Six pictures with the same name but different content: the first four use up the plain
        // name and (1) to (3), the last two must switch to digest names.
        for (int i = 0; i < 6; ++i) {
            ZKMessage m;
            m.filenames = {{"x.png", QByteArray("picture " + QByteArray::number(i)).toBase64().toStdString()}};
            kw::keepIncomingPictures(m, folder);
            QCOMPARE(m.filenames.size(), 1);
            names << QString::fromStdString(m.filenames.at(0).first);
        }
        QCOMPARE(names.mid(0, 4), (QStringList{"x.png", "x(1).png", "x(2).png", "x(3).png"}));
        const QRegularExpression digest(QStringLiteral("^x\\([0-9a-f]{16}\\)\\.png$"));
        QVERIFY2(digest.match(names.at(4)).hasMatch(), qPrintable(names.at(4)));
        QVERIFY2(digest.match(names.at(5)).hasMatch(), qPrintable(names.at(5)));
        // Different content has to give different digests, or the sixth picture would collide with
        // the fifth.
        QVERIFY(names.at(4) != names.at(5));

        // The same picture again finds its file; a stranger's file under its
        // digest name is never replaced, and the picture is left out.
        ZKMessage again;
        again.filenames = {{"x.png", QByteArray("picture 5").toBase64().toStdString()}};
        kw::keepIncomingPictures(again, folder);
        QCOMPARE(QString::fromStdString(again.filenames.at(0).first), names.at(5));
        // Overwrites the existing file in place, so the digest name now holds content that doesn't
        // match it, and the number of files stays the same.
        QFile planted(folder + "/" + names.at(5));
        QVERIFY(planted.open(QIODevice::WriteOnly | QIODevice::Truncate));
        planted.write("other");
        planted.close();
        // The previous call rewrote the entry with the stored name, so the original name and data
        // must be set again.
        again.filenames = {{"x.png", QByteArray("picture 5").toBase64().toStdString()}};
        kw::keepIncomingPictures(again, folder);
        QCOMPARE(again.filenames.size(), 1);
        QCOMPARE(again.filenames.at(0).first, kw::MissingPictureName);
        QVERIFY(planted.open(QIODevice::ReadOnly));
        QCOMPARE(planted.readAll(), QByteArray("other"));
        // Still the six files of the loop: neither the repeat nor the refused picture added one.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 6);
    }
};

// Starts without a GUI application, so the tests need no display. The include after it is required
// because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestMessageStanzas)
#include "tst_messagestanzas.moc"
