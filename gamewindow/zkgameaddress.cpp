#include "zkgameaddress.h"

#include <QRegularExpression>

#include "kwglobal.h"
#include "lvconfig.h"
#include "lvweb.h"

namespace {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    auto defaultPort = [](const QUrl &u) { return u.scheme().toLower() == QLatin1String("https") ? 443 : 80; };
    return lv::isWebAddress(a) && lv::isWebAddress(b) && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

} // namespace

QString ZKGameAddress::mainAccountPage(const QString &page, const QString &uid, const QString &token)
{
    return page + QStringLiteral("&uid=") + uid + QStringLiteral("&token=") + token + kw::TokenVersion;
}

QString ZKGameAddress::subAccountPage(const QString &page, const QString &uid, const QString &subuid,
                                      const QString &token)
{
    return page + QStringLiteral("&uid=") + uid + QStringLiteral("&subuid=") + subuid + QStringLiteral("&token=")
           + token;
}

QString ZKGameAddress::chargePage(const QString &chargeUrl, const QString &gameUrl, const QString &uid,
                                  const QString &token)
{
    if (!isTrustedOrigin(QUrl(chargeUrl), QUrl(gameUrl)))
        return chargeUrl;
    return chargeUrl + QStringLiteral("&uid=") + uid + QStringLiteral("&token=") + token + kw::TokenVersion;
}

bool ZKGameAddress::isTrustedOrigin(const QUrl &address, const QUrl &gameUrl)
{
    if (sameOrigin(address, gameUrl))
        return true;
    for (const char *key : { lv::keys::WebBase, lv::keys::WelcomeBase, lv::keys::StaticBase, lv::keys::RegisterHost,
                             lv::keys::AccountHost, lv::keys::ApiHost }) {
        if (sameOrigin(address, QUrl(lv::setting(QLatin1String(key)))))
            return true;
    }
    return false;
}

QString ZKGameAddress::queryValue(const QString &address, const QString &key)
{
    const QRegularExpression pattern(QRegularExpression::escape(key) + QStringLiteral("=([0-9]+)"));
    return pattern.match(address).captured(1);
}
