/*
 * Feeds rich text to RtfReader and checks the document it fills as well as its verdict. The two
 * are separate: damaged input returns false and still shows the text read up to the damage, while
 * a file that is refused outright leaves the document as it was. Small handwritten samples fix the
 * rules for escapes, skipped groups and formatting. The licence from the source tree then serves
 * as a real file, read whole, cut short and with random bytes changed.
 */
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "rtfreader.h"
#include "wrongkindfile.h"

// The licence reader: what text a file shows, and that damaged or hostile
// files show what could be read without harm.
class TestRtfReader : public QObject
{
    Q_OBJECT

private:
    // Each call reads into a new document, so nothing from an earlier sample can show up in the
    // result.
    static QString textOf(const QByteArray &rtf, bool *ok = nullptr)
    {
        QTextDocument doc;
        const bool read = RtfReader::read(rtf, &doc);
        if (ok)
            *ok = read;
        return doc.toPlainText();
    }

    // A file that cannot be opened gives an empty array. The reader reports empty input as not
    // well formed, so shippedLicenceReads() fails in that case.
    static QByteArray shippedLicence()
    {
        QFile f(QStringLiteral(LORVANET_SOURCE_DIR "/setup/installer/license.rtf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("paragraphs") << QByteArray("{\\rtf1 one\\par two}") << "one\ntwo" << true;
        // Code page 936 takes two bytes for each of these characters: d6 d0 is the first, ce c4
        // the second. The escapes have to be joined before decoding.
        QTest::newRow("gbk bytes") << QByteArray("{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0\\'ce\\'c4}") << "中文" << true;
        QTest::newRow("unicode with fallback") << QByteArray("{\\rtf1\\uc1\\u20013?\\u25991?}") << "中文" << true;
        QTest::newRow("unicode above the basic plane") << QByteArray("{\\rtf1\\u-10179?\\u-8704?}")
                                                       << QString::fromUtf8("\xF0\x9F\x98\x80") << true;
        QTest::newRow("two-byte fallback") << QByteArray("{\\rtf1\\uc2\\u20013\\'d6\\'d0x}") << "中x" << true;
        QTest::newRow("no fallback") << QByteArray("{\\rtf1\\uc0\\u20013 x}") << "中x" << true;
        QTest::newRow("escaped symbols") << QByteArray("{\\rtf1 \\{a\\}\\\\}") << "{a}\\" << true;
        QTest::newRow("tab and line") << QByteArray("{\\rtf1 a\\tab b\\line c}") << "a\tb\nc" << true;
        QTest::newRow("tables and pictures skipped")
            << QByteArray("{\\rtf1{\\fonttbl{\\f0 Tahoma;}}{\\colortbl;\\red1\\green2\\blue3;}{\\*\\generator x;}"
                          "{\\pict\\pngblip 89504e47}{\\info{\\title t}}body}")
            << "body" << true;
        // The four bytes after \bin4 and its blank are data, although they are braces. The next
        // brace closes the group, and b is text of the outer group again.
        QTest::newRow("binary data with braces") << QByteArray("{\\rtf1 a{\\*\\blob\\bin4 }}{{}b}") << "ab" << true;
        QTest::newRow("cut short") << QByteArray("{\\rtf1 abc{\\b def") << "abcdef" << false;
        // A length that the file cannot satisfy ends the reading: what came before it is kept and
        // the result is false.
        QTest::newRow("binary length past the end") << QByteArray("{\\rtf1 kept\\bin999999 xx}") << "kept" << false;
        QTest::newRow("negative binary length") << QByteArray("{\\rtf1 kept\\bin-5 xx}") << "kept" << false;
        // Only the escape mark is dropped. The two characters that are not hex digits stay as
        // text.
        QTest::newRow("bad hex escape") << QByteArray("{\\rtf1 a\\'zzb}") << "azzb" << false;
        QTest::newRow("text after the document") << QByteArray("{\\rtf1 a}b") << "a" << true;
        QTest::newRow("stray close") << QByteArray("{\\rtf1 a}}") << "a" << true;
        QTest::newRow("huge numbers") << QByteArray("{\\rtf1\\fs99999999999999999999 a\\u99999999999?\\uc99999999999 b}")
                                      << QString("a") + QChar(0xffff) + "b" << true;
        // Input without the rich text header is shown as plain text, yet reported as not well
        // formed.
        QTest::newRow("not rich text") << QByteArray("plain 中文") << "plain 中文" << false;
        QTest::newRow("empty") << QByteArray() << "" << false;
    }

    void text()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QFETCH(bool, wellFormed);
        bool ok = false;
        QCOMPARE(textOf(rtf, &ok), text);
        QCOMPARE(ok, wellFormed);
    }

    void deepGroupsAreDropped()
    {
        // Far deeper than the reader's limit. The text in there is dropped, but its closing braces
        // must still be counted, or the b after them would be lost too.
        const int deep = 100000;
        const QByteArray balanced = "{\\rtf1 a" + QByteArray(deep, '{') + "lost" + QByteArray(deep, '}') + "b}";
        bool ok = false;
        QCOMPARE(textOf(balanced, &ok), QStringLiteral("ab"));
        QVERIFY(ok);
        // Within the limit nothing is lost.
        const int depth = RtfReader::MaxGroupDepth - 2;
        QCOMPARE(textOf("{\\rtf1 " + QByteArray(depth, '{') + "kept" + QByteArray(depth, '}') + "}"), QStringLiteral("kept"));
        QCOMPARE(textOf("{\\rtf1 x" + QByteArray(deep, '{'), &ok), QStringLiteral("x"));
        QVERIFY(!ok);
    }

    void formatting()
    {
        QTextDocument doc;
        // \fs counts half points, so 40 gives 20 points. Colour 0 is the empty entry before the
        // first semicolon, which makes \cf1 the red one.
        QVERIFY(RtfReader::read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\qc\\b\\fs40\\cf1 Big\\b0\\par"
                                "\\pard\\i small{\\ul under}\\par\\qr right}",
                                &doc));
        QCOMPARE(doc.toPlainText(), QStringLiteral("Big\nsmallunder\nright"));
        const QTextBlock first = doc.begin();
        QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QTextCursor c(first);
        // A cursor reports the format of the character before it, so it has to step past the first
        // one.
        c.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(c.charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(c.charFormat().fontPointSize(), 20.0);
        QCOMPARE(c.charFormat().foreground().color(), QColor(255, 0, 0));

        const QTextBlock second = first.next();
        // \pard ends the centring of the first paragraph, and \b0 has already ended the bold type.
        QCOMPARE(second.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QTextCursor s(second);
        s.movePosition(QTextCursor::NextCharacter);
        QVERIFY(s.charFormat().fontItalic());
        QCOMPARE(s.charFormat().fontWeight(), int(QFont::Normal));
        QVERIFY(!s.charFormat().fontUnderline());
        // From position 1 the cursor moves to 7. The five letters of "small" end at 5, so the
        // character before it is in "under".
        s.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 6);
        QVERIFY(s.charFormat().fontUnderline());
        QCOMPARE(second.next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }

    void shippedLicenceReads()
    {
        bool ok = false;
        const QString text = textOf(shippedLicence(), &ok);
        QVERIFY(ok);
        QVERIFY(text.startsWith(QStringLiteral("Lorvanet游戏中心用户使用协议\n")));
        QVERIFY(text.contains(QStringLiteral("“立刻安装”")));
        // The name of a font belongs to the font table, which must not leak into the text.
        QVERIFY(!text.contains(QStringLiteral("Tahoma")));
    }

    // Every cut and a run of random damage to a real file: never a crash, and
    // a cut file shows a beginning of the whole text.
    void damagedLicenceShowsWhatCouldBeRead()
    {
        const QByteArray licence = shippedLicence();
        const QString whole = textOf(licence);
        // Steps of 37 bytes keep the run short and still end the file inside control words,
        // escapes and groups alike.
        for (int cut = 0; cut < licence.size(); cut += 37) {
            // Only the last character may differ: half of a two-byte character.
            const QString part = textOf(licence.left(cut));
            QVERIFY2(whole.startsWith(part.chopped(qMin<qsizetype>(1, part.size()))),
                     qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(part)));
        }
        // The fixed seed repeats the same damage in each run, so a failure can be reproduced.
        QRandomGenerator random(28);
        for (int round = 0; round < 300; ++round) {
            QByteArray damaged = licence;
            for (int i = 0; i < 8; ++i)
                damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
            // The result is not judged: with random bytes no text can be expected, and the test is
            // that the reader returns.
            textOf(damaged);
        }
    }

    void fileLimits()
    {
        QTemporaryDir dir;
        QTextDocument doc;
        // Text put in beforehand shows whether a failed read touched the document.
        doc.setPlainText(QStringLiteral("before"));
        QVERIFY(!RtfReader::readFile(dir.filePath(QStringLiteral("missing.rtf")), &doc));
        QCOMPARE(doc.toPlainText(), QStringLiteral("before"));

        QFile big(dir.filePath(QStringLiteral("big.rtf")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write("{\\rtf1 ");
        // With the seven bytes of the header the file is just over the limit. It also lacks its
        // closing brace, but a file that was merely cut short would have shown its text, so the
        // unchanged document proves the refusal.
        big.write(QByteArray(RtfReader::MaxFileBytes, 'x'));
        big.close();
        QVERIFY(!RtfReader::readFile(big.fileName(), &doc));
        QCOMPARE(doc.toPlainText(), QStringLiteral("before"));
    }

    // A licence of the wrong kind is not read: a FIFO is not waited on, a
    // device is not read, the page keeps what it showed.
    void licenceOfTheWrongKindIsNotRead_data()
    {
        // The kinds come from the shared helper, so one added there is tested here as well.
        QTest::addColumn<QString>("kind");
        for (const QString &kind : lvtest::wrongKinds()) {
            if (kind != QLatin1String("random bytes")) // read as a damaged licence above
                QTest::newRow(qPrintable(kind)) << kind;
        }
    }
    void licenceOfTheWrongKindIsNotRead()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString licence = dir.filePath(QStringLiteral("license.rtf"));
        QVERIFY(lvtest::plantWrongKind(licence, kind));
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("before"));
        QVERIFY(!RtfReader::readFile(licence, &doc));
        QCOMPARE(doc.toPlainText(), QStringLiteral("before"));
        // The refused read must also leave the object at that path in place, neither removed nor
        // replaced.
        QVERIFY(lvtest::stillOfKind(licence, kind));
    }
};

QTEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
