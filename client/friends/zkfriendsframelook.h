#pragma once

#include <QString>

namespace Ui {
class zkFriendsFrame;
}

// The friends window's style sheets.
namespace ZKFriendsFrameLook {

// Every widget of the form as the window is built, the search field resting.
void apply(Ui::zkFriendsFrame *ui);
// A page button: one rule when it is the page shown, the normal and hover
// pictures otherwise.
QString pageButton(const QString &picture, bool shown);
// The search field and its button, resting or being typed into: what the
// user types reads darker than the resting text's grey.
void searchField(Ui::zkFriendsFrame *ui, bool typing);

} // namespace ZKFriendsFrameLook
