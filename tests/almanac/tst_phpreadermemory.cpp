// What reading a serial text costs in memory, counted exactly: this program
// replaces the global allocation functions and keeps the live and the peak
// number of heap bytes. Hostile texts of every cheap form must cost a small
// multiple of their own length, whatever counts they claim.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <malloc.h>

#include <QByteArray>
#include <QObject>
#include <QTest>

#include "phpserializer.h"

using namespace phprpc;

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void counted(long long bytes)
{
    const long long now = g_live.fetch_add(bytes) + bytes;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void *allocate(std::size_t n)
{
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    counted(static_cast<long long>(malloc_usable_size(p)));
    return p;
}

void release(void *p) noexcept
{
    if (!p)
        return;
    counted(-static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

// The most the reader may cost per byte of text: one-entry arrays, the
// costliest form, take about 13.
constexpr long long kMostPerByte = 16;

} // namespace

void *operator new(std::size_t n) { return allocate(n); }
void *operator new[](std::size_t n) { return allocate(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }

class TestPhpReaderMemory : public QObject {
    Q_OBJECT

private slots:
    void hostileTextsCostASmallMultiple_data();
    void hostileTextsCostASmallMultiple();
};

namespace {

// `count` times `entry` with %1 replaced by the running index, inside
// `prefix` and `suffix`; "%n" in the prefix is the count, or `entries`.
std::string repeated(const std::string &prefix, const std::string &entry, int count, const std::string &suffix,
                     int entries = -1)
{
    const int n = entries < 0 ? count : entries;
    std::string text = QByteArray::fromStdString(prefix).replace("%n", QByteArray::number(n)).toStdString();
    for (int i = 0; i < count; ++i)
        text += QByteArray::fromStdString(entry).replace("%1", QByteArray::number(i)).toStdString();
    return text + suffix;
}

} // namespace

void TestPhpReaderMemory::hostileTextsCostASmallMultiple_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readable");

    const int n = 60000;
    auto row = [](const char *name, const std::string &text, bool readable) {
        QTest::newRow(name) << QByteArray::fromStdString(text) << readable;
    };
    row("empty arrays", repeated("a:%n:{", "i:%1;a:0:{}", n, "}"), true);
    row("empty objects", repeated("a:%n:{", "i:%1;O:8:\"stdClass\":0:{}", n, "}"), true);
    row("empty objects of a short name", repeated("a:%n:{", "i:%1;O:1:\"X\":0:{}", n, "}"), true);
    // A key met again replaces the value, which its array still owns.
    row("empty arrays under one key", repeated("a:%n:{", "i:0;a:0:{}", n, "}"), true);
    row("one-entry arrays", repeated("a:%n:{", "i:%1;a:1:{i:0;N;}", n, "}"), true);
    row("nulls", repeated("a:%n:{", "i:%1;N;", n, "}"), true);
    row("empty strings", repeated("a:%n:{", "i:%1;s:0:\"\";", n, "}"), true);
    row("wide strings", repeated("a:%n:{", "i:%1;U:1:\"\\4E2D\";", n, "}"), true);
    row("custom objects", repeated("a:%n:{", "i:%1;C:1:\"X\":0:{}", n, "}"), true);
    row("references to a string", repeated("a:%n:{i:0;s:1:\"x\";", "i:1;r:2;", n - 1, "}", n), true);
    row("references to an array", repeated("a:%n:{i:0;a:0:{}", "i:%1;R:2;", n - 1, "}", n), true);
    // The arrays climb through every level of nesting to the outermost.
    const std::string deep = repeated("", "a:1:{i:0;", 120, "");
    row("deep then wide", deep + repeated("a:%n:{", "i:%1;a:0:{}", n, "}") + std::string(120, '}'), true);
    // Counts that the text does not hold make nothing ahead of it.
    row("huge count, short body", repeated("a:1000000000:{", "i:%1;N;", 1000, ""), false);
    row("huge counts nested", repeated("", "a:1000000000:{i:0;", 100, ""), false);
    row("huge string count", "s:2000000000:\"" + std::string(1000, 'x'), false);
    row("huge object count", repeated("O:1:\"X\":1000000000:{", "s:1:\"a\";N;", 1000, ""), false);
}

void TestPhpReaderMemory::hostileTextsCostASmallMultiple()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readable);
    const std::string serial = text.toStdString();

    g_peak = g_live.load();
    const long long before = g_live.load();
    bool read = true;
    try {
        const TPHPValue v = PHPUnSerialize(serial);
        QVERIFY(!v.isEmpty());
    } catch (const EUnSerializeError &) {
        read = false;
    }
    const long long growth = g_peak.load() - before;
    QCOMPARE(read, readable);
    QVERIFY2(growth <= kMostPerByte * static_cast<long long>(serial.size()),
             qPrintable(QStringLiteral("%1 bytes of text cost %2 bytes (%3 per byte)")
                            .arg(serial.size())
                            .arg(growth)
                            .arg(double(growth) / double(serial.size()), 0, 'f', 1)));
    qInfo("%zu bytes of text cost %lld bytes at most (%.1f per byte)", serial.size(), growth,
          double(growth) / double(serial.size()));
}

QTEST_GUILESS_MAIN(TestPhpReaderMemory)
#include "tst_phpreadermemory.moc"
