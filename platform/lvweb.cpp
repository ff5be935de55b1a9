/*
 * Tells web addresses from everything else, compares them by origin and opens them. The opener and
 * the origin test both go through the QUrl form of isWebAddress, so an address without a host or
 * with another scheme gets no further. An opener set for tests takes the place of the desktop's
 * browser.
 */
#include "lvweb.h"

#include <QDesktopServices>
#include <QMutex>

#include "lvconfig.h"

namespace lv {

namespace {
QMutex g_mutex;
std::function<bool(const QUrl &)> g_opener;
}

bool isWebAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isWebAddress(const QString &text)
{
    return isWebAddress(QUrl(text.trimmed()));
}

namespace {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // A missing port counts as the scheme's own: https without a port equals https with port 443.
    auto defaultPort = [](const QUrl &u) { return u.scheme().toLower() == QLatin1String("https") ? 443 : 80; };
    return isWebAddress(a) && isWebAddress(b) && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

} // namespace

bool isTrustedOrigin(const QUrl &address, const QUrl &gameUrl)
{
    if (sameOrigin(address, gameUrl))
        return true;
    for (const char *key : { keys::WebBase, keys::WelcomeBase, keys::StaticBase, keys::RegisterHost,
                             keys::AccountHost, keys::ApiHost }) {
        // An empty or malformed setting makes no web address, so it matches nothing.
        if (sameOrigin(address, QUrl(setting(QLatin1String(key)))))
            return true;
    }
    return false;
}

bool openWebAddress(const QString &address)
{
    // The scheme must be written out: no guessing "http" for a bare name or path.
    const QUrl url(address.trimmed());
    if (!isWebAddress(url))
        return false;
    std::function<bool(const QUrl &)> opener;
    {
        // Copied under the lock but called after it is released: an opener that calls
        // setWebOpenerForTesting would otherwise deadlock.
        QMutexLocker lock(&g_mutex);
        opener = g_opener;
    }
    if (opener)
        return opener(url);
    return QDesktopServices::openUrl(url);
}

void setWebOpenerForTesting(std::function<bool(const QUrl &)> opener)
{
    QMutexLocker lock(&g_mutex);
    g_opener = std::move(opener);
}

} // namespace lv
