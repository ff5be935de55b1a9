#pragma once

#include <QString>
#include <QUrl>

// The addresses the game window opens with the account's uid and token.
class ZKGameAddress
{
public:
    // The game page of the logged-in account: uid, token and the token version.
    static QString mainAccountPage(const QString &page, const QString &uid, const QString &token);
    // The game page of an alternate account: uid, its subuid and the token,
    // without the token version.
    static QString subAccountPage(const QString &page, const QString &uid, const QString &subuid,
                                  const QString &token);
    // The recharge link the page names. Uid, token and token version are
    // appended only on a trusted origin; any other address gets none.
    static QString chargePage(const QString &chargeUrl, const QString &gameUrl, const QString &uid,
                              const QString &token);
    // An http(s) address on the game page's own origin or on a web host of
    // the deployment settings.
    static bool isTrustedOrigin(const QUrl &address, const QUrl &gameUrl);
    // The digits after the first `key` + "=" + digits in `address` (a longer
    // name that ends in `key` counts too); empty when there is none.
    static QString queryValue(const QString &address, const QString &key);
};
