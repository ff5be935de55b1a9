// The one reading point for files of ours: regular files only, opened
// without blocking, never more than the budget, links followed or refused.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lvatomicfile.h"
#include "lvdesktopentry.h"
#include "lvfileread.h"
#include "wrongkindfile.h"

// QTest's data columns and QFETCH carry these enums through QVariant, which needs them declared as
// metatypes, outside any namespace and before their first use.
Q_DECLARE_METATYPE(lv::ReadResult)
Q_DECLARE_METATYPE(lv::Links)

class TestLvFileRead : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // True only if every byte was accepted; an empty array succeeds with 0 == 0 and leaves an
    // empty file.
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

private slots:
    // `setup` makes the entry "file"; `budget` bytes may be read.
    void eachKindOfEntry_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<lv::Links>("links");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<lv::ReadResult>("result");
        QTest::addColumn<QByteArray>("bytes");
        using R = lv::ReadResult;
        const auto F = lv::Links::Follow, N = lv::Links::Refuse;
        QTest::newRow("regular file") << "text" << F << qint64(100) << R::Read << QByteArray("some text");
        QTest::newRow("regular file, links refused") << "text" << N << qint64(100) << R::Read << QByteArray("some text");
        QTest::newRow("empty file") << "empty" << F << qint64(100) << R::Read << QByteArray();
        // "some text" is 9 bytes long, so a budget of 9 reads it whole, and 8 in the next row
        // gives TooLarge with no bytes at all.
        QTest::newRow("exactly the budget") << "text" << F << qint64(9) << R::Read << QByteArray("some text");
        QTest::newRow("one byte past the budget") << "text" << F << qint64(8) << R::TooLarge << QByteArray();
        QTest::newRow("missing") << "missing" << F << qint64(100) << R::Missing << QByteArray();
        QTest::newRow("under a missing folder") << "no folder" << F << qint64(100) << R::Missing << QByteArray();
        QTest::newRow("link the player made") << "link" << F << qint64(100) << R::Read << QByteArray("some text");
        QTest::newRow("link where links are refused") << "link" << N << qint64(100) << R::NotAFile << QByteArray();
        // With a writer and data present, a read from this FIFO would succeed at once, so only a
        // check of the entry's kind can refuse it.
        QTest::newRow("FIFO with a writer and bytes waiting")
            << "fed FIFO" << F << qint64(100) << R::NotAFile << QByteArray();
        QTest::newRow("local socket") << "socket" << F << qint64(100) << R::NotAFile << QByteArray();
        // /proc says 0 bytes and holds more: the read itself is bounded.
        QTest::newRow("size says nothing, holds more") << "proc" << F << qint64(16) << R::TooLarge << QByteArray();
        for (const QString &kind : lvtest::wrongKinds()) {
            const bool tooLarge = kind == QLatin1String("256 MB");
            const bool readable = kind == QLatin1String("random bytes");
            // Every wrong kind is expected as NotAFile but two: "256 MB" exceeds the budget of
            // 1048576 bytes, and "random bytes" is a regular file that reads normally. The word
            // "random" is a placeholder that the test swaps for the real expectation.
            QTest::newRow(qPrintable(kind)) << kind << F << qint64(1024 * 1024)
                                            << (tooLarge ? R::TooLarge : readable ? R::Read : R::NotAFile)
                                            << QByteArray("random");
        }
    }
    // Puts each entry through three readers, readFile, readBoundedFile and streamFile, and holds
    // them to the same result, so a change to one that the others do not share shows here.
    void eachKindOfEntry()
    {
        QFETCH(QString, setup);
        QFETCH(lv::Links, links);
        QFETCH(qint64, budget);
        QFETCH(lv::ReadResult, result);
        QFETCH(QByteArray, bytes);
        QString file = path(QStringLiteral("file"));
        // A row that fails returns before its cleanup at the end, so the name is cleared first.
        // Both calls are needed: one removes a folder with its content, the other a file, link,
        // FIFO or socket.
        QDir(file).removeRecursively();
        QFile::remove(file);
        int writer = -1;
        // Declared outside its branch so that the socket is still being listened on when the
        // readers run.
        QLocalServer server;
        if (setup == QLatin1String("text") || setup == QLatin1String("link")) {
            QVERIFY(write(path("target"), "some text"));
            // Renaming leaves a plain file under the tested name, while linking keeps the target
            // and puts a link there.
            if (setup == QLatin1String("text"))
                QVERIFY(QFile::rename(path("target"), file));
            else
                QVERIFY(QFile::link(path("target"), file));
        } else if (setup == QLatin1String("empty")) {
            QVERIFY(write(file, QByteArray()));
        } else if (setup == QLatin1String("no folder")) {
            file = path(QStringLiteral("nothing/file"));
        } else if (setup == QLatin1String("fed FIFO")) {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
            // A reader opens first, so that the writer may open without blocking.
            const int reader = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(reader >= 0);
            writer = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(writer >= 0);
            // The writer stays open after the reader closes, which keeps these five bytes in the
            // FIFO; they would be lost once both ends were closed.
            QCOMPARE(::write(writer, "bytes", 5), ssize_t(5));
            ::close(reader);
        } else if (setup == QLatin1String("socket")) {
            QVERIFY(server.listen(file));
        } else if (setup == QLatin1String("proc")) {
            file = QStringLiteral("/proc/self/status");
        } else if (setup != QLatin1String("missing")) {
            // All remaining names come from wrongKinds(). "missing" is left out, as it needs
            // nothing created.
            QVERIFY(lvtest::plantWrongKind(file, setup));
        }
        if (bytes == "random") {
            QFile f(file);
            // The content differs from run to run, so the expectation is read from the file itself
            // with plain QFile. Rows that expect a refusal get an empty array instead.
            bytes = result == lv::ReadResult::Read && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }

        // Filled beforehand, so that a refused read has to clear it to match the empty
        // expectation.
        QByteArray got("left over");
        lv::FileFacts facts;
        QCOMPARE(lv::readFile(file, budget, &got, links, &facts), result);
        QCOMPARE(got, bytes);
        // The plain form, as the Almanac library reads, agrees.
        std::string plain("left over");
        QCOMPARE(lv::readBoundedFile(QFile::encodeName(file).constData(), budget, links, &plain), result);
        QCOMPARE(QByteArray::fromStdString(plain), bytes);
        // And so does the stream, chunk by chunk.
        QByteArray streamed;
        const lv::ReadResult streamResult = lv::streamFile(
            file, budget,
            [&streamed](const char *data, std::size_t size) {
                streamed.append(data, qsizetype(size));
                return true;
            },
            links);
        QCOMPARE(streamResult, result);
        // Chunks already handed over cannot be taken back when a later one passes the budget, so
        // the streamed bytes are compared only after a full read.
        if (result == lv::ReadResult::Read)
            QCOMPARE(streamed, bytes);
        if (result == lv::ReadResult::Read)
            QVERIFY(S_ISREG(facts.mode));
        if (writer >= 0) {
            // What waited in the FIFO is still there for its reader.
            char buf[8];
            const int reader = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            // Asks for up to 8 bytes and must get the 5 written. Had a reader above taken them,
            // this would fail at once rather than hang, because the FIFO is opened without
            // blocking.
            QCOMPARE(::read(reader, buf, sizeof buf), ssize_t(5));
            ::close(reader);
            ::close(writer);
        }
        QDir(file).removeRecursively();
        QFile::remove(file);
    }

    // A file larger than one chunk comes in turn; the reader may stop early,
    // and a file over the budget by its size hands over nothing.
    void streamComesInChunksAndStopsWhenTold()
    {
        QByteArray content(300 * 1024, '\0');
        // The pattern repeats every 251 bytes, a length that no power of two is a multiple of, so
        // chunks of such a size that came twice or in the wrong order would not match. For
        // example, byte 40 is 280 % 251 = 29.
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 7 % 251);
        const QString file = path(QStringLiteral("large"));
        QVERIFY(write(file, content));

        QByteArray whole;
        int chunks = 0;
        // The budget equals the file's 307200 bytes, so the limit itself still counts as allowed.
        QCOMPARE(lv::streamFile(file, content.size(),
                                [&](const char *data, std::size_t size) {
                                    whole.append(data, qsizetype(size));
                                    ++chunks;
                                    return true;
                                }),
                 lv::ReadResult::Read);
        QCOMPARE(whole, content);
        QVERIFY(chunks > 1);

        chunks = 0;
        // Stopping early is still reported as Read, so a caller that returns false must remember
        // for itself that it did not get the whole file.
        QCOMPARE(lv::streamFile(file, content.size(),
                                [&](const char *, std::size_t) {
                                    ++chunks;
                                    return false;
                                }),
                 lv::ReadResult::Read);
        QCOMPARE(chunks, 1);

        chunks = 0;
        // One byte short of the size, 307199: the file is refused before the first chunk, unlike
        // an entry whose size is not known beforehand.
        QCOMPARE(lv::streamFile(file, content.size() - 1,
                                [&](const char *, std::size_t) {
                                    ++chunks;
                                    return true;
                                }),
                 lv::ReadResult::TooLarge);
        QCOMPARE(chunks, 0);
        QFile::remove(file);
    }

    // The autostart entry of the wrong kind reads as no entry at once; a
    // link the player made to an entry is followed.
    void desktopEntryOfTheWrongKindReadsAsNone_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : lvtest::wrongKinds())
            QTest::newRow(qPrintable(kind)) << kind;
        QTest::newRow("link to an entry") << "link";
    }
    void desktopEntryOfTheWrongKindReadsAsNone()
    {
        QFETCH(QString, kind);
        const QString entry = path(QStringLiteral("lorvanet.desktop"));
        if (kind == QLatin1String("link")) {
            QVERIFY(lv::writeDesktopEntry(path("real.desktop"), QStringLiteral("/opt/lorvanet/lorvanet"), QString()));
            // QFile::link fails if the name is already taken, so whatever an earlier row left
            // there goes first.
            QFile::remove(entry);
            QVERIFY(QFile::link(path("real.desktop"), entry));
            QCOMPARE(lv::desktopEntryProgram(entry), QStringLiteral("/opt/lorvanet/lorvanet"));
            return;
        }
        QVERIFY(lvtest::plantWrongKind(entry, kind));
        QCOMPARE(lv::desktopEntryProgram(entry), QString());
        // The refused entry must still be what was planted: reading it may neither replace nor
        // remove it.
        QVERIFY(lvtest::stillOfKind(entry, kind));
        QDir(entry).removeRecursively();
        QFile::remove(entry);
    }

    // Why a file was not read, in words for the log.
    void reasonsForTheLog_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("FIFO") << "FIFO" << "it is a FIFO";
        QTest::newRow("folder") << "folder" << "it is a folder";
        QTest::newRow("device") << "/dev/zero behind a link" << "it is a device";
        // The number is the limit of 1024 * 1024 that the test passes in, written out in bytes.
        QTest::newRow("too large") << "256 MB" << "it is larger than 1048576 bytes";
    }
    void reasonsForTheLog()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        const QString file = path(QStringLiteral("reason"));
        QVERIFY(lvtest::plantWrongKind(file, kind));
        QByteArray bytes;
        lv::FileFacts facts;
        // Links are followed so that the device row is judged by what its link leads to; refused,
        // it would be the link that counts. The facts gathered here are what whyNotRead words its
        // answer from, and it needs the same limit to name it.
        const lv::ReadResult result = lv::readFile(file, 1024 * 1024, &bytes, lv::Links::Follow, &facts);
        QCOMPARE(QString::fromStdString(lv::whyNotRead(result, facts, 1024 * 1024)), why);
        QDir(file).removeRecursively();
        QFile::remove(file);
    }
};

// Supplies a main with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestLvFileRead)
#include "tst_lvfileread.moc"
