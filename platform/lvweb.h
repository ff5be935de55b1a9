#pragma once

#include <functional>

#include <QString>
#include <QUrl>

namespace lv {

// True for an absolute http or https address: the only kind the programs hand
// to the browser or download from.
bool isWebAddress(const QUrl &url);
bool isWebAddress(const QString &text);

// True when `address` is a web address on `gameUrl`'s origin (scheme, host,
// port) or on one of the web hosts of the deployment settings: the only
// addresses that may be handed the account's uid and token.
bool isTrustedOrigin(const QUrl &address, const QUrl &gameUrl);

// Opens an http or https address in the user's browser (xdg-open through Qt).
// Anything else is refused and false returned.
bool openWebAddress(const QString &address);

// Tests replace the browser with a recorder; pass an empty function to restore.
void setWebOpenerForTesting(std::function<bool(const QUrl &)> opener);

} // namespace lv
