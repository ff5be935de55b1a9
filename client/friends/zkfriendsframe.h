#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <gloox/gloox.h>

#include "kwmetatypes.h"
#include "kwnextturn.h"
#include "kwwidget.h"
#include "userdata.h"
#include "zkalmanac.h"
#include "zkmessage.h"

class QCloseEvent;
class QEvent;
class QAction;
class QMenu;
class QPaintEvent;
class QTimer;
class QxtGlobalShortcut;
class QTreeWidgetItem;
class ZKFriendTree;
class ZKGameListLoader;
class ZKPushmsgTypeWidget;
class ZKGamesPage;
class ZKLaunchRequestServer;
class ZKLoadImgFromUrl;
class ZKSearchTree;
class ZKPushMsgWidget;
class ZKSettingFrame;
class ZKTitleFilter;
class zkNickWidget;
class zkVCard;

namespace Ui {
class zkFriendsFrame;
}
class zkFindFriendWidget;
class zkFriendItemWidget;

// The main window after login: a frameless tool window without taskbar
// button (the tray icon is the user's handle on it), deleted when closed.
// It shows the own nick, presence and mood, and the friend tree, whose logic
// lives in ZKFriendTree.
class zkFriendsFrame : public KWWidget
{
    Q_OBJECT

public:
    // The pause before the own info is read at login: the login
    // set-up waits it out without holding the event loop.
    static constexpr int SelfInfoPauseMs = 500;
    // Display width of the mood line (a Chinese character counts 2).
    static constexpr int MoodWidth = 27;
    // The mood line's limit for what the user types. A longer signature
    // (the settings window allows 70) raises it while the line holds it, so
    // taking the focus never cuts the signature that an edit would store.
    static constexpr int MoodMaxLength = 35;
    // Height of a row of the recent list.
    static constexpr int HistoryRowHeight = 28;
    // Pixels between the main menu and the menu button below it.
    static constexpr int MainMenuGap = 5;
    // The window's timers.
    static constexpr int ServiceStatusIntervalMs = 10000;
    static constexpr int ReconnectIntervalMs = 5000;
    static constexpr int UpdaterIntervalMs = 144000000; // 40 hours
    static constexpr int TokenIntervalMs = 21600000; // 6 hours
    // The highest first place of the window's top: one row lower and the
    // title filter would dock it at the screen's top edge.
    static constexpr int UndockedTop = 2;
    // After the login set-up, when memory it freed is given back.
    static constexpr int ReturnMemoryDelayMs = 10000;
    // gloox's disconnect by the user: the client's own doing, not an error.
    static constexpr int UserDisconnectError = gloox::ConnUserDisconnected;

    enum TimerKind { ServiceStatusTimer, ReconnectTimer, UpdaterTimer, TokenTimer };
    enum HotKey { ExtractMsgKey, ScreenShotKey, HideAllKey };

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
    QString token() const { return m_token; }

    // Makes the XMPP connection's signals reach this window (unique
    // connections: repeating it never doubles one).
    void connectXmpp();
    // Reads "hotkey.ini" of the own account, writes the defaults of missing
    // keys back and gives the three hot keys their combinations.
    void loadHotKeys();
    // Shows the notice about full-screen games once per account.
    void showFirstRunNotice();
    // That notice, unshown, at the lower right of `workArea`.
    static ZKPushmsgTypeWidget *makeFirstRunNotice(const QRect &workArea);

    // The platform page `page` with the own uid, the token and the token
    // version appended.
    QString platformPageAddress(const QString &page) const;
    // The office portal with the own user name and its digest.
    QString officePortalAddress() const;
    enum CacheClearResult { CacheCleared, CacheGameWindowOpen, CacheNotRemoved };
    // Deletes the game windows' browser cache unless a game window of this
    // user is open; nothing inside is followed through links.
    static CacheClearResult clearGameCache();

    // Refills the recent-contacts list from the message history, newest
    // conversation first.
    void refreshHistory();
    // True, with its row in `row`, when the recent list shows `user`.
    bool findHistoryItem(UserData user, int *row);

    QMenu *mainMenu() const { return m_mainMenu; }
    QTimer *timerForTesting(TimerKind kind) const;
    // Message boxes of the menu go here instead of on screen.
    static void setMessageBoxForTesting(std::function<void(bool warning, QString title, QString text)> box);
    // A message box of the window (the friend entries' refusals too).
    static void showMessage(bool warning, const QString &title, const QString &text);
    QxtGlobalShortcut *hotKeyForTesting(HotKey key) const;
    static void setSelfInfoPauseForTesting(int ms);
    // Where connection errors are logged (else "test.txt" in the writable
    // application folder).
    static void setErrorLogPathForTesting(const QString &path);
    // The updater program started every 40 hours (else "update" beside the
    // client).
    static void setUpdaterPathForTesting(const QString &path);
    static QString errorLogPath();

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
    void slotGamesLoaded(QList<ZKAlmanac> games, QString recentGid);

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
    zkFindFriendWidget *ensureFindFriendWidget();
    ZKSettingFrame *ensureSettingFrame();
    void showOfflineLook(bool offline);
    // Neither empty, nor the broadcast account, nor the account itself.
    static bool isRecentContact(const QString &name);
    // The entry of the recent list's row `row`, or of `item`.
    zkFriendItemWidget *historyEntry(int row) const;
    zkFriendItemWidget *historyEntry(QTreeWidgetItem *item) const;
    // The recent list's row showing `name`, or null.
    QTreeWidgetItem *historyItem(const QString &name);
    // A new row of the recent list showing `user`.
    zkFriendItemWidget *appendHistoryRow(const UserData &user);
    // The recent list's row of `user`, when there is one, refilled from the friend data.
    void refreshHistoryRow(const QString &user);
    void showPage(int index);
    void showOwnInfo(const zkVCard &card);
    void showOwnPhoto(const zkVCard &card);
    void showMood(const zkVCard &card);

    Ui::zkFriendsFrame *ui;
    QTimer *m_serviceTimer = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_updaterTimer = nullptr;
    QTimer *m_tokenTimer = nullptr;
    QPixmap m_background;
    QxtGlobalShortcut *m_extractMsgKey = nullptr;
    QxtGlobalShortcut *m_screenShotKey = nullptr;
    QxtGlobalShortcut *m_hideAllKey = nullptr;
    bool m_allShown = true;
    QString m_token;
    // The own head photo, 60-pixel form.
    QString m_ownPhotoPath;
    ZKFriendTree *m_tree = nullptr;
    ZKSearchTree *m_search = nullptr;
    bool m_searchMode = false;
    QString m_user;
    QString m_password;
    QString m_selfStatus;
    // The user typed into the mood line since it was last filled.
    bool m_moodEdited = false;
    // The line holds an edit that could not be stored yet (own card unknown).
    bool m_moodPending = false;
    bool m_screenshotShortcutEnabled = true;
    ZKTitleFilter *m_titleFilter = nullptr;
    // The main menu, also the tray icon's context menu.
    QMenu *m_mainMenu = nullptr;
    ZKPushMsgWidget *m_pushMsgWidget = nullptr;
    ZKSettingFrame *m_settingFrame = nullptr;
    // Runs the login set-up after the pause; shown once it has run.
    QTimer *m_loginPause = nullptr;
    bool m_showAfterLogin = false;
    // The recent list's rows by user name; made anew after rows went away.
    QHash<QString, QTreeWidgetItem *> m_historyRows;
    bool m_historyRowsValid = true;
    // Messages refill the recent list once per event-loop turn, however
    // many came in it.
    kw::NextTurn m_historyRefresh{this, [this] { refreshHistory(); }};
    // Deletes itself when closed: guarded so this window never frees it twice.
    QPointer<zkFindFriendWidget> m_findFriendWidget;
    bool m_findFriendMade = false;
    // Set when this window closes: no settings or find window is made after.
    bool m_windowsGone = false;

    // Games list, recent game and the local server of the launch requests.
    void initGames();
    void updateGamesToken();
    ZKGamesPage *m_games = nullptr;
    ZKGameListLoader *m_gameListLoader = nullptr;
    ZKLaunchRequestServer *m_launchServer = nullptr;
    ZKAlmanac m_recentGame;
};
