#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

class QNetworkReply;

// The install reporter. It keeps the name of the form that ran the job in its
// show handler, though it has no window: the whole job is `FormShow`, one
// guarded request, then `finished`.
class TForm1 : public QObject
{
    Q_OBJECT

public:
    // No request may hold the reporter: a server that never answers is given up.
    static constexpr int RequestTimeoutMs = 30000;
    // The statistics page answers with a short identifier, but any answer of
    // a reasonable size is kept. The removal report carries it percent-encoded
    // (at most three times as long) in its request line, which stays within
    // what servers commonly accept (64 KiB).
    static constexpr qint64 MaxAnswerBytes = 16 * 1024;

    // `argument` is the first command-line argument as given, absent when none.
    explicit TForm1(std::optional<QByteArray> argument, QObject *parent = nullptr);

    // "tuiguang.ini" in the folder "zenkit".
    static QString stateFilePath();

    // Every byte except the unreserved URL characters becomes %XX, so the text
    // stays one value of a query.
    static QByteArray encodeValue(const QByteArray &text);
    // A query text as given: "&", "=" and the other characters a URL query may
    // hold stay, a "%" stays when two hexadecimal digits follow; spaces,
    // control characters, "#", bytes outside ASCII and the like become %XX.
    static QByteArray encodeQuery(const QByteArray &text);

    void setTimeoutForTesting(int ms) { m_timeoutMs = ms; }

public Q_SLOTS:
    void FormShow();

Q_SIGNALS:
    void finished();

private:
    using Done = std::function<void(bool ok, const QByteArray &body)>;
    // GET `host` + `pathAndQuery`; `done` sees ok only for a 2xx answer that
    // arrived whole within the time-out and the size cap.
    void get(const QString &host, const QByteArray &pathAndQuery, Done done);
    void reportInstall();
    void reportUninstall();
    void passToInstallPage();

    std::optional<QByteArray> m_argument;
    QNetworkAccessManager m_idhtp1;
    int m_timeoutMs = RequestTimeoutMs;
};
