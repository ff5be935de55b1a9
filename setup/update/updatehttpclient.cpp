#include "updatehttpclient.h"

#include <atomic>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "lvweb.h"

namespace {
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
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("User-Agent", UserAgent);
    request.setRawHeader("Accept", Accept);
    const int transfer = g_transferTimeout;
    request.setTransferTimeout(transfer > 0 ? transfer : TransferTimeoutMs);

    QEventLoop loop;
    QNetworkReply *reply = manager.get(request);
    bool begun = false;
    bool tooLarge = false;
    bool timedOut = false;

    auto status = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    auto stop = [reply, &loop] {
        reply->abort();
        loop.quit();
    };
    auto beginOnce = [&] {
        const int code = status();
        if (begun || code < 200 || code > 299)
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 announced = length.isValid() ? length.toLongLong() : -1;
        if (announced > m_maxBytes) {
            tooLarge = true;
            stop();
            return;
        }
        begun = true;
        if (m_begin)
            m_begin(announced);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, beginOnce);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > m_maxBytes) {
            tooLarge = true;
            stop();
            return;
        }
        beginOnce();
        if (begun && m_work && received > 0)
            m_work(received);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    QTimer total;
    total.setSingleShot(true);
    const int totalMs = g_totalTimeout > 0 ? int(g_totalTimeout) : m_totalTimeoutMs;
    if (totalMs > 0) {
        QObject::connect(&total, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            stop();
        });
        total.start(totalMs);
    }

    if (!reply->isFinished())
        loop.exec();
    total.stop();

    const int code = status();
    bool ok = false;
    m_tooLarge = tooLarge;
    if (tooLarge)
        m_error = QStringLiteral("answer larger than %1 bytes").arg(m_maxBytes);
    else if (timedOut)
        m_error = QStringLiteral("no complete answer within %1 ms").arg(totalMs);
    else if (!reply->isFinished())
        m_error = QStringLiteral("transfer did not end");
    else if (reply->error() != QNetworkReply::NoError)
        m_error = reply->errorString();
    else if (code < 200 || code > 299)
        m_error = QStringLiteral("HTTP status %1").arg(code);
    else
        ok = true;

    if (ok) {
        const QByteArray bytes = reply->readAll();
        if (bytes.size() > m_maxBytes) {
            m_tooLarge = true;
            m_error = QStringLiteral("answer larger than %1 bytes").arg(m_maxBytes);
            ok = false;
        } else if (body) {
            *body = bytes;
        }
    }
    reply->disconnect();
    delete reply;
    if (ok && begun && m_end)
        m_end();
    return ok;
}
