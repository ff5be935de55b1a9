#pragma once

#include <functional>

#include <QString>
#include <QUrl>

namespace lv {

// True for an absolute http or https address: the only kind the programs hand
// to the browser or download from.
bool isWebAddress(const QUrl &url);
bool isWebAddress(const QString &text);

// Opens an http or https address in the user's browser (xdg-open through Qt).
// Anything else is refused and false returned.
bool openWebAddress(const QString &address);

// Tests replace the browser with a recorder; pass an empty function to restore.
void setWebOpenerForTesting(std::function<bool(const QUrl &)> opener);

} // namespace lv
