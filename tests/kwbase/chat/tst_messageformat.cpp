// How a message's format text becomes what a message view shows, and how the
// view tells the targets of clicked links apart.
#include <QTest>

#include <QImage>

#include "kwchatpictures.h"
#include "lvtestenv.h"
#include "zkchatlink.h"
#include "zkmessageformat.h"
#include "zkmessagemanager.h"

// Checks the parser that turns a message's format text into pieces, the sorting of clicked link
// targets, and the limits put on a peer's font size. initTestCase() fills a temporary folder with
// pictures and builds the emoticon table once; the parser tests then hand paths in that folder and
// the table to ZKMessageFormat::parse(). One parser test compares the whole result as a string
// written by describe(), the other counts pieces by kind and checks them against the parser's
// limits. The link and font tests use neither the pictures nor the table.
Q_DECLARE_METATYPE(ZKMessageFormat::Piece)

namespace {

using Piece = ZKMessageFormat::Piece;

// Pieces written compactly: text as it is, "<link>", "[picture file name]",
// "(emoticon file name)", "{图片}" for a placeholder.
QString describe(const QList<Piece> &pieces)
{
    QString out;
    for (const Piece &p : pieces) {
        switch (p.kind) {
        case Piece::Text:
            out += p.text;
            break;
        case Piece::Link:
            out += QLatin1Char('<') + p.text + QLatin1Char('>');
            break;
        case Piece::Picture:
            // Only the file name is written, so the expected strings in the rows do not depend on
            // where the temporary folder lies.
            out += QLatin1Char('[') + QFileInfo(p.text).fileName() + QLatin1Char(']');
            break;
        case Piece::Emoticon:
            out += QLatin1Char('(') + QFileInfo(p.text).fileName() + QLatin1Char(')');
            break;
        case Piece::MissingPicture:
            // The '#' tells a placeholder piece from ordinary text that happens to read {图片};
            // without it a wrong piece kind could still compare equal.
            out += QLatin1Char('#') + p.text;
            break;
        }
    }
    return out;
}

} // namespace

class TestMessageFormat : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // Both members are set in initTestCase() and only read by the tests. File names are appended
    // directly to m_tmp, the same way when a file is written and when its path is given to the
    // parser.
    QString m_tmp;
    QMap<QString, QString> m_emoticons;

private slots:
    void initTestCase()
    {
        m_tmp = ZKMessageManager::mmInstance()->tempDir();
        for (const char *name : {"a.png", "b.jpg"}) {
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::gray);
            QVERIFY(image.save(m_tmp + QLatin1String(name)));
        }
        // QFile::copy() does not overwrite and returns false if the target exists, so this passes
        // only when the folder has no c.gif yet.
        QVERIFY(QFile::copy(QStringLiteral(LORVANET_SOURCE_DIR "/tests/kwbase/images/movie.gif"),
                            m_tmp + QStringLiteral("c.gif")));
        const QDir emo(kw::emoticonFolder());
        // The key is the file name without its last suffix, which is what stands between the
        // braces in a message: smile.gif is stored under "smile" and found by {smile}.
        for (const QFileInfo &gif : emo.entryInfoList({QStringLiteral("*.gif")}, QDir::Files))
            m_emoticons.insert(gif.completeBaseName(), gif.absoluteFilePath());
        // Many rows rely on this one emoticon. Checking it here stops the run with a clear cause
        // instead of a series of failed comparisons.
        QVERIFY(m_emoticons.contains(QStringLiteral("smile")));
        // A name whose file has gone is no emoticon any more.
        m_emoticons.insert(QStringLiteral("gone"), kw::emoticonFolder() + QStringLiteral("gone.gif"));
    }

    // Each row gives a format text, the picture files sent with it and the pieces expected in
    // describe()'s notation. U+FFFC marks the place of a picture, and the marks take the files in
    // order: the first mark the first file, and so on.
    void formatTextBecomesPieces_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("files"); // names in the temporary folder
        QTest::addColumn<QString>("shown");
        const QString obj(QChar(0xFFFC));
        QTest::newRow("plain text") << "hello, 你好" << QStringList() << "hello, 你好";
        QTest::newRow("one picture between letters") << "a" + obj + "b" << QStringList{"a.png"} << "a[a.png]b";
        QTest::newRow("three marks, two files")
            << obj + obj + obj << QStringList{"a.png", "b.jpg"} << "[a.png][b.jpg]#{图片}";
        // A missing file still uses up its mark. b.jpg must therefore stay at the third mark and
        // not move up to the second, where it would appear in the wrong place in the sentence.
        QTest::newRow("second of three files missing")
            << obj + obj + obj << QStringList{"a.png", "missing.png", "b.jpg"} << "[a.png]#{图片}[b.jpg]";
        QTest::newRow("gif picture") << obj << QStringList{"c.gif"} << "[c.gif]";
        // The name is appended to the temporary folder, so the path climbs out of it. A
        // placeholder is expected, not a picture piece.
        QTest::newRow("picture file outside the folders")
            << obj << QStringList{"../../../../etc/passwd"} << "#{图片}";
        QTest::newRow("emoticon") << "hi {smile}!" << QStringList() << "hi (smile.gif)!";
        QTest::newRow("emoticon next to a picture")
            << "{smile}" + obj << QStringList{"a.png"} << "(smile.gif)[a.png]";
        QTest::newRow("unknown name stays as written") << "{nosuch} {}" << QStringList() << "{nosuch} {}";
        QTest::newRow("emoticon whose file is gone") << "{gone}" << QStringList() << "{gone}";
        // The picture mark ends the open brace: "x" is kept, "{ lost " disappears and the text
        // after the picture goes on as usual. Compare the row with an open brace at the end of the
        // message, where the text stays.
        QTest::newRow("unclosed brace swallows text up to a picture")
            << "x{ lost " + obj + " y" << QStringList{"a.png"} << "x[a.png] y";
        // The second brace starts the name afresh and the first one is dropped, so no stray "{" is
        // left before the emoticon.
        QTest::newRow("brace inside braces") << "{{smile}" << QStringList() << "(smile.gif)";
        QTest::newRow("unclosed brace at the end") << "tail {smile" << QStringList() << "tail {smile";
        // The query, escape and fragment characters belong to the link, while the comma ends it
        // and goes back to the plain text.
        QTest::newRow("http link") << "see http://a.cn/x?y=1&z=%20#f, ok" << QStringList()
                                   << "see <http://a.cn/x?y=1&z=%20#f>, ok";
        QTest::newRow("https link") << "https://a.cn/p_q-r+s" << QStringList() << "<https://a.cn/p_q-r+s>";
        QTest::newRow("www: link") << "go www:abc.cn now" << QStringList() << "go <www:abc.cn> now";
        // The scheme is searched for inside words too. In "wwww:abc" the text "www:" begins at the
        // second letter, so the first "w" stays outside the link.
        QTest::newRow("wwww: link holds www: first") << "wwww:abc" << QStringList() << "w<www:abc>";
        // This concerns different schemes in one stretch of text: http is found first, so the
        // https address stays text. Repeated addresses of the same scheme are all linked up to the
        // budget, as a row of the budget test shows.
        QTest::newRow("only the first scheme found is linked")
            << "http://a.cn and https://b.cn" << QStringList() << "<http://a.cn> and https://b.cn";
        QTest::newRow("address without scheme") << "www.example.com" << QStringList() << "www.example.com";
        QTest::newRow("link ends at chinese text") << "http://a.cn/x看看" << QStringList() << "<http://a.cn/x>看看";
        // A picture splits the text, and each side is searched for links on its own, so both
        // addresses become links.
        QTest::newRow("links on both sides of a picture")
            << "http://a.cn " + obj + " http://b.cn" << QStringList{"a.png"} << "<http://a.cn> [a.png] <http://b.cn>";
        // Tags must come out as literal text in one piece, and the file: address in them must not
        // become a link.
        QTest::newRow("markup stays text") << "<b>x</b><img src=\"file:///etc/passwd\"><a href=x>y</a>"
                                           << QStringList()
                                           << "<b>x</b><img src=\"file:///etc/passwd\"><a href=x>y</a>";
        QTest::newRow("empty") << "" << QStringList() << "";
    }
    void formatTextBecomesPieces()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, files);
        QFETCH(QString, shown);
        QStringList paths;
        for (const QString &f : files)
            paths << m_tmp + f;
        QCOMPARE(describe(ZKMessageFormat::parse(format, paths, m_emoticons)), shown);
    }

    // Each row states how many pieces of each kind must come out of a text that goes past one of
    // the parser's limits. The limits are read from ZKMessageFormat's constants where possible, so
    // most rows follow a change to them.
    void countsInOneMessageHaveBudgets_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("gifPictures"); // pictures g0.gif, g1.gif, ... in order
        QTest::addColumn<int>("emoticons");
        QTest::addColumn<int>("animated");
        QTest::addColumn<int>("still");
        QTest::addColumn<int>("links");
        QTest::addColumn<QString>("tail"); // what the last piece ends with
        const QString obj(QChar(0xFFFC));
        const int maxEmoticons = ZKMessageFormat::MaxEmoticonsPerMessage;
        QTest::newRow("emoticons past the budget stay text")
            << QStringLiteral("{smile}").repeated(maxEmoticons + 3) << 0 << maxEmoticons << maxEmoticons << 0 << 0
            << QStringLiteral("{smile}").repeated(3);
        // Of 20000 codes only the first maxEmoticons become pieces; the others must end up
        // together in one text piece, so the piece count stays small however long the message is.
        QTest::newRow("thousands of emoticon codes")
            << QStringLiteral("{smile}").repeated(20000) << 0 << maxEmoticons << maxEmoticons << 0 << 0
            << QStringLiteral("{smile}");
        QTest::newRow("gif files past the animations show still")
            << obj.repeated(ZKMessageFormat::MaxAnimationsPerMessage + 2) << ZKMessageFormat::MaxAnimationsPerMessage + 2
            << 0 << ZKMessageFormat::MaxAnimationsPerMessage << 2 << 0 << QString();
        // The literals fit a limit of 8 animated files. The first picture and smile.gif take two
        // places and six more pictures fill the rest, giving 7 moving pictures and 5 still ones.
        // The 12 emoticons all move because they share one file. If MaxAnimationsPerMessage
        // changes, recompute the 7 and the 5.
        QTest::newRow("an emoticon again is no new animation")
            << (obj + QStringLiteral("{smile}")).repeated(12) << 12 << 12 << 7 + 12 << 5 << 0 << QString();
        QTest::newRow("links past the budget stay text")
            << QStringLiteral("http://a.cn/x ").repeated(ZKMessageFormat::MaxLinksPerMessage + 2) << 0 << 0 << 0 << 0
            << ZKMessageFormat::MaxLinksPerMessage << QStringLiteral("http://a.cn/x ");
        // No files are given, so each repetition would make two pieces, a letter and a
        // placeholder, twice as many as allowed. In the remaining text the marks are written out
        // as {图片}, which is why the tail ends that way.
        QTest::newRow("past the pieces the rest is one run of text")
            << (QStringLiteral("a") + obj).repeated(ZKMessageFormat::MaxPiecesPerMessage) << 0 << 0 << 0 << 0 << 0
            << QStringLiteral("a{图片}");
    }
    void countsInOneMessageHaveBudgets()
    {
        QFETCH(QString, format);
        QFETCH(int, gifPictures);
        QFETCH(int, emoticons);
        QFETCH(int, animated);
        QFETCH(int, still);
        QFETCH(int, links);
        QFETCH(QString, tail);
        QStringList files;
        for (int i = 0; i < gifPictures; ++i) {
            const QString gif = m_tmp + QStringLiteral("g%1.gif").arg(i);
            // The copies stay in the folder for later rows, and QFile::copy() would fail on an
            // existing target. Separate names matter although the bytes are the same: the rows
            // expect each of these files to take an animation place of its own.
            if (!QFile::exists(gif))
                QVERIFY(QFile::copy(m_tmp + QStringLiteral("c.gif"), gif));
            files << gif;
        }
        const QList<Piece> pieces = ZKMessageFormat::parse(format, files, m_emoticons);
        // The one extra piece is the run of text that holds whatever came after the limit.
        QVERIFY(pieces.size() <= ZKMessageFormat::MaxPiecesPerMessage + 1);
        int emoticonPieces = 0;
        int animatedPieces = 0;
        int stillPieces = 0;
        int linkPieces = 0;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const Piece &p = pieces.at(i);
            if (p.kind == Piece::Emoticon)
                ++emoticonPieces;
            if (p.kind == Piece::Link)
                ++linkPieces;
            // The conditional picks which counter to increment. Pictures and emoticons are counted
            // together here, since both draw on the animation limit; placeholders and text are
            // left out.
            if (p.kind == Piece::Picture || p.kind == Piece::Emoticon)
                ++(p.still ? stillPieces : animatedPieces);
            // Text next to text is one run.
            if (i > 0 && p.kind == Piece::Text)
                QVERIFY(pieces.at(i - 1).kind != Piece::Text);
            // The picture mark is an internal sign and must not reach the view in any piece,
            // including the leftover text past the piece limit.
            QVERIFY(!p.text.contains(QChar(0xFFFC)));
        }
        QCOMPARE(emoticonPieces, emoticons);
        QCOMPARE(animatedPieces, animated);
        QCOMPARE(stillPieces, still);
        QCOMPARE(linkPieces, links);
        QVERIFY(pieces.last().text.endsWith(tail));
    }

    // Web is the expected answer for whatever is not exactly one of the application's own targets,
    // and -1 stands for no message id. 0 cannot serve for that, because the second row expects it
    // to be a valid id.
    void linkTargetsAreMatchedWhole_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("id");
        QTest::newRow("resend") << "kwzaldia42" << int(ZKChatLink::Resend) << 42;
        QTest::newRow("resend of id 0") << "kwzaldia0" << int(ZKChatLink::Resend) << 0;
        QTest::newRow("resend without a number") << "kwzaldia" << int(ZKChatLink::Web) << -1;
        QTest::newRow("negative id") << "kwzaldia-3" << int(ZKChatLink::Web) << -1;
        // 2147483647 is the largest 32-bit int. One more must turn the target into a Web link with
        // id -1 rather than wrap round to some other message's id.
        QTest::newRow("largest id") << "kwzaldia2147483647" << int(ZKChatLink::Resend) << 2147483647;
        QTest::newRow("id too large") << "kwzaldia2147483648" << int(ZKChatLink::Web) << -1;
        QTest::newRow("id far too large") << "kwzaldia99999999999" << int(ZKChatLink::Web) << -1;
        QTest::newRow("id followed by text") << "kwzaldia5x" << int(ZKChatLink::Web) << -1;
        // The word must be the start of the whole target. Found somewhere inside a peer's address,
        // it must not trigger a resend.
        QTest::newRow("peer address holding the resend word")
            << "http://evil.example/kwzaldia5" << int(ZKChatLink::Web) << -1;
        QTest::newRow("satisfied") << "satisfaction" << int(ZKChatLink::Satisfied) << -1;
        QTest::newRow("so-so") << "general" << int(ZKChatLink::General) << -1;
        QTest::newRow("unsatisfied") << "unsatisfy" << int(ZKChatLink::Unsatisfied) << -1;
        QTest::newRow("suggestion") << "suggestion" << int(ZKChatLink::Suggestion) << -1;
        QTest::newRow("peer address holding a survey word")
            << "https://a.cn/general?q=satisfaction" << int(ZKChatLink::Web) << -1;
        QTest::newRow("survey word in capitals") << "General" << int(ZKChatLink::Web) << -1;
    }
    void linkTargetsAreMatchedWhole()
    {
        QFETCH(QString, target);
        QFETCH(int, kind);
        QFETCH(int, id);
        const ZKChatLink link = ZKChatLink::classify(QUrl(target));
        QCOMPARE(int(link.kind()), kind);
        QCOMPARE(link.messageId(), id);
        // Whatever the kind, the address is handed back exactly as it was written.
        QCOMPARE(link.address(), target);
    }

    void writtenTargetsReadBack()
    {
        // The literal pins the spelling. The round trips below would still pass if writer and
        // reader changed it together.
        QCOMPARE(ZKChatLink::resendTarget(7), QStringLiteral("kwzaldia7"));
        const ZKChatLink resend = ZKChatLink::classify(QUrl(ZKChatLink::resendTarget(123456)));
        QCOMPARE(resend.kind(), ZKChatLink::Resend);
        QCOMPARE(resend.messageId(), 123456);
        for (ZKChatLink::Kind answer : {ZKChatLink::Satisfied, ZKChatLink::General, ZKChatLink::Unsatisfied,
                                        ZKChatLink::Suggestion})
            QCOMPARE(ZKChatLink::classify(QUrl(ZKChatLink::surveyTarget(answer))).kind(), answer);
    }

    // Sizes from 8 to 22 pass unchanged and others move to the nearer end, so 1 becomes 8 and
    // 99999 becomes 22.
    void peerFontSizeIsKeptInTheListRange_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("shown");
        QTest::newRow("inside") << 14 << 14;
        QTest::newRow("smallest") << 8 << 8;
        QTest::newRow("largest") << 22 << 22;
        QTest::newRow("too small") << 1 << 8;
        QTest::newRow("huge") << 99999 << 22;
    }
    void peerFontSizeIsKeptInTheListRange()
    {
        QFETCH(int, sent);
        QFETCH(int, shown);
        QFont font(QStringLiteral("Noto Sans"));
        // QFont ignores point sizes of zero or less, so a row with such a size would test the
        // font's default size instead.
        font.setPointSize(sent);
        font.setBold(true);
        const QFont display = ZKMessageFormat::displayFont(font);
        QCOMPARE(display.pointSize(), shown);
        // Only the size may be adjusted; the peer's weight and family must survive.
        QVERIFY(display.bold());
        QCOMPARE(display.family(), font.family());
    }
};

QTEST_MAIN(TestMessageFormat)
#include "tst_messageformat.moc"
