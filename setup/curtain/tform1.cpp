/*
 * Sends at most one report, chosen by the program's argument, and then emits finished. The install
 * report stores the server's answer in the state file; the uninstall report sends that text back
 * and removes the file once the server took it. Any other argument is passed on as a query. The
 * requests go through get(), which hands its callback a body only when the answer came whole, and
 * finished follows a failed request too.
 */
#include "tform1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "lvatomicfile.h"
#include "lvconfig.h"
#include "lvhttpget.h"
#include "lvpaths.h"
#include "lvweb.h"

namespace {

const QByteArray InstallWord = "TuiGuangInstall";
const QByteArray UninstallWord = "TuiGuangUninstall";

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Takes an unsigned char because a negative char would index outside the table. Byte 0xE4 gives
// hex[14] and hex[4], so "%E4".
void appendEscaped(QByteArray &out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0xf];
}

} // namespace

TForm1::TForm1(std::optional<QByteArray> argument, QObject *parent)
    : QObject(parent)
    , m_argument(std::move(argument))
{
    // Requests go straight to the host, whatever proxy the application is set to use.
    m_idhtp1.setProxy(QNetworkProxy::NoProxy);
}

QString TForm1::stateFilePath()
{
    return lv::zenkitFolder() + QStringLiteral("/tuiguang.ini");
}

QByteArray TForm1::encodeValue(const QByteArray &text)
{
    // "a=b" becomes "a%3Db", so a stored answer cannot split into further query fields.
    QByteArray out;
    for (const char c : text) {
        if (isUnreserved(c))
            out += c;
        else
            appendEscaped(out, static_cast<unsigned char>(c));
    }
    return out;
}

QByteArray TForm1::encodeQuery(const QByteArray &text)
{
    static const QByteArray kept = "!$&'()*+,;=:@/?";
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // "a b=5%" becomes "a%20b=5%25": the last "%" has no two digits after it, while "%2F"
        // passes through without being escaped twice.
        if (isUnreserved(c) || kept.contains(c))
            out += c;
        else if (c == '%' && i + 2 < text.size() && isHexDigit(text.at(i + 1)) && isHexDigit(text.at(i + 2)))
            out += c;
        else
            appendEscaped(out, static_cast<unsigned char>(c));
    }
    return out;
}

void TForm1::FormShow()
{
    // An absent argument sends nothing; an empty one is still an argument and goes to the install
    // page.
    if (!m_argument) {
        Q_EMIT finished();
        return;
    }
    if (*m_argument == InstallWord)
        reportInstall();
    else if (*m_argument == UninstallWord)
        reportUninstall();
    else
        passToInstallPage();
}

void TForm1::reportInstall()
{
    get(lv::serverBase(QLatin1String(lv::keys::StatsHost)), "/ZkCol.aspx?t=2", [this](bool ok, const QByteArray &body) {
        // The folder is never made here: without it the answer is not kept.
        if (ok && QFileInfo(lv::zenkitFolder()).isDir()) {
            lv::SaveFile file(stateFilePath());
            if (file.open(QIODevice::WriteOnly)) {
                file.write(body);
                file.commit();
            }
        }
        Q_EMIT finished();
    });
}

void TForm1::reportUninstall()
{
    QByteArray kept;
    // Without a stored answer that can be read within the size cap there is nothing to report, so
    // no request is made.
    if (lv::readFile(stateFilePath(), MaxAnswerBytes, &kept) != lv::ReadResult::Read) {
        Q_EMIT finished();
        return;
    }
    get(lv::serverBase(QLatin1String(lv::keys::StatsHost)), "/ZkCol.aspx?t=3&p=" + encodeValue(kept),
        [this](bool ok, const QByteArray &) {
            // A report the server did not take keeps the file for the next one.
            if (ok)
                QFile::remove(stateFilePath());
            Q_EMIT finished();
        });
}

void TForm1::passToInstallPage()
{
    get(lv::serverBase(QLatin1String(lv::keys::ApiHost)), "/client/clientInstall.html?" + encodeQuery(*m_argument),
        [this](bool, const QByteArray &) { Q_EMIT finished(); });
}

void TForm1::get(const QString &host, const QByteArray &pathAndQuery, Done done)
{
    // Strict parsing makes a malformed address invalid instead of repairing it, and the check
    // below then refuses it.
    const QUrl url = QUrl::fromEncoded(host.toUtf8() + pathAndQuery, QUrl::StrictMode);
    if (!lv::isWebAddress(url)) {
        // Here done runs before get() returns, so finished can be emitted while FormShow is still
        // running.
        done(false, QByteArray());
        return;
    }
    QNetworkRequest request = lv::BoundedGet::request(url, m_timeoutMs);
    lv::addSetupHeaders(request);
    QNetworkReply *reply = lv::BoundedGet::start(&m_idhtp1, request, {MaxAnswerBytes, m_timeoutMs});
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        lv::BoundedGet *watch = lv::BoundedGet::of(reply);
        const bool ok = watch->outcome() == lv::BoundedGet::Outcome::Whole;
        const QByteArray body = ok ? watch->takeBody() : QByteArray();
        // Deleted later, since this runs inside the reply's own signal; the body has been taken
        // out by now.
        reply->deleteLater();
        done(ok, body);
    });
}
