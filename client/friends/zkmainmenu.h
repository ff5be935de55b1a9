#pragma once

#include <optional>

#include <QString>

class QAction;
class QMenu;

// The friends window's main menu, also the tray icon's context menu: its
// entries, each action carrying what it stands for, and what the entries that
// need no window do.
namespace ZKMainMenu {

enum Action {
    MyInfo,
    SystemSettings,
    SafetyCentre,
    ChangePassword,
    Addiction,
    ServiceCentre,
    Forum,
    Feedback,
    About,
    ClearGameCache,
    Logout,
    Quit
};

// Fills `menu` with the entries and their two sub-menus, children of `menu`.
void fill(QMenu *menu);
// What an entry's action stands for; nothing for an action of no entry.
std::optional<Action> actionOf(const QAction *action);
// The platform page an entry opens, or null for an entry that opens none.
const QString *platformPage(Action action);

// The office portal with the own user name and its digest.
QString officePortalAddress();

enum CacheClearResult { CacheCleared, CacheGameWindowOpen, CacheNotRemoved };
// Deletes the game windows' browser cache unless a game window of this user
// is open; nothing inside is followed through links.
CacheClearResult clearGameCache();
// Tells the player what the clearing came to, in a message box of the window.
void reportCacheClearing(CacheClearResult result);

} // namespace ZKMainMenu
