/*
 * Runs one bounded GET to its end on a local event loop and turns the watcher's outcome into a
 * bool, an error text and a too-large flag. The watcher's signals feed the progress callbacks
 * while the loop runs; the end callback comes last, after the reply is gone. The callbacks are
 * kept from one get() to the next, while the error and the flag start afresh with each.
 */
#include "updatehttpclient.h"

#include <atomic>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "lvhttpget.h"
#include "lvweb.h"

namespace {
// Shared by all clients in the process; 0 or less leaves the normal limits in force.
std::atomic<int> g_transferTimeout{0};
std::atomic<int> g_totalTimeout{0};
}

UpdateHttpClient::UpdateHttpClient(qint64 maxBytes, int totalTimeoutMs)
    : m_maxBytes(maxBytes)
    , m_totalTimeoutMs(totalTimeoutMs)
{
}

void UpdateHttpClient::setProgress(std::function<void(qint64)> begin, std::function<void(qint64)> work,
                                   std::function<void()> end)
{
    m_begin = std::move(begin);
    m_work = std::move(work);
    m_end = std::move(end);
}

void UpdateHttpClient::setTimeoutsForTesting(int transferMs, int totalMs)
{
    g_transferTimeout = transferMs;
    g_totalTimeout = totalMs;
}

bool UpdateHttpClient::get(const QString &address, QByteArray *body)
{
    m_error.clear();
    m_tooLarge = false;
    const QUrl url(address.trimmed());
    if (!lv::isWebAddress(url)) {
        m_error = QStringLiteral("not an http or https address");
        return false;
    }

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const int transfer = g_transferTimeout;
    QNetworkRequest request = lv::BoundedGet::request(url, transfer > 0 ? transfer : TransferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    lv::addSetupHeaders(request);
    const int totalMs = g_totalTimeout > 0 ? int(g_totalTimeout) : m_totalTimeoutMs;

    QEventLoop loop;
    QNetworkReply *reply = lv::BoundedGet::start(&manager, request, {m_maxBytes, totalMs});
    lv::BoundedGet *watch = lv::BoundedGet::of(reply);
    bool begun = false;
    QObject::connect(watch, &lv::BoundedGet::begun, &loop, [&](qint64 length) {
        begun = true;
        if (m_begin)
            m_begin(length);
    });
    QObject::connect(watch, &lv::BoundedGet::progressed, &loop, [&](qint64 received) {
        if (m_work)
            m_work(received);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply may already be finished here; its signal would then be past and exec() would wait
    // for a quit() that never comes.
    if (!reply->isFinished())
        loop.exec();

    bool ok = false;
    switch (watch->outcome()) {
    case lv::BoundedGet::Outcome::Whole:
        ok = true;
        if (body)
            *body = watch->takeBody();
        break;
    case lv::BoundedGet::Outcome::TooLarge:
        m_tooLarge = true;
        m_error = QStringLiteral("answer larger than %1 bytes").arg(m_maxBytes);
        break;
    case lv::BoundedGet::Outcome::TimedOut:
        m_error = QStringLiteral("no complete answer within %1 ms").arg(totalMs);
        break;
    case lv::BoundedGet::Outcome::Running:
        m_error = QStringLiteral("transfer did not end");
        break;
    case lv::BoundedGet::Outcome::Failed:
        // An answer can fail by its HTTP status alone, without a network error to describe; the
        // status is reported then.
        m_error = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                           : QStringLiteral("HTTP status %1").arg(watch->status());
        break;
    }
    reply->disconnect();
    delete reply;
    // A whole answer that never signalled a body gets no end call, so end never comes without
    // begin. A transfer that fails after begin gets none either: its caller learns of it from the
    // return value.
    if (ok && begun && m_end)
        m_end();
    return ok;
}
