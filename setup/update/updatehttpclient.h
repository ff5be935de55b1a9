#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

// Plain HTTP GET for the updater: blocking for its caller (a local event loop
// runs while it waits, so windows keep painting), into memory, http and https
// only, no proxy; the bounded GET of lvhttpget.h (no redirects followed, size
// and time bounded, only a complete 2xx answer counts as success).
class UpdateHttpClient
{
public:
    // No byte for this long ends a transfer.
    static constexpr int TransferTimeoutMs = 30000;

    // `maxBytes`: larger bodies fail. `totalTimeoutMs`: the whole transfer's
    // limit, 0 for none (the transfer time-out still applies).
    UpdateHttpClient(qint64 maxBytes, int totalTimeoutMs);

    // Progress of the body of a 2xx answer: `begin` with the announced length
    // (-1 when the server gives none), `work` with the bytes received so far,
    // `end` once the body is complete.
    void setProgress(std::function<void(qint64)> begin, std::function<void(qint64)> work,
                     std::function<void()> end);

    bool get(const QString &address, QByteArray *body);
    QString errorString() const { return m_error; }
    // The last get failed because the answer was larger than allowed.
    bool wasTooLarge() const { return m_tooLarge; }

    // Tests shorten the time-outs; 0 restores the constants.
    static void setTimeoutsForTesting(int transferMs, int totalMs);

private:
    qint64 m_maxBytes;
    int m_totalTimeoutMs;
    std::function<void(qint64)> m_begin;
    std::function<void(qint64)> m_work;
    std::function<void()> m_end;
    QString m_error;
    bool m_tooLarge = false;
};
