/*
 * Runs an HTTP GET with a watcher attached to the reply, which counts the body as it comes and
 * aborts the transfer once a size or time bound is passed. Arriving bytes go to the take callback
 * or into the kept body. The first cut reason is stored and outranks the reply's own error, so
 * callers ask for the outcome once finished() has come.
 */
#include "lvhttpget.h"

#include <utility>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace lv {

void addSetupHeaders(QNetworkRequest &request)
{
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    request.setRawHeader("Accept", "text/html, */*");
}

QNetworkRequest BoundedGet::request(const QUrl &url, int silenceTimeoutMs)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(silenceTimeoutMs);
    return request;
}

QNetworkReply *BoundedGet::start(QNetworkAccessManager *manager, const QNetworkRequest &request,
                                 const HttpBounds &bounds)
{
    if (!manager)
        return nullptr;
    QNetworkReply *reply = manager->get(request);
    // Connected before the caller gets the reply, and Qt calls slots in connection order, so the
    // watcher's run first.
    new BoundedGet(reply, bounds);
    return reply;
}

BoundedGet *BoundedGet::of(const QNetworkReply *reply)
{
    return reply ? reply->findChild<BoundedGet *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

BoundedGet::BoundedGet(QNetworkReply *reply, const HttpBounds &bounds)
    : QObject(reply)
    , m_reply(reply)
    , m_bounds(bounds)
{
    connect(reply, &QNetworkReply::metaDataChanged, this, &BoundedGet::onMetaData);
    // Counted as it is read, not by downloadProgress, which Qt sends after
    // readyRead and at most every so often: a fast body would pass far beyond.
    connect(reply, &QNetworkReply::readyRead, this, &BoundedGet::onReadyRead);
    // Before whoever asked: the last bytes are read when they hear of the end.
    connect(reply, &QNetworkReply::finished, this, [this] {
        if (m_deadline)
            m_deadline->stop();
        onReadyRead();
    });
    if (bounds.totalTimeoutMs > 0) {
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        connect(m_deadline, &QTimer::timeout, this, [this] { cut(Outcome::TimedOut); });
        m_deadline->start(bounds.totalTimeoutMs);
    }
}

void BoundedGet::setTake(Take take)
{
    m_take = std::move(take);
}

int BoundedGet::status() const
{
    return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

BoundedGet::Outcome BoundedGet::outcome() const
{
    // Looked at first, as abort() leaves the reply finished with an error, which would read as
    // Failed. The request's own silence time-out sets no cut and does come out as Failed.
    if (m_cut != Outcome::Running)
        return m_cut;
    if (!m_reply->isFinished())
        return Outcome::Running;
    const int code = status();
    // A redirect that is not followed can finish without an error, so the status is checked as
    // well.
    return m_reply->error() == QNetworkReply::NoError && code >= 200 && code <= 299 ? Outcome::Whole
                                                                                   : Outcome::Failed;
}

// Call it once the reply has finished: the kept bytes are given up whatever the outcome, so a call
// while Running loses them.
QByteArray BoundedGet::takeBody()
{
    QByteArray body = std::exchange(m_body, QByteArray());
    // An error page is no answer.
    return outcome() == Outcome::Whole ? body : QByteArray();
}

void BoundedGet::onMetaData()
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 announced = length.isValid() ? length.toLongLong() : -1;
    // Without a stated length this is -1 and passes; the count in onReadyRead still holds the
    // bound.
    if (announced > m_bounds.maxBytes) {
        cut(Outcome::TooLarge);
        return;
    }
    const int code = status();
    if (m_begun || code < 200 || code > 299)
        return;
    m_begun = true;
    Q_EMIT begun(announced);
}

void BoundedGet::onReadyRead()
{
    // A cut reply's last bytes are nobody's.
    if (m_cut != Outcome::Running)
        return;
    QByteArray piece = m_reply->readAll();
    if (piece.isEmpty())
        return;
    // Counted before the piece is moved away. With a bound of 100, pieces of 60 and 40 pass and
    // one more byte cuts.
    m_received += piece.size();
    if (m_received > m_bounds.maxBytes) {
        m_body.clear();
        cut(Outcome::TooLarge);
        return;
    }
    if (!m_take)
        m_body += piece;
    else if (!m_take(std::move(piece))) {
        cut(Outcome::TooLarge);
        return;
    }
    // Lets begun come before the first progressed.
    if (!m_begun)
        onMetaData();
    if (m_begun)
        Q_EMIT progressed(m_received);
}

// m_cut is set before abort(), which emits finished() at once: onReadyRead then returns early and
// listeners already see the right outcome.
void BoundedGet::cut(Outcome why)
{
    if (m_cut != Outcome::Running)
        return;
    // Also when the reply has just finished: its last piece was too much.
    m_cut = why;
    if (m_deadline)
        m_deadline->stop();
    if (!m_reply->isFinished())
        m_reply->abort();
}

} // namespace lv
