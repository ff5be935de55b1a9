#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

class QTimer;
class ZKMovieFactory;

// One animated picture (an emoticon or a GIF picture), shared by every view
// that shows it. Its frames are decoded once, on a worker, when a view first
// shows it; it steps only while some view shows it on screen and the client
// has a playing place for it (kw::MaxPlayingAnimations); it goes when the
// last view that holds it does.
class ZKMovie : public QObject
{
    Q_OBJECT

public:
    enum State {
        NotLoaded, // nothing decoded yet: no view has shown it
        Loading,   // its frames are being decoded
        Playable,  // more than one frame
        Still,     // one frame: a single-frame GIF, or stopped by a budget
        Refused,   // no frame: not a GIF that may play (the view shows its still)
    };

    QString fileName() const { return m_fileName; }
    State state() const { return m_state; }
    // Stepping now: shown somewhere and holding a playing place.
    bool isPlaying() const { return m_playing; }
    int frameCount() const { return int(m_frames.size()); }
    int currentFrameNumber() const { return m_current; }
    // Null until the first frame is decoded.
    QImage currentImage() const;
    QPixmap currentPixmap() const;
    // Shows frame `frame` (frameChanged) without stepping on from it; false
    // for a frame it does not have.
    bool jumpToFrame(int frame);
    // Paused, it keeps its frame even while shown.
    void setPaused(bool paused);

    // A view that may show this movie now: decoding starts, or stepping, when
    // one of its viewers says it shows it.
    void wake();

Q_SIGNALS:
    void frameChanged(int frame);
    // The frames are decoded (or refused): state() says how it went.
    void loaded();

private:
    friend class ZKMovieFactory;
    struct Viewer
    {
        QObject *object;
        std::function<bool()> showing;
    };

    ZKMovie(ZKMovieFactory *factory, const QString &fileName);
    ~ZKMovie() override;

    bool shown() const;
    void framesDecoded(QList<QImage> frames, QList<int> delays, int loopCount, bool still);
    void step();
    void stop();

    ZKMovieFactory *m_factory;
    QString m_fileName;
    State m_state = NotLoaded;
    QList<Viewer> m_viewers;
    QList<QImage> m_frames;
    QList<int> m_delays;
    int m_loops = -1; // -1 for ever, else loops still to play after this one
    int m_current = 0;
    bool m_playing = false;
    bool m_paused = false;
    QTimer *m_timer;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

// Keeps one movie per file for the views that show it, and the budgets of
// animations for the whole client: the frames held, the animations playing
// at once and the worker that decodes them. GUI thread only.
class ZKMovieFactory : public QObject
{
    Q_OBJECT

public:
    static ZKMovieFactory *movieInstance();

    // The movie of `fileName` for `viewer`, created on first request; the
    // viewer holds it until releaseMovie or until the viewer is destroyed,
    // and the movie goes with its last viewer. `showing` tells whether the
    // viewer has it on screen now; it is asked at every step. Null for a
    // file not named ".gif" or a viewer that is null.
    ZKMovie *createMovie(const QString &fileName, QObject *viewer, std::function<bool()> showing);
    void releaseMovie(ZKMovie *movie, QObject *viewer);
    // Every movie `viewer` holds.
    void releaseMovies(QObject *viewer);

    int movieCount() const { return int(m_movies.size()); }
    int playingCount() const { return m_playing; }
    // Pixels of frames held by every movie.
    qint64 heldPixels() const { return m_heldPixels; }
    // Decodes not yet answered.
    int decodesInFlight() const { return m_inFlight; }

private:
    friend class ZKMovie;
    explicit ZKMovieFactory(QObject *parent = nullptr);

    void startDecode(ZKMovie *movie);
    bool takePlayingPlace(ZKMovie *movie);
    void givePlayingPlace(ZKMovie *movie);
    void removeViewer(ZKMovie *movie, QObject *viewer);
    void forget(ZKMovie *movie);

    QHash<QString, ZKMovie *> m_movies;
    QHash<quint64, ZKMovie *> m_byId;
    QHash<ZKMovie *, quint64> m_ids;
    quint64 m_nextId = 1;
    int m_playing = 0;
    // Shown, but the playing places were all taken: first come, first played.
    QList<ZKMovie *> m_waiting;
    qint64 m_heldPixels = 0;
    int m_inFlight = 0;
};
