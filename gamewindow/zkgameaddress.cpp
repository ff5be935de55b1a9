/*
 * Builds the game and recharge addresses by appending the account's values as text, and reads
 * numbers back out of an address.
 */
#include "zkgameaddress.h"

#include <QRegularExpression>

#include "kwglobal.h"
#include "lvweb.h"

QString ZKGameAddress::mainAccountPage(const QString &page, const QString &uid, const QString &token)
{
    // Joined with "&" from the start, so `page` must already carry a "?" query.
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
    return lv::isTrustedOrigin(address, gameUrl);
}

QString ZKGameAddress::queryValue(const QString &address, const QString &key)
{
    // The key is escaped to match literally. With key "uid", "?uid=7&subuid=12" gives "7", but
    // "?subuid=12&uid=7" gives "12", the first match.
    const QRegularExpression pattern(QRegularExpression::escape(key) + QStringLiteral("=([0-9]+)"));
    return pattern.match(address).captured(1);
}
