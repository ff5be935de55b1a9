#pragma once

#include <QString>

// Tells the player, in a box of its own that does not block, what was wrong
// with the message store and where the old file lies: `trouble` is a
// ZKMessageStore::Trouble, `path` the file set aside or the store used
// beside it. The box outlives the window that showed it.
void showStoreNotice(int trouble, const QString &path);

// The text of that box.
QString storeNoticeText(int trouble, const QString &path);
