#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPixmap>
#include <QString>

#include <gloox/gloox.h>

#include "kwmetatypes.h"
#include "kwwidget.h"
#include "userdata.h"
#include "zkalmanac.h"
#include "zkmessage.h"

class QAction;
class QCloseEvent;
class QEvent;
class QMenu;
class QPaintEvent;
class QTimer;
class QTreeWidgetItem;
class ZKFriendTree;
class ZKFriendsSession;
class ZKGamesSession;
class ZKHotKeys;
class ZKOwnStrip;
class ZKOwnedWindows;
class ZKPushMsgWidget;
class ZKRecentList;
class ZKSearchTree;
class ZKSettingFrame;
class ZKTitleFilter;
class zkFindFriendWidget;
class zkNickWidget;

namespace Ui {
class zkFriendsFrame;
}

// The main window after login: a frameless tool window without taskbar
// button (the tray icon is the user's handle on it), deleted when closed.
// It holds the pages and wires its parts together: the session's upkeep
// (ZKFriendsSession), the own strip (ZKOwnStrip), the friend tree
// (ZKFriendTree), the recent list (ZKRecentList), the search page
// (ZKSearchTree), the games (ZKGamesSession), the main menu (ZKMainMenu), the
// hot keys (ZKHotKeys) and the settings and find-friend windows
// (ZKOwnedWindows).
class zkFriendsFrame : public KWWidget
{
    Q_OBJECT

public:
    // The pause before the own info is read at login: the login
    // set-up waits it out without holding the event loop.
    static constexpr int SelfInfoPauseMs = 500;
    // Pixels between the main menu and the menu button below it.
    static constexpr int MainMenuGap = 5;
    // The highest first place of the window's top: one row lower and the
    // title filter would dock it at the screen's top edge.
    static constexpr int UndockedTop = 2;
    // After the login set-up, when memory it freed is given back.
    static constexpr int ReturnMemoryDelayMs = 10000;

    explicit zkFriendsFrame(QWidget *parent = nullptr);
    ~zkFriendsFrame() override;

    // statusIcon: a presence picture name such as "status_online.png".
    void setSelfStatus(QString statusIcon);
    // The login set-up (also after a reconnect): own info, friend tree,
    // recent list, then the held messages. It runs SelfInfoPauseMs later;
    // a show() meanwhile takes effect when it has run (signalLoginDone).
    void initAfterLogin(QString user, QString password);
    bool isLoginPending() const;
    void setVisible(bool visible) override;

    ZKPushMsgWidget *pushMsgWidget();
    // The settings window, this window's own and deleted with it; built
    // when first asked for.
    ZKSettingFrame *settingFrame() const;
    // The find-friend window, this window's own from the start and built
    // when first asked for; null once closed.
    zkFindFriendWidget *findFriendWidget() const;
    // Refills the settings window from the stored state and shows it; the
    // menu entries then pick their page.
    void openSettingFrame();
    void downloadHeadPhotos();
    void setScreenshotShortcutEnabled(bool on);
    void moveExpandOrCollapse();

    void showSelfInfo();
    void buildFriendTree();
    void updateServiceStatus(MapStrToStr statusByUser);
    void sortGroup(QTreeWidgetItem *group, std::string user, std::string status);
    bool isInFriendTree(QString user);
    bool hasGames();
    // The main menu above the menu button.
    void popupMainMenu();

    ZKFriendTree *friendTree() const { return m_tree; }
    ZKSearchTree *searchTree() const { return m_search; }
    // Where the window first shows: on the work area `area`, fully visible
    // where it fits, and not docked.
    static QPoint firstPosition(const QRect &area, const QSize &size);
    bool searchMode() const { return m_searchMode; }
    // The search page: entered by a press into the search field, left by
    // the search button or a double click on a found contact.
    void enterSearchMode();
    void buildSearchTree();
    zkNickWidget *nickWidget() const;
    QString selfStatus() const { return m_selfStatus; }
    bool screenshotShortcutEnabled() const { return m_screenshotShortcutEnabled; }
    bool allShown() const { return m_allShown; }
    QString token() const;
    // The session's upkeep: timers, account, token, reconnect.
    ZKFriendsSession *session() const;

    // Makes the XMPP connection's signals reach this window (unique
    // connections: repeating it never doubles one).
    void connectXmpp();
    // Reads "hotkey.ini" of the own account, writes the defaults of missing
    // keys back and gives the three hot keys their combinations.
    void loadHotKeys();
    ZKHotKeys *hotKeys() const;
    // Shows the notice about full-screen games once per account.
    void showFirstRunNotice();

    // The platform page `page` with the own uid, the token and the token
    // version appended.
    QString platformPageAddress(const QString &page) const;
    // The office portal with the own user name and its digest.
    QString officePortalAddress() const;

    // Refills the recent-contacts list from the message history, newest
    // conversation first.
    void refreshHistory();
    // True, with its row in `row`, when the recent list shows `user`.
    bool findHistoryItem(UserData user, int *row);

    QMenu *mainMenu() const { return m_mainMenu; }
    // Message boxes of the menu go here instead of on screen.
    static void setMessageBoxForTesting(std::function<void(bool warning, QString title, QString text)> box);
    // A message box of the window (the friend entries' refusals too).
    static void showMessage(bool warning, const QString &title, const QString &text);
    static void setSelfInfoPauseForTesting(int ms);

signals:
    void closed();
    // The login set-up has run; the window shows if it was asked to.
    void signalLoginDone();

public slots:
    void on_pbSearch_clicked();
    void on_pbGame_clicked();
    void on_pbHistory_clicked();
    void on_pbAdd_clicked();
    void on_twFriends_itemCollapsed(QTreeWidgetItem *item);
    void on_twFriends_itemExpanded(QTreeWidgetItem *item);
    void slotTimer();
    void on_pbFriends_clicked();
    void on_leFind_textChanged(const QString &text);
    void slotActionTriggered(QAction *action);
    void on_pbMoney_clicked();
    void on_pbBbs_clicked();
    void on_pbOA_clicked();
    void on_pbMsgs_clicked();
    void updateCard();
    void on_leMood_editingFinished();
    void slotQueryService(MapStrToStr map);
    void slotDelFriendItem(UserData data);
    void slotAddFriendItem(QString user);
    void slotGroupChanged(UserData data, int type);
    void slotUserStatus(std::string user, std::string status);
    void globalScreenshot();
    void globalHideAll();
    void slotGetToken(std::string token);
    void slotErrorNum(gloox::ConnectionError e);
    void slotGetFriendsList();
    void slotReconnect();
    void slotSelfOffline();
    void slotUpdate();
    void slotToken();
    void slotRecMessage(ZKMessage msg);
    void slotStrangerCard(std::string user);
    void updateHeadImg(std::string user);
    void updateImgFromDownload(QString url);
    void slotShotEnd();
    void slotOfflineFromXmpp(QString body);
    void slotFriendAccepted(std::string user);
    void slotUpdateRecentUrl(QString src, QString dest);

public:
    // Asks the games list (and, when the account's option says so, the recent
    // game) off the GUI thread; the answer fills lwGame.
    void loadGames(std::string uid, std::string token);
    // The listed game of that name, as its entry holds it (icon file once
    // downloaded).
    std::optional<ZKAlmanac> listedGame(const QString &name) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void completeLogin();
    void initTitleBar();
    void initStyleSheets();
    void initMainMenu();
    // Ends this login: signals cut, the account lock released, the window
    // closed.
    void endLogin();
    void showPage(int index);

    Ui::zkFriendsFrame *ui;
    ZKFriendsSession *m_session = nullptr;
    QPixmap m_background;
    ZKHotKeys *m_hotKeys = nullptr;
    bool m_allShown = true;
    ZKFriendTree *m_tree = nullptr;
    ZKSearchTree *m_search = nullptr;
    ZKRecentList *m_recent = nullptr;
    bool m_searchMode = false;
    QString m_selfStatus;
    ZKOwnStrip *m_ownStrip = nullptr;
    bool m_screenshotShortcutEnabled = true;
    ZKTitleFilter *m_titleFilter = nullptr;
    // The main menu, also the tray icon's context menu.
    QMenu *m_mainMenu = nullptr;
    ZKPushMsgWidget *m_pushMsgWidget = nullptr;
    // Runs the login set-up after the pause; shown once it has run.
    QTimer *m_loginPause = nullptr;
    bool m_showAfterLogin = false;
    // The settings and find-friend windows.
    ZKOwnedWindows *m_windows = nullptr;

    // Games list, recent game and the local server of the launch requests.
    ZKGamesSession *m_gamesSession = nullptr;
};
