/*
 * Plays GIF files for the views that show them, with one shared movie per file name. createMovie
 * registers a view, and wake then drives the movie: the first call with a view showing it starts a
 * decode on the worker, whose result comes back through framesDecoded, which calls wake again to
 * start stepping. Stepping needs one of a limited number of playing places; a movie that gets none
 * queues in the factory until another one stops. When its last view goes, the movie is taken out
 * of the factory's tables and deleted.
 */
#include "zkmoviefactory.h"

#include <QCoreApplication>
#include <QTimer>

#include "kwanimation.h"
#include "kwworkqueue.h"

namespace {

// Its own worker: animations never hold up the pictures being decoded for
// showing, and a flood of them costs one core at most.
kw::WorkQueue *animationQueue()
{
    static kw::WorkQueue *queue = new kw::WorkQueue("kwAnimDecode", kw::AnimationDecodeThreads, QCoreApplication::instance());
    return queue;
}

} // namespace

ZKMovie::ZKMovie(ZKMovieFactory *factory, const QString &fileName)
    : m_factory(factory)
    , m_fileName(fileName)
    , m_timer(new QTimer(this))
    , m_cancel(std::make_shared<std::atomic_bool>(false))
{
    // Frames have delays of their own, so step arms the timer anew for each one.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ZKMovie::step);
}

ZKMovie::~ZKMovie()
{
    m_cancel->store(true);
}

QImage ZKMovie::currentImage() const
{
    return m_current < m_frames.size() ? m_frames.at(m_current) : QImage();
}

QPixmap ZKMovie::currentPixmap() const
{
    return QPixmap::fromImage(currentImage());
}

bool ZKMovie::jumpToFrame(int frame)
{
    if (frame < 0 || frame >= m_frames.size())
        return false;
    m_current = frame;
    Q_EMIT frameChanged(frame);
    return true;
}

void ZKMovie::setPaused(bool paused)
{
    m_paused = paused;
    if (paused)
        stop();
    else
        wake();
}

bool ZKMovie::shown() const
{
    for (const Viewer &viewer : m_viewers) {
        if (viewer.showing && viewer.showing())
            return true;
    }
    return false;
}

void ZKMovie::wake()
{
    if (m_state == NotLoaded) {
        // Nothing is decoded for a picture no one has seen.
        if (shown()) {
            m_state = Loading;
            m_factory->startDecode(this);
        }
        return;
    }
    // m_loops is below -1 once the last loop has been played, so a later wake does not start the
    // movie again.
    if (m_state != Playable || m_playing || m_paused || m_loops < -1 || !shown())
        return;
    if (!m_factory->takePlayingPlace(this))
        return;
    m_playing = true;
    m_timer->start(m_delays.value(m_current, 100));
}

void ZKMovie::step()
{
    // Asked at every step: a window hidden, closed or scrolled away stops the
    // movie without having to say so.
    if (!shown()) {
        stop();
        return;
    }
    // A loop count of 2 gives three passes: the first two ends lower m_loops to 1 and then 0, and
    // the third end finds 0 and stops. With -1 neither test applies and the movie goes round for
    // ever.
    int next = m_current + 1;
    if (next >= m_frames.size()) {
        if (m_loops == 0) {
            // Played as often as the picture asks: it rests on its last frame.
            m_loops = -2;
            stop();
            return;
        }
        if (m_loops > 0)
            --m_loops;
        next = 0;
    }
    m_current = next;
    // Armed before the signal: a slot that pauses the movie then stops this timer too, whereas
    // arming it afterwards would undo the pause.
    m_timer->start(m_delays.value(m_current, 100));
    Q_EMIT frameChanged(m_current);
}

void ZKMovie::stop()
{
    m_timer->stop();
    // Only a movie that holds a place gives one back, so repeated stops do not upset the factory's
    // count.
    if (!m_playing)
        return;
    m_playing = false;
    m_factory->givePlayingPlace(this);
}

void ZKMovie::framesDecoded(QList<QImage> frames, QList<int> delays, int loopCount, bool still)
{
    m_frames = std::move(frames);
    m_delays = std::move(delays);
    m_current = 0;
    m_loops = loopCount < 0 ? -1 : loopCount;
    if (m_frames.isEmpty())
        m_state = Refused;
    else if (m_frames.size() == 1 || still)
        m_state = Still;
    else
        m_state = Playable;
    Q_EMIT loaded();
    if (!m_frames.isEmpty())
        Q_EMIT frameChanged(0);
    // Views that woke the movie while it was loading need not ask again; this starts it if one
    // still shows it.
    wake();
}

ZKMovieFactory *ZKMovieFactory::movieInstance()
{
    static ZKMovieFactory *instance = new ZKMovieFactory(nullptr);
    return instance;
}

ZKMovieFactory::ZKMovieFactory(QObject *parent)
    : QObject(parent)
{
}

ZKMovie *ZKMovieFactory::createMovie(const QString &fileName, QObject *viewer, std::function<bool()> showing)
{
    if (!viewer || !fileName.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
        return nullptr;
    ZKMovie *movie = m_movies.value(fileName);
    if (!movie) {
        movie = new ZKMovie(this, fileName);
        m_movies.insert(fileName, movie);
        // Ids are not reused, so a decode that ends late finds its own movie or none, which a bare
        // pointer could not promise.
        const quint64 id = m_nextId++;
        m_byId.insert(id, movie);
        m_ids.insert(movie, id);
    }
    for (ZKMovie::Viewer &held : movie->m_viewers) {
        // A view that asks again only replaces its callback, which keeps one entry and one
        // destroyed connection per view.
        if (held.object == viewer) {
            held.showing = std::move(showing);
            return movie;
        }
    }
    movie->m_viewers.append({viewer, std::move(showing)});
    connect(viewer, &QObject::destroyed, movie, [this, movie, viewer] { removeViewer(movie, viewer); });
    return movie;
}

void ZKMovieFactory::releaseMovie(ZKMovie *movie, QObject *viewer)
{
    if (movie && m_ids.contains(movie))
        removeViewer(movie, viewer);
}

void ZKMovieFactory::releaseMovies(QObject *viewer)
{
    // A copy, since removeViewer may take movies out of m_movies during the loop.
    const QList<ZKMovie *> movies = m_movies.values();
    for (ZKMovie *movie : movies)
        removeViewer(movie, viewer);
}

void ZKMovieFactory::removeViewer(ZKMovie *movie, QObject *viewer)
{
    if (!m_ids.contains(movie))
        return;
    const qsizetype before = movie->m_viewers.size();
    movie->m_viewers.removeIf([viewer](const ZKMovie::Viewer &held) { return held.object == viewer; });
    if (movie->m_viewers.size() == before)
        return;
    disconnect(viewer, &QObject::destroyed, movie, nullptr);
    if (movie->m_viewers.isEmpty()) {
        // Its last window went: frames, timer and any decode still running go too.
        forget(movie);
        movie->deleteLater();
    }
}

void ZKMovieFactory::forget(ZKMovie *movie)
{
    movie->m_cancel->store(true);
    movie->stop();
    m_waiting.removeAll(movie);
    // The frames are moved out to be counted, so exactly what the decode added to m_heldPixels is
    // taken off again; they are freed on return.
    kw::AnimationFrames held;
    held.frames.swap(movie->m_frames);
    m_heldPixels -= held.pixels();
    m_movies.remove(movie->m_fileName);
    m_byId.remove(m_ids.take(movie));
}

void ZKMovieFactory::startDecode(ZKMovie *movie)
{
    // The worker gets copies and the shared cancel flag, not the movie, which may be deleted while
    // the decode runs.
    const quint64 id = m_ids.value(movie);
    const QString file = movie->m_fileName;
    const std::shared_ptr<std::atomic_bool> cancel = movie->m_cancel;
    ++m_inFlight;
    animationQueue()->post([this, id, file, cancel] {
        kw::AnimationFrames frames = kw::decodeAnimationFile(file, kw::AnimationDecodeMs, cancel.get());
        kw::runOnGuiThread([this, id, frames = std::move(frames)]() mutable {
            // Counted down before the look-up, so a decode whose movie has gone is also counted as
            // answered.
            --m_inFlight;
            ZKMovie *movie = m_byId.value(id);
            if (!movie)
                return;
            bool still = !frames.plays();
            // Past what all animations may hold: this one keeps its first frame.
            if (frames.plays() && frames.pixels() > kw::MaxHeldAnimationPixels - m_heldPixels) {
                frames.frames.resize(1);
                frames.delays.resize(1);
                still = true;
            }
            m_heldPixels += frames.pixels();
            movie->framesDecoded(std::move(frames.frames), std::move(frames.delays), frames.loopCount, still);
        });
    });
}

bool ZKMovieFactory::takePlayingPlace(ZKMovie *movie)
{
    if (m_playing < kw::MaxPlayingAnimations) {
        ++m_playing;
        m_waiting.removeAll(movie);
        return true;
    }
    if (!m_waiting.contains(movie))
        m_waiting.append(movie);
    return false;
}

void ZKMovieFactory::givePlayingPlace(ZKMovie *movie)
{
    Q_UNUSED(movie);
    --m_playing;
    // A woken movie that is paused or no longer shown takes no place, so the loop goes on to the
    // next in the queue. It ends because each turn shortens the queue, and a movie woken while a
    // place is free does not join it again.
    while (m_playing < kw::MaxPlayingAnimations && !m_waiting.isEmpty())
        m_waiting.takeFirst()->wake();
}
