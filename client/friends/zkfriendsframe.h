#pragma once

#include <string>

#include <QPointer>
#include <QString>

#include "kwmetatypes.h"
#include "kwwidget.h"
#include "userdata.h"
#include "zkmessage.h"

class QCloseEvent;
class QEvent;
class QMenu;
class QTreeWidgetItem;
class ZKFriendTree;
class ZKPushMsgWidget;
class ZKSettingFrame;
class ZKTitleFilter;
class zkNickWidget;
class zkVCard;

namespace Ui {
class zkFriendsFrame;
}
class zkFindFriendWidget;

// The main window after login: a frameless tool window without taskbar
// button (the tray icon is the user's handle on it), deleted when closed.
// It shows the own nick, presence and mood, and the friend tree, whose logic
// lives in ZKFriendTree.
class zkFriendsFrame : public KWWidget
{
    Q_OBJECT

public:
    // The design's pause before the own info is read at login.
    static constexpr int SelfInfoPauseMs = 500;
    // Display width of the mood line (a Chinese character counts 2).
    static constexpr int MoodWidth = 27;
    // Pixels between the main menu and the menu button below it.
    static constexpr int MainMenuGap = 5;

    explicit zkFriendsFrame(QWidget *parent = nullptr);
    ~zkFriendsFrame() override;

    // statusIcon: a presence picture name such as "status_online.png".
    void setSelfStatus(QString statusIcon);
    void initAfterLogin(QString user, QString password);

    ZKPushMsgWidget *pushMsgWidget();
    // The settings window, created with this window and deleted with it.
    ZKSettingFrame *settingFrame() const { return m_settingFrame; }
    // The find-friend window, created with this window; null once closed.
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
    zkNickWidget *nickWidget() const;
    QString selfStatus() const { return m_selfStatus; }
    bool screenshotShortcutEnabled() const { return m_screenshotShortcutEnabled; }

    static void setSelfInfoPauseForTesting(int ms);

signals:
    void closed();

public slots:
    void on_pbGame_clicked();
    void on_pbHistory_clicked();
    void on_twFriends_itemCollapsed(QTreeWidgetItem *item);
    void on_twFriends_itemExpanded(QTreeWidgetItem *item);
    void slotTimer();
    void on_pbFriends_clicked();
    void on_pbMsgs_clicked();
    void updateCard();
    void on_leMood_editingFinished();
    void slotQueryService(MapStrToStr map);
    void slotDelFriendItem(UserData data);
    void slotAddFriendItem(QString user);
    void slotGroupChanged(UserData data, int type);
    void slotUserStatus(std::string user, std::string status);
    void slotRecMessage(ZKMessage msg);
    void updateHeadImg(std::string user);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showPage(int index);
    void showOwnInfo(const zkVCard &card);
    void showOwnPhoto(const zkVCard &card);
    void showMood(const zkVCard &card);

    Ui::zkFriendsFrame *ui;
    ZKFriendTree *m_tree = nullptr;
    QString m_user;
    QString m_password;
    QString m_selfStatus;
    // The user typed into the mood line since it was last filled.
    bool m_moodEdited = false;
    bool m_screenshotShortcutEnabled = true;
    ZKTitleFilter *m_titleFilter = nullptr;
    // The main menu, also the tray icon's context menu.
    QMenu *m_mainMenu = nullptr;
    ZKPushMsgWidget *m_pushMsgWidget = nullptr;
    ZKSettingFrame *m_settingFrame = nullptr;
    // Deletes itself when closed: guarded so this window never frees it twice.
    QPointer<zkFindFriendWidget> m_findFriendWidget;
};
