// "quickreply.txt" as the editor and the chat window read and write it:
// line ends, byte-order marks, empty lines and blanks, and a save that
// fails (a full disk) keeping the replies there were.
#include <csignal>
#include <sys/resource.h>

#include <QTest>

#include <QStringEncoder>

#include "lvpaths.h"
#include "lvtestenv.h"
#include "zkquickreplyfile.h"

namespace {

// Puts the byte-order mark of `encoding` in front of the text; WriteBom is what makes the encoder
// add it. parse() is given bytes alone, so the mark is its only hint of the encoding.
QByteArray encoded(QStringConverter::Encoding encoding, const QString &text)
{
    QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
    // The call gives a proxy that refers to the encoder and the text. The QByteArray return type
    // forces the conversion here, while both are alive; an `auto` return type would leave the
    // proxy dangling.
    return encode(text);
}

} // namespace

class TestQuickReplyFile : public QObject
{
    Q_OBJECT

private:
    // One folder serves all rows, so cleanup() has to remove the file between them.
    LvTestEnv m_env;

private slots:
    // Runs before each data row too, not just once per test function.
    void init() { ZKQuickReplyFile::setFilePathForTesting(m_env.root + QStringLiteral("/quickreply.txt")); }

    void cleanup()
    {
        // Remove first, then reset the path: after the reset filePath() names another file, and
        // the one in the test folder would leak into the next row.
        QFile::remove(ZKQuickReplyFile::filePath());
        ZKQuickReplyFile::setFilePathForTesting(QString());
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("replies");
        // The pieces are "a", "", "b" and " c " once the CR before the last LF is dropped; the
        // empty one is left out and the blanks stay.
        QTest::newRow("LF, empty line, blanks and CR LF") << QByteArray("a\n\nb\n c \r\n") << QStringList{"a", "b", " c "};
        QTest::newRow("no line end at the end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        // A final CR is dropped even with no LF after it.
        QTest::newRow("CR as the last byte") << QByteArray("a\r") << QStringList{"a"};
        QTest::newRow("CR inside a line stays") << QByteArray("a\rb\n") << QStringList{"a\rb"};
        QTest::newRow("line of blanks") << QByteArray("  \n\t\n") << QStringList{"  ", "\t"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("only line ends") << QByteArray("\r\n\n\r\n") << QStringList{};
        // The literal is split in two because a hex escape takes every hex digit that follows:
        // "\xBFfirst" would swallow the f.
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF" "first\r\nsecond\r\n") << QStringList{"first", "second"};
        QTest::newRow("UTF-8 Chinese") << QString::fromUtf8("您好\r\n再见").toUtf8()
                                       << QStringList{QString::fromUtf8("您好"), QString::fromUtf8("再见")};
        const QString both = QString::fromUtf8("您好\r\n再见\r\n");
        const QStringList replies = {QString::fromUtf8("您好"), QString::fromUtf8("再见")};
        QTest::newRow("UTF-16 LE mark") << encoded(QStringConverter::Utf16LE, both) << replies;
        QTest::newRow("UTF-16 BE mark") << encoded(QStringConverter::Utf16BE, both) << replies;
        // The UTF-32 LE mark FF FE 00 00 starts with the UTF-16 LE mark FF FE, so a parser has to
        // look for the longer one first.
        QTest::newRow("UTF-32 LE mark") << encoded(QStringConverter::Utf32LE, both) << replies;
        QTest::newRow("UTF-32 BE mark") << encoded(QStringConverter::Utf32BE, both) << replies;
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, replies);
        QCOMPARE(ZKQuickReplyFile::parse(bytes), replies);
        QFile file(ZKQuickReplyFile::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QCOMPARE(ZKQuickReplyFile::read(), replies);
    }

    void writing_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CR LF after each, blanks kept") << QStringList{"a", "b", " c "} << QByteArray("a\r\nb\r\n c \r\n");
        // The LF inside the reply becomes CR LF like the line ends, so one reply fills two lines.
        QTest::newRow("LF inside a reply") << QStringList{"x\ny"} << QByteArray("x\r\ny\r\n");
        QTest::newRow("empty replies left out") << QStringList{"", "a", ""} << QByteArray("a\r\n");
        QTest::newRow("none") << QStringList{} << QByteArray();
        QTest::newRow("UTF-8 without mark") << QStringList{QString::fromUtf8("您好")}
                                            << QByteArray("\xE6\x82\xA8\xE5\xA5\xBD\r\n");
        QTest::newRow("200 characters") << QStringList{QString(200, QLatin1Char('z'))}
                                        << QByteArray(200, 'z') + "\r\n";
    }
    void writing()
    {
        QFETCH(QStringList, replies);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ZKQuickReplyFile::format(replies), bytes);
        QString error;
        QVERIFY2(ZKQuickReplyFile::write(replies, &error), qPrintable(error));
        QFile file(ZKQuickReplyFile::filePath());
        // Opened without QIODevice::Text, so that the line ends are compared byte for byte.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    // A reply typed on two lines comes back as two.
    void lineBreakSplitsAReply()
    {
        QVERIFY(ZKQuickReplyFile::write({"one\ntwo", "three"}));
        QCOMPARE(ZKQuickReplyFile::read(), (QStringList{"one", "two", "three"}));
    }

    void missingFileHasNoReplies()
    {
        QVERIFY(!QFileInfo::exists(ZKQuickReplyFile::filePath()));
        QCOMPARE(ZKQuickReplyFile::read(), QStringList());
    }

    // The file size limit stands in for a full disk: the write fails, and
    // the replies on disk stay whole.
    void failedSaveKeepsTheReplies()
    {
        QVERIFY(ZKQuickReplyFile::write({"keep me", "and me"}));
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit before {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
        rlimit small = before;
        // The new reply needs 102 bytes, 100 letters and CR LF, and so runs into the limit. With
        // SIGXFSZ ignored the write returns an error instead of ending the process. Only the soft
        // limit is lowered, which an ordinary process may raise again.
        small.rlim_cur = 16;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        QString error;
        const bool written = ZKQuickReplyFile::write({QString(100, QLatin1Char('n'))}, &error);
        // Restored before anything is checked: a failing QVERIFY returns at once, and the limit
        // would go on holding for the whole process.
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &before) == 0);
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(ZKQuickReplyFile::read(), (QStringList{"keep me", "and me"}));
        // No half-written file whose name starts with "quickreply" may stay beside the real one.
        QCOMPARE(QDir(m_env.root).entryList({QStringLiteral("quickreply*")}, QDir::Files),
                 QStringList{QStringLiteral("quickreply.txt")});
    }

    void liesInTheWritableProgramFolder()
    {
        // Undoes the path set by init(), so that filePath() falls back to its default.
        ZKQuickReplyFile::setFilePathForTesting(QString());
        QCOMPARE(ZKQuickReplyFile::filePath(), lv::appWritableDir() + QStringLiteral("/quickreply.txt"));
    }
};

QTEST_GUILESS_MAIN(TestQuickReplyFile)
#include "tst_quickreplyfile.moc"
