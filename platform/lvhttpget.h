#pragma once

#include <functional>

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QUrl;

namespace lv {

// What one GET may take.
struct HttpBounds
{
    // A body announced or arriving longer is cut off while it comes.
    qint64 maxBytes = 0;
    // The whole transfer, from the request to the last byte; 0 for no limit
    // beyond the request's own time-out for silence, which a server dripping
    // a byte at a time never reaches.
    int totalTimeoutMs = 0;
};

// The headers the setup programs send: the platform's servers may know their
// requests by them.
void addSetupHeaders(QNetworkRequest &request);

// The one bounded HTTP GET of the programs (pictures, the install reporter,
// the updater). No redirect is followed: a 3xx answer is a failure. The body
// is read as it arrives, counted against the bounds, and kept or handed on;
// only a complete 2xx answer within the bounds is Whole.
//
// The watcher is a child of the reply, which stays its caller's: connect to
// the reply's finished() (the watcher has read the last bytes by then) and
// deleteLater it once handled.
class BoundedGet : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Running, Whole, TooLarge, TimedOut, Failed };
    // Takes the next piece of the body; false cuts the transfer (what the
    // caller holds is at its own budget), which then counts as TooLarge.
    using Take = std::function<bool(QByteArray piece)>;

    // A GET of `url` that no silence longer than `silenceTimeoutMs` holds and
    // that follows no redirect.
    static QNetworkRequest request(const QUrl &url, int silenceTimeoutMs);
    // Starts `request` on `manager`; null without a manager.
    static QNetworkReply *start(QNetworkAccessManager *manager, const QNetworkRequest &request,
                                const HttpBounds &bounds);
    // The watcher of a reply that start gave, else null.
    static BoundedGet *of(const QNetworkReply *reply);

    // Pieces go to `take` instead of being kept (set before the event loop
    // runs again).
    void setTake(Take take);

    Outcome outcome() const;
    // The answer's HTTP status, 0 before there is one.
    int status() const;
    qint64 maxBytes() const { return m_bounds.maxBytes; }
    int totalTimeoutMs() const { return m_bounds.totalTimeoutMs; }
    // The kept body (no take set) of a Whole answer, handed over once.
    QByteArray takeBody();

Q_SIGNALS:
    // The headers of a 2xx answer came, announcing `length` bytes (-1: not said).
    void begun(qint64 length);
    // Bytes of a 2xx answer's body received so far.
    void progressed(qint64 received);

private:
    BoundedGet(QNetworkReply *reply, const HttpBounds &bounds);
    void onMetaData();
    void onReadyRead();
    void cut(Outcome why);

    QNetworkReply *m_reply;
    HttpBounds m_bounds;
    QTimer *m_deadline = nullptr;
    Take m_take;
    QByteArray m_body;
    qint64 m_received = 0;
    Outcome m_cut = Outcome::Running;
    bool m_begun = false;
};

} // namespace lv
