/*
 * Covers animated pictures from bytes to playback: decodeAnimation() turns a GIF into frames
 * within limits of time and pixels, a ZKMovie loads and steps through them, and ZKMovieFactory
 * shares one movie per file and caps how many play at once. A viewer registers with createMovie()
 * and a callback that tells whether it is on screen; wake() then starts loading or playing. The
 * factory is one instance for all tests, so each test must give back what it holds, or the zero
 * counts checked by others fail.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "kwanimation.h"
#include "picturebombs.h"
#include "zkmoviefactory.h"

namespace {

// Files of this process that name `path` (readlink of /proc/self/fd).
int descriptorsOn(const QString &path)
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System brings in descriptors whose link leads to no regular file, such as sockets and
    // pipes.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) == path)
            ++count;
    }
    return count;
}

// A viewer whose picture is on screen while `shown` is.
struct Viewer
{
    // The factory knows a viewer by this object, and destroying it releases the movies held for
    // it.
    std::unique_ptr<QObject> object = std::make_unique<QObject>();
    // Shared with the callback, which may then be called even after the Viewer is gone.
    std::shared_ptr<bool> shown = std::make_shared<bool>(true);

    ZKMovie *hold(const QString &file)
    {
        // Copies the pointer to the flag instead of capturing `this`, so the callback does not
        // depend on the Viewer's lifetime.
        const std::shared_ptr<bool> flag = shown;
        return ZKMovieFactory::movieInstance()->createMovie(file, object.get(), [flag] { return *flag; });
    }
};

} // namespace

class TestAnimation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns an empty path when the file cannot be opened or is written only in part.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // Waits until `movie` has its frames (or was refused them).
    static bool loaded(ZKMovie *movie)
    {
        // Runs the event loop while it waits and gives false on timeout. Both end states count, so
        // callers check state() when they need a playable movie.
        return QTest::qWaitFor([movie] { return movie->state() != ZKMovie::NotLoaded && movie->state() != ZKMovie::Loading; });
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void framesAreDecodedWithinBudgets_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("budgetMs");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("stoppedByBudget");
        QTest::addColumn<int>("refusal");
        const int none = int(kw::PictureRefusal::None);
        QTest::newRow("plays") << lvtest::costlyGif(24, 24, 8, -1, 0) << 10000 << 8 << false << none;
        QTest::newRow("one frame") << lvtest::costlyGif(24, 24, 1, -1, 0) << 10000 << 1 << false << none;
        // Frames of 300² add up past the animation's pixels: still, first frame.
        QTest::newRow("frames add up past the memory cap")
            << lvtest::costlyGif(300, 300, 60, -1, 0) << 10000 << 1 << true << none;
        QTest::newRow("second frame spells too many pixels: still")
            << lvtest::costlyGif(24, 24, 4, 1, 4'000'000) << 200 << 1 << true << none;
        // When the time runs out on a later frame, the first one can still be shown as a still
        // picture. Here not even that one is finished, so the whole file is refused as over
        // budget.
        QTest::newRow("first frame spells too many pixels: refused")
            << lvtest::costlyGif(24, 24, 4, 0, 4'000'000) << 200 << 0 << true << int(kw::PictureRefusal::OverBudget);
        QTest::newRow("frames larger than may play")
            << lvtest::gifBytes(401, 400, 2) << 10000 << 0 << false << int(kw::PictureRefusal::TooLargeWhole);
        QTest::newRow("too many frames")
            << lvtest::gifBytes(4, 4, kw::MaxAnimationFrames + 1) << 10000 << 0 << false
            << int(kw::PictureRefusal::TooLargeWhole);
        QTest::newRow("not a gif") << lvtest::bombPng(4, 4) << 10000 << 0 << false
                                   << int(kw::PictureRefusal::NotAPicture);
        QByteArray cut = lvtest::costlyGif(24, 24, 4, -1, 0);
        cut.truncate(60);
        // Frames that cannot even be counted may not play.
        QTest::newRow("cut short") << cut << 10000 << 0 << false << int(kw::PictureRefusal::TooLargeWhole);
    }
    void framesAreDecodedWithinBudgets()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, budgetMs);
        QFETCH(int, frames);
        QFETCH(bool, stoppedByBudget);
        QFETCH(int, refusal);
        const kw::AnimationFrames decoded = kw::decodeAnimation(bytes, budgetMs);
        QCOMPARE(int(decoded.refusal), refusal);
        QCOMPARE(decoded.frames.size(), frames);
        // Frames and delays are parallel lists and must stay equally long, also when decoding
        // stopped early or was refused.
        QCOMPARE(decoded.delays.size(), frames);
        QCOMPARE(decoded.stoppedByBudget, stoppedByBudget);
        QVERIFY(decoded.pixels() <= kw::MaxAnimationPixels);
        for (const QImage &frame : decoded.frames)
            QVERIFY(!frame.isNull());
    }

    void costlyDataIsWhatTheBudgetCatches()
    {
        // The same costly frame decodes whole given time enough: it is the
        // deadline that stops it above, not a fault in the data.
        const QByteArray bytes = lvtest::costlyGif(24, 24, 2, 1, 40'000);
        const kw::AnimationFrames decoded = kw::decodeAnimation(bytes, 60'000);
        QVERIFY(decoded.ok());
        QCOMPARE(decoded.frames.size(), 2);
        QVERIFY(!decoded.stoppedByBudget);
    }

    void calledOffDecodingStops()
    {
        // Set before decoding starts, so not a single frame may come out, and the result must not
        // pass for a good one.
        std::atomic_bool cancel(true);
        const kw::AnimationFrames decoded = kw::decodeAnimation(lvtest::costlyGif(24, 24, 8, -1, 0), 10000, &cancel);
        QVERIFY(!decoded.ok());
        QVERIFY(decoded.frames.isEmpty());
    }

    // Two viewers share one movie, and it lives until the last of them is gone. Asking again for
    // the same file neither makes a second movie nor adds a second hold: `first` asks twice, yet
    // its end and that of `second` are enough to free it.
    void oneMoviePerFileFreedWithItsLastViewer()
    {
        ZKMovieFactory *factory = ZKMovieFactory::movieInstance();
        // Counted relative to the start, so the check does not depend on movies held elsewhere.
        const int before = factory->movieCount();
        const QString file = write(QStringLiteral("shared.gif"), lvtest::costlyGif(24, 24, 4, -1, 0));
        auto first = std::make_unique<Viewer>();
        auto second = std::make_unique<Viewer>();
        ZKMovie *movie = first->hold(file);
        QVERIFY(movie);
        QCOMPARE(second->hold(file), movie);
        QCOMPARE(first->hold(file), movie);
        // A PNG gets no movie at all; the caller receives null.
        QVERIFY(!factory->createMovie(m_dir.filePath(QStringLiteral("still.png")), first->object.get(), [] { return true; }));
        movie->wake();
        QVERIFY(loaded(movie));
        QCOMPARE(movie->state(), ZKMovie::Playable);
        QCOMPARE(movie->frameCount(), 4);
        // Four frames of 24 x 24 are 2304 pixels, counted in full size.
        QVERIFY(factory->heldPixels() >= 4 * 24 * 24);
        // Nothing of the file stays open once its frames are in memory.
        QCOMPARE(descriptorsOn(file), 0);

        QPointer<ZKMovie> watched(movie);
        first.reset();
        QCOMPARE(factory->movieCount(), before + 1);
        second.reset();
        QCOMPARE(factory->movieCount(), before);
        QCOMPARE(factory->heldPixels(), 0);
        QCOMPARE(factory->playingCount(), 0);
        // The counts above drop at once, but the object itself may be deleted later from the event
        // loop, so this check waits.
        QTRY_VERIFY(!watched);
    }

    void moviePlaysOnlyWhileShown()
    {
        ZKMovieFactory *factory = ZKMovieFactory::movieInstance();
        const QString hiddenFile = write(QStringLiteral("hidden.gif"), lvtest::costlyGif(24, 24, 4, -1, 0));
        const QString shownFile = write(QStringLiteral("shown.gif"), lvtest::costlyGif(24, 24, 4, -1, 0));
        Viewer hiddenViewer;
        *hiddenViewer.shown = false;
        Viewer shownViewer;
        ZKMovie *hidden = hiddenViewer.hold(hiddenFile);
        ZKMovie *shown = shownViewer.hold(shownFile);
        QSignalSpy hiddenFrames(hidden, &ZKMovie::frameChanged);
        QSignalSpy shownFrames(shown, &ZKMovie::frameChanged);
        // The hidden movie is woken first and still must not load, so being on screen, not the
        // order of calls, decides who gets decoded.
        hidden->wake();
        shown->wake();
        // The shown one is decoded and steps on; the hidden one by then is
        // neither decoded nor stepping.
        QTRY_VERIFY(shownFrames.size() >= 3);
        QVERIFY(shown->isPlaying());
        QCOMPARE(hidden->state(), ZKMovie::NotLoaded);
        QCOMPARE(hiddenFrames.size(), 0);
        QCOMPARE(factory->decodesInFlight(), 0);

        // Shown no more: it stops at its next step and gives its place back.
        *shownViewer.shown = false;
        // Nothing signals that the flag changed; the movie asks at its next step, so the stop has
        // to be waited for.
        QTRY_VERIFY(!shown->isPlaying());
        const int stoppedAt = int(shownFrames.size());
        QCOMPARE(factory->playingCount(), 0);
        // Shown again: it steps on.
        *shownViewer.shown = true;
        // The flag is a plain bool, and a stopped movie takes no more steps at which to ask, so it
        // has to be woken.
        shown->wake();
        QTRY_VERIFY(shownFrames.size() > stoppedAt);
    }

    void playingAnimationsHaveABudget()
    {
        ZKMovieFactory *factory = ZKMovieFactory::movieInstance();
        const QByteArray bytes = lvtest::costlyGif(8, 8, 3, -1, 0);
        Viewer viewer;
        QList<ZKMovie *> movies;
        // Movies are shared by path, so equal bytes under different names give separate ones,
        // three more than may play. All are loaded; the limit applies to playing only.
        for (int i = 0; i < kw::MaxPlayingAnimations + 3; ++i) {
            ZKMovie *movie = viewer.hold(write(QStringLiteral("many%1.gif").arg(i), bytes));
            QVERIFY(movie);
            movies << movie;
            movie->wake();
        }
        for (ZKMovie *movie : movies)
            QVERIFY(loaded(movie));
        QTRY_COMPARE(factory->playingCount(), kw::MaxPlayingAnimations);
        QList<ZKMovie *> waiting;
        for (ZKMovie *movie : movies) {
            if (!movie->isPlaying())
                waiting << movie;
        }
        QCOMPARE(waiting.size(), 3);
        // One that plays goes with its viewer's window: a waiting one takes its place.
        Viewer other;
        ZKMovie *first = nullptr;
        for (ZKMovie *movie : movies) {
            if (movie->isPlaying()) {
                first = movie;
                break;
            }
        }
        QVERIFY(first);
        ZKMovieFactory::movieInstance()->releaseMovie(first, viewer.object.get());
        // Checked without waiting: releaseMovie() itself hands the free place on, to the movie
        // that was woken earliest among those waiting.
        QCOMPARE(factory->playingCount(), kw::MaxPlayingAnimations);
        QVERIFY(waiting.first()->isPlaying());
        // Drops the viewer's remaining movies in one call, playing and waiting alike. No waiting
        // movie may take over a place that is freed on the way.
        ZKMovieFactory::movieInstance()->releaseMovies(viewer.object.get());
        QCOMPARE(factory->playingCount(), 0);
        QCOMPARE(factory->heldPixels(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAnimation)
#include "tst_animation.moc"
