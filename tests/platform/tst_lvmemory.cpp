// Giving freed memory back: what the C library keeps after free() leaves the
// process's resident memory, in the main arena and in another thread's.
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <QTest>

#include "lvmemory.h"
#include "procstatus.h"

namespace {

// 48 MiB in blocks small enough to come from the heap, each followed by a
// block that stays: the freed ones sit between live ones, where free() alone
// gives nothing back.
constexpr int Blocks = 3072;
constexpr size_t BlockBytes = 16 * 1024;

struct Fragments
{
    std::vector<void *> freed;
    std::vector<void *> kept;

    void fill()
    {
        for (int i = 0; i < Blocks; ++i) {
            void *block = std::malloc(BlockBytes);
            std::memset(block, 0x5a, BlockBytes);
            freed.push_back(block);
            kept.push_back(std::malloc(64));
        }
    }
    void freeBlocks()
    {
        for (void *block : freed)
            std::free(block);
        freed.clear();
    }
    ~Fragments()
    {
        freeBlocks();
        for (void *block : kept)
            std::free(block);
    }
};

} // namespace

class TestLvMemory : public QObject
{
    Q_OBJECT

private slots:
    void freedPagesLeaveTheProcess_data()
    {
        QTest::addColumn<bool>("otherThread");
        QTest::newRow("main arena") << false;
        QTest::newRow("a thread's arena") << true;
    }

    void freedPagesLeaveTheProcess()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizer's allocator stands in for the C library's");
#endif
        QFETCH(bool, otherThread);
        Fragments fragments;
        if (otherThread) {
            std::thread([&] {
                fragments.fill();
                fragments.freeBlocks();
            }).join();
        } else {
            fragments.fill();
            fragments.freeBlocks();
        }
        const qint64 before = lvtest::residentKb();
        lv::returnFreedMemory();
        const qint64 after = lvtest::residentKb();
        // Most of the 48 MiB; the pages at each freed block's edges stay.
        QVERIFY2(before - after > 32 * 1024,
                 qPrintable(QStringLiteral("resident %1 kB -> %2 kB").arg(before).arg(after)));
    }
};

QTEST_GUILESS_MAIN(TestLvMemory)
#include "tst_lvmemory.moc"
