#include "lvweb.h"

#include <QDesktopServices>
#include <QMutex>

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

bool openWebAddress(const QString &address)
{
    // The scheme must be written out: no guessing "http" for a bare name or path.
    const QUrl url(address.trimmed());
    if (!isWebAddress(url))
        return false;
    std::function<bool(const QUrl &)> opener;
    {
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
