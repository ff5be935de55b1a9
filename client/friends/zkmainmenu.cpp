/*
 * Builds the main menu and carries out the entries that need no window of their own. fill stores
 * an Action number in each entry, actionOf reads it back from the triggered action, and
 * platformPage turns it into an address where there is one. Clearing the cache is split in two:
 * clearGameCache does the work and returns a result, which reportCacheClearing puts into words.
 */
#include "zkmainmenu.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

#include "kwgameregistry.h"
#include "kwglobal.h"
#include "lvconfig.h"
#include "lvpaths.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkuimanager.h"

namespace ZKMainMenu {

void fill(QMenu *menu)
{
    const QString icons = QStringLiteral(":/img/main/");
    // The number stored as the action's data is its identity; text and icon can change without
    // touching actionOf.
    auto add = [&icons](QMenu *to, const char *text, const char *icon, Action action) {
        to->addAction(QIcon(icons + QLatin1String(icon)), kw::codec(text))->setData(int(action));
    };
    auto sub = [&icons, menu](const char *title, const char *icon) {
        auto *m = new QMenu(kw::codec(title), menu);
        m->setIcon(QIcon(icons + QLatin1String(icon)));
        return m;
    };
    add(menu, "我的信息", "ico_menu_info.png", MyInfo);
    add(menu, "系统设置", "ico_menu_setup.png", SystemSettings);
    QMenu *safety = sub("安全中心", "ico_menu_safe.png");
    add(safety, "安全中心首页", "ico_menu_safeweb.png", SafetyCentre);
    add(safety, "修改密码", "ico_menu_password.png", ChangePassword);
    add(safety, "防沉迷系统", "ico_menu_indulge.png", Addiction);
    menu->addMenu(safety);
    QMenu *help = sub("帮助", "ico_menu_help.png");
    add(help, "客服中心", "ico_menu_service.png", ServiceCentre);
    add(help, "Lorvanet论坛", "ico_menu_bbs.png", Forum);
    add(help, "反馈问题", "ico_menu_feedback.png", Feedback);
    add(help, "关于Lorvanet游戏中心", "ico_menu_about.png", About);
    menu->addMenu(help);
    add(menu, "彻底清空游戏缓存", "ico_menu_feedback.png", ClearGameCache);
    add(menu, "注销", "ico_menu_logout.png", Logout);
    add(menu, "退出", "ico_menu_exit.png", Quit);
}

std::optional<Action> actionOf(const QAction *action)
{
    bool ok = false;
    const int value = action ? action->data().toInt(&ok) : -1;
    // The range check relies on MyInfo staying first and Quit last in the enum, now 0 to 11. An
    // action without data, such as a sub-menu's title, converts to 0 as well; `ok` keeps it from
    // passing for MyInfo.
    if (!ok || value < MyInfo || value > Quit)
        return std::nullopt;
    return Action(value);
}

const QString *platformPage(Action action)
{
    switch (action) {
    case SafetyCentre:
        // The address of a global string is returned, so the caller must not delete it.
        return &kw::URL_SAFE_CENTER;
    case ChangePassword:
        return &kw::URL_CHANGE_PASSWORD;
    case Addiction:
        return &kw::URL_ADDICTION;
    case ServiceCentre:
        return &kw::URL_SERVICE;
    case Forum:
        return &kw::URL_BBS;
    case Feedback:
        return &kw::URL_COMPLAINT;
    default:
        return nullptr;
    }
}

QString officePortalAddress()
{
    const QString user = QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username);
    const QString salt = lv::setting(QLatin1String(lv::keys::WelcomeSalt));
    // The salt goes before the name, and the name is hashed as it stands, not in its
    // percent-encoded form. The result is 32 lower-case hex digits.
    const QByteArray digest = QCryptographicHash::hash((salt + user).toLatin1(), QCryptographicHash::Md5).toHex();
    // Encoding keeps a name from breaking the query: "a&b" goes in as "a%26b".
    return kw::URL_OA + QString::fromLatin1(QUrl::toPercentEncoding(user)) + QStringLiteral("&token=")
        + QString::fromLatin1(digest);
}

CacheClearResult clearGameCache()
{
    // Every account's game windows share the cache: one open anywhere for
    // this user keeps it.
    if (!ZKUIManager::instance()->processes().isEmpty())
        return CacheGameWindowOpen;
    for (qint64 pid : kw::openGamePids()) {
        // A game process without a window does not hinder the clearing.
        if (kw::getWindowHandleByPid(static_cast<unsigned long>(pid)) != 0)
            return CacheGameWindowOpen;
    }
    // Named with its trailing "/": the folder stays, its contents go.
    const QString cache = lv::browserCacheDir();
    kw::deleteDir(QFileInfo(cache));
    const QDir left(cache);
    // Success is judged by what is left on disk. A missing folder counts as cleared; hidden and
    // system entries count as left over, while "." and ".." are excluded because they would make
    // an empty folder look filled.
    return left.exists() && !left.isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
        ? CacheNotRemoved : CacheCleared;
}

void reportCacheClearing(CacheClearResult result)
{
    switch (result) {
    case CacheGameWindowOpen:
        zkFriendsFrame::showMessage(true, kw::codec("警告"), kw::codec("请关闭所有游戏窗口，以彻底清空缓存"));
        break;
    case CacheCleared:
        zkFriendsFrame::showMessage(false, kw::codec("提示"), kw::codec("完全清空缓存成功"));
        break;
    case CacheNotRemoved:
        zkFriendsFrame::showMessage(true, kw::codec("警告"), kw::codec("缓存未能完全清空"));
        break;
    }
}

} // namespace ZKMainMenu
