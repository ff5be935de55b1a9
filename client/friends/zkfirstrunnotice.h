#pragma once

#include <QRect>
#include <QString>

class ZKPushmsgTypeWidget;

// The notice about full-screen games, shown once per account.
namespace ZKFirstRunNotice {

// Shows it unless "noticemsgwinlogin.ini" in `settingsDir` (the account's
// settings folder) says it was, and notes that it was.
void showOnce(const QString &settingsDir);
// The notice, unshown, at the lower right of `workArea`.
ZKPushmsgTypeWidget *make(const QRect &workArea);

} // namespace ZKFirstRunNotice
