// The manager's compact record of a conversation: every message comes back
// as it went in, however it was added and changed, its pictures by name only.
#include <QTest>

#include "zkmessagehistory.h"

namespace {

// Fills a ZKMessageHistory with messages built by message(), reads them back and compares each
// with its source through same(). The input mixes many small messages with an empty one, a very
// large one and one holding a zero byte. The same history is then copied, the copy changed, and
// the changed copy appended to a third history, so the later checks rest on the earlier steps.
// Only messages of type Sent start out as read.
ZKMessage message(qint64 id, int type, const std::string &body)
{
    ZKMessage m;
    m.id = id;
    m.type = type;
    m.msgbody = body;
    m.nick = "昵称";
    m.msgformat = "<p>" + body + "</p>";
    m.msgtime = "2026/03/04 05:06:07";
    m.color = "#123456";
    m.msgfrom = "ann";
    m.msgto = "me";
    m.isread = type == ZKMessage::Sent;
    return m;
}

// `out` as the history gives back `in`: the pictures' names in order, none
// of their bytes.
bool same(const ZKMessage &out, const ZKMessage &in)
{
    // Sizes go first, as the loop below indexes both lists by the same position.
    if (out.filenames.size() != in.filenames.size())
        return false;
    for (qsizetype i = 0; i < in.filenames.size(); ++i) {
        if (out.filenames.at(i).first != in.filenames.at(i).first || !out.filenames.at(i).second.empty())
            return false;
    }
    // Comparing two fonts leaves out the resolve mask, the record of which attributes were set
    // explicitly, so it is checked apart. A font that looks equal but lost its mask would inherit
    // differently later.
    return out.id == in.id && out.type == in.type && out.msgbody == in.msgbody && out.nick == in.nick
        && out.msgformat == in.msgformat && out.msgtime == in.msgtime && out.color == in.color
        && out.font == in.font && out.font.resolveMask() == in.font.resolveMask() && out.msgfrom == in.msgfrom
        && out.msgto == in.msgto && out.isread == in.isread;
}

} // namespace

class TestMessageHistory : public QObject
{
    Q_OBJECT

private slots:
    void messagesComeBackAsTheyWentIn()
    {
        QFont serif;
        serif.setFamily(QStringLiteral("Noto Serif"));
        serif.setPointSize(14);
        serif.setItalic(true);
        QFont sans;
        sans.setFamily(QStringLiteral("Noto Sans"));

        QList<ZKMessage> in;
        for (int i = 0; i < 3000; ++i) { // more than one group of records and block of texts
            // Ids start at 2^33, so one cut to 32 bits would come back wrong. The types run
            // through 0 to 3.
            ZKMessage m = message((qint64(1) << 33) + i, i % 4, "message " + std::to_string(i));
            // Fonts change between neighbours, serif at 0, 3, 6 and sans between, so a font tied
            // to the wrong message shows up.
            m.font = i % 3 == 0 ? serif : sans;
            if (i % 7 == 0)
                m.filenames = {{"a.png", ""}, {"b(1).jpg", "QUJD"}};
            in.append(m);
        }
        ZKMessage empty;                        // every text empty, the default font
        empty.msgtime.clear();
        empty.color.clear();
        in.append(empty);
        // The body appears again in msgformat, so this one message carries over 6 MiB of text. The
        // 2 MiB of picture bytes must not come back.
        ZKMessage large = message(7, ZKMessage::Received, std::string(3 * 1024 * 1024, 'x'));
        large.filenames = {{"big.png", std::string(2 * 1024 * 1024, 'B')}};
        in.append(large);                       // larger than any block
        // The length is given because a plain literal would end at the zero byte: 3 + 1 + 6 = 10
        // characters.
        in.append(message(8, ZKMessage::Received, std::string("nul\0inside", 10)));

        ZKMessageHistory history;
        for (const ZKMessage &m : std::as_const(in))
            history.append(m);
        QCOMPARE(history.size(), in.size());
        const QList<ZKMessage> out = history.messages();
        for (qsizetype i = 0; i < in.size(); ++i) {
            // On failure the message's index is printed, which tells the special ones at 3000 to
            // 3002 from the rest.
            QVERIFY2(same(out.at(i), in.at(i)), qPrintable(QString::number(i)));
            QCOMPARE(history.idAt(i), in.at(i).id);
            QCOMPARE(history.typeAt(i), in.at(i).type);
            QCOMPARE(history.timeAt(i), QByteArrayView(in.at(i).msgtime.data(), qsizetype(in.at(i).msgtime.size())));
        }

        // A copy is a history of its own.
        ZKMessageHistory copy = history;
        copy.setRead(0, true);
        // "accept" is one character shorter than "#123456", so the text cannot simply be taken at
        // its old length. Message 1 is compared below to show its neighbour is unharmed.
        copy.setColor(0, "accept");
        copy.append(message(9, ZKMessage::Received, "only in the copy"));
        // Still 3003 messages here, while the copy has 3004.
        QCOMPARE(history.size(), in.size());
        QVERIFY(same(history.at(0), in.at(0)));
        ZKMessage changed = in.at(0);
        changed.isread = true;
        changed.color = "accept";
        QVERIFY(same(copy.at(0), changed));
        QVERIFY(same(copy.at(1), in.at(1)));
        QCOMPARE(copy.at(copy.size() - 1).msgbody, std::string("only in the copy"));

        ZKMessageHistory joined;
        joined.append(message(1, ZKMessage::Sent, "first"));
        // Appended to a history that already holds a message, so everything moves up by one: the
        // copy's message 0 is found at 1, with its changed colour and read mark.
        joined.append(copy);
        QCOMPARE(joined.size(), copy.size() + 1);
        QVERIFY(same(joined.at(1), changed));
    }
};

// A QCoreApplication is enough, as fonts are only stored and compared here, never drawn.
QTEST_GUILESS_MAIN(TestMessageHistory)
#include "tst_messagehistory.moc"
