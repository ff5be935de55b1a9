#include "zkfriendsframe.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QGraphicsColorizeEffect>
#include <QListWidget>
#include <QLocalSocket>
#include <QCryptographicHash>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <gloox/tag.h>

#include "imagebuttonstyle.h"
#include "kwglobal.h"
#include "kwgameregistry.h"
#include "kwwidgethelpers.h"
#include "zkheadphoto.h"
#include "lvatomicfile.h"
#include "lvmemory.h"
#include "lvconfig.h"
#include "lvpaths.h"
#include "lvsettingsfile.h"
#include "lvuilog.h"
#include "qjson.h"
#include "qxtglobalshortcut.h"
#include "stpushdata.h"
#include "ui_zkfriendsframe.h"
#include "zkaboutdlg.h"
#include "zkaccountlock.h"
#include "zkgamespage.h"
#include "zkhotkeyfile.h"
#include "zklastphotofile.h"
#include "zkloginframe.h"
#include "zkpushmsgtypewidget.h"
#include "zkscreenshotlabel.h"
#include "userdata.h"
#include "zkfriendsdatas.h"
#include "zkfriendtree.h"
#include "zksearchtree.h"
#include "zkfrienditemwidget.h"
#include "zkchatframe.h"
#include "zkhpmanager.h"
#include "zkfindfriendwidget.h"
#include "zkmessagemanager.h"
#include "zknickwidget.h"
#include "zkpeerdirectory.h"
#include "zkpushmsgwidget.h"
#include "zksettingframe.h"
#include "zktitlefilter.h"
#include "zktrayicon.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"
#include "zkvoicefile.h"
#include "zkgameitemwidget.h"
#include "zkgamelauncher.h"
#include "zkgamelistloader.h"
#include "zkgamewindowmessages.h"
#include "zklaunchrequestserver.h"
#include "zkloadimgfromurl.h"
#include "lvuilog.h"

namespace {

// A line is logged per failed reconnect, every 5 s while the server is away:
// past this the log starts over.
constexpr qint64 MaxErrorLogBytes = 1024 * 1024;

int g_selfInfoPauseMs = zkFriendsFrame::SelfInfoPauseMs;
QString g_errorLogPath;
QString g_updaterPath;
std::function<void(bool, QString, QString)> g_messageBox;

// The own account's folder name for its per-user files.
QString ownAccount()
{
    return ZKMessageManager::mmInstance()->ownAccount(
        QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username));
}

QString oneLine(const std::string &text)
{
    return QString::fromStdString(text).remove(QLatin1Char('\n'));
}

// The look of a page button: one rule when it is the page shown, the normal
// and hover pictures otherwise.
QString pageButtonStyle(const QString &picture, bool shown)
{
    const QString prefix = QStringLiteral("QPushButton{border:none;border-image:url(:/img/main/notes_") + picture;
    if (shown)
        return prefix + QStringLiteral("_click.png)}");
    return prefix + QStringLiteral("_default.png)} QPushButton:hover{border:none;border-image:url(:/img/main/notes_")
        + picture + QStringLiteral("_hover.png)}");
}

} // namespace

zkFriendsFrame::zkFriendsFrame(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::zkFriendsFrame)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    // The tray icon stands for it; minimise and close only hide it.
    kw::keepOffTaskbar(this);
    setAttribute(Qt::WA_DeleteOnClose);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(firstPosition(screen->availableGeometry(), size()));
    // A top-level of its own, as the tray's menu too; deleted with the window.
    m_mainMenu = new QMenu(nullptr);

    const struct {
        QTimer **timer;
        int interval;
        void (zkFriendsFrame::*slot)();
        bool start;
    } timers[] = {{&m_serviceTimer, ServiceStatusIntervalMs, &zkFriendsFrame::slotTimer, true},
                  {&m_reconnectTimer, ReconnectIntervalMs, &zkFriendsFrame::slotReconnect, false},
                  {&m_updaterTimer, UpdaterIntervalMs, &zkFriendsFrame::slotUpdate, true},
                  {&m_tokenTimer, TokenIntervalMs, &zkFriendsFrame::slotToken, true}};
    for (const auto &t : timers) {
        *t.timer = new QTimer(this);
        (*t.timer)->setInterval(t.interval);
        connect(*t.timer, &QTimer::timeout, this, t.slot);
        if (t.start)
            (*t.timer)->start();
    }

    m_pushMsgWidget = new ZKPushMsgWidget(nullptr);
    connect(this, &zkFriendsFrame::closed, m_pushMsgWidget, &QWidget::close);
    // The settings and find-friend windows belong to this window from the
    // start, but are built when first asked for: most logins never open them.

    initTitleBar();

    ZKUIManager *manager = ZKUIManager::instance();
    ZKTrayIcon *tray = manager->trayIcon();
    tray->init();
    tray->setFriendsFrame(this);
    connect(manager, &ZKUIManager::signalRecMessage, tray, &ZKTrayIcon::slotRecMessage, Qt::UniqueConnection);
    tray->setContextMenu(m_mainMenu);
    tray->show();

    m_extractMsgKey = new QxtGlobalShortcut(this);
    m_screenShotKey = new QxtGlobalShortcut(this);
    // The tray's double click opens the oldest unread item.
    connect(m_extractMsgKey, &QxtGlobalShortcut::activated, tray, &ZKTrayIcon::trayiconDoubleClicked);
    connect(m_screenShotKey, &QxtGlobalShortcut::activated, this, &zkFriendsFrame::globalScreenshot);

    m_tree = new ZKFriendTree(ui->twFriends, this);
    connect(m_tree, &ZKFriendTree::signalDeleteFriend, this, &zkFriendsFrame::slotDelFriendItem);
    connect(m_tree, &ZKFriendTree::signalMoveFriend, this, &zkFriendsFrame::slotGroupChanged);
    ui->twFriends->setSortingEnabled(false);
    // Shown by a tree build that finds the office group.
    ui->pbOA->hide();

    connect(ui->leMood, &QLineEdit::returnPressed, this, &zkFriendsFrame::on_leMood_editingFinished);
    connect(ui->leMood, &QLineEdit::textEdited, this, [this] { m_moodEdited = true; });
    ui->leMood->installEventFilter(this);
    ui->line_3->hide();
    ui->leFind->clearFocus();
    // Rows leave the recent list only when it is cleared: its row index then
    // starts over.
    connect(ui->lwNear->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_historyRowsValid = false; });
    connect(ui->lwNear->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_historyRowsValid = false; });
    m_search = new ZKSearchTree(ui->twSearch, this);
    // A found contact's double click has opened its chat: back to the tree.
    connect(m_search, &ZKSearchTree::signalSwitchToFriendsFrame, this, &zkFriendsFrame::on_pbSearch_clicked,
            Qt::DirectConnection);

    connectXmpp();
    connect(manager, &ZKUIManager::signalRecMessage, this, &zkFriendsFrame::slotRecMessage, Qt::UniqueConnection);
    // A card that arrives after the tree was built refreshes its rows.
    connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this,
            &zkFriendsFrame::updateHeadImg);
    connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this,
            &zkFriendsFrame::slotStrangerCard);
    connect(ZKHpManager::headPhotoInstance(), &ZKHpManager::updateImg, this, &zkFriendsFrame::updateImgFromDownload);

    m_hideAllKey = new QxtGlobalShortcut(this);
    connect(m_hideAllKey, &QxtGlobalShortcut::activated, this, &zkFriendsFrame::globalHideAll);
    m_allShown = true;
    loadHotKeys();
    initGames();
}

void zkFriendsFrame::initTitleBar()
{
    m_background = QPixmap(QStringLiteral(":/img/main/label_main_bg.png"));
    kw::decorate(this, 2.5);
    // Docking at the top screen edge; the tray icon slides it back in.
    m_titleFilter = new ZKTitleFilter(this, true);
    QPalette linePalette = ui->line->palette();
    linePalette.setColor(QPalette::WindowText, QColor(QStringLiteral("#d2c9c0")));
    ui->line->setPalette(linePalette);
    ui->line_2->setPalette(linePalette);
    // Neither button ends the login: the window goes to the tray.
    connect(ui->minimize, &QAbstractButton::clicked, this, &QWidget::hide);
    connect(ui->close, &QAbstractButton::clicked, this, &QWidget::hide);
    ui->leFind->installEventFilter(this);
    ui->lbMenu->installEventFilter(this);
    ui->lbPhoto->installEventFilter(this);
    initStyleSheets();
    initMainMenu();
    QPalette titlePalette = ui->label->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    ui->label->setPalette(titlePalette);
    ZKUIManager::instance()->setFriendsFrame(this);
}

void zkFriendsFrame::initStyleSheets()
{
    // Each picture set: <stem>normal-or-default, <stem>hover, <stem>active-or-click.
    const struct {
        QWidget *widget;
        const char *type, *stem, *rest, *down;
    } buttons[] = {
        {ui->minimize, "QToolButton", ":/img/main/button_minimize_", "normal", "active"},
        {ui->close, "QToolButton", ":/img/main/button_close_", "normal", "active"},
        {ui->help, "QToolButton", ":/img/main/btn-help-", "default", "click"},
        {ui->pbAdd, "QPushButton", ":/img/main/bottom_add_", "default", "click"},
        {ui->pbMsgs, "QPushButton", ":/img/main/bottom_msg_", "default", "click"},
        {ui->pbMoney, "QPushButton", ":/img/main/bottom_money_", "default", "click"},
        {ui->pbBbs, "QPushButton", ":/img/main/bottom_plat_", "default", "click"},
        {ui->pbOA, "QPushButton", ":/img/main/main_oa_", "default", "click"},
    };
    for (const auto &b : buttons)
        b.widget->setStyleSheet(imageButtonStyle(b.type, b.stem, b.rest, b.down));
    ui->pbSearch->setStyleSheet(QStringLiteral(
        "QPushButton{border-style:none;background-color:transparent;border-image:url(:/img/main/button_search.png)}"));
    ui->lbMenu->setStyleSheet(QStringLiteral("QLabel{border-image:url(:/img/main/button_left_default.png);}"
                                             "QLabel:hover{border-image:url(:/img/main/button_left_hover.png);}"));
    ui->stackedWidget->setStyleSheet(QStringLiteral("QStackedWidget{border-style:none;background-color:transparent;}"));
    for (QTreeWidget *tree : {ui->twFriends, ui->twSearch, ui->lwNear}) {
        tree->setStyleSheet(qss_tree);
        tree->verticalScrollBar()->setStyleSheet(scrollBarVerStyle);
    }
    ui->lwGame->setStyleSheet(QStringLiteral(
        "QListWidget{border-style:none;background-color:transparent; show-decoration-selected:0}"
        "QListWidget::item:hover{background-color:#fceaa4;border-style:none;show-decoration-selected:0;}"));
    ui->leMood->setStyleSheet(QStringLiteral(
        "QLineEdit{border-style:none;background-color:transparent;color:#ffffff}"
        "QLineEdit:hover{border-image:url(:/img/main/button_signature_hover.png);}"
        "QLineEdit:focus{border-image:url(:/img/main/button_signature_active.png);color:#000000}"));
    ui->leFind->setStyleSheet(QStringLiteral(
        "QLineEdit{text-align:left;border-style:none;background-color: transparent;color:#a9a9a9}"));
}

ZKSettingFrame *zkFriendsFrame::settingFrame() const
{
    return const_cast<zkFriendsFrame *>(this)->ensureSettingFrame();
}

ZKSettingFrame *zkFriendsFrame::ensureSettingFrame()
{
    if (m_settingFrame || m_windowsGone)
        return m_settingFrame;
    // Top-level of its own; closing it only hides it until this window goes.
    m_settingFrame = new ZKSettingFrame(nullptr);
    connect(this, &zkFriendsFrame::closed, m_settingFrame, &QWidget::close);
    // A saved own card shows in the nick, mood and photo at once.
    connect(m_settingFrame, &ZKSettingFrame::signalCardChanged, this, &zkFriendsFrame::updateCard);
    m_settingFrame->setShortcuts(m_extractMsgKey, m_screenShotKey, m_hideAllKey);
    if (!m_token.isEmpty())
        m_settingFrame->setPhotoAndToken(m_ownPhotoPath, m_token);
    return m_settingFrame;
}

zkFindFriendWidget *zkFriendsFrame::ensureFindFriendWidget()
{
    m_findFriendMade = true;
    // The find-friend window deletes itself when closed: the button makes a
    // new one.
    if (!m_findFriendWidget && !m_windowsGone) {
        m_findFriendWidget = new zkFindFriendWidget(nullptr);
        connect(this, &zkFriendsFrame::closed, m_findFriendWidget.data(), &QWidget::close);
        connect(ZKXmppThread::xmppInstance(), &ZKXmppThread::signalUsernameByNick, m_findFriendWidget.data(),
                &zkFindFriendWidget::slotFindUsername, Qt::UniqueConnection);
    }
    return m_findFriendWidget.data();
}

void zkFriendsFrame::on_pbAdd_clicked()
{
    zkFindFriendWidget *find = ensureFindFriendWidget();
    find->show();
    find->raise();
    find->activateWindow();
}

QTimer *zkFriendsFrame::timerForTesting(TimerKind kind) const
{
    switch (kind) {
    case ServiceStatusTimer:
        return m_serviceTimer;
    case ReconnectTimer:
        return m_reconnectTimer;
    case UpdaterTimer:
        return m_updaterTimer;
    case TokenTimer:
        return m_tokenTimer;
    }
    return nullptr;
}

QxtGlobalShortcut *zkFriendsFrame::hotKeyForTesting(HotKey key) const
{
    switch (key) {
    case ExtractMsgKey:
        return m_extractMsgKey;
    case ScreenShotKey:
        return m_screenShotKey;
    case HideAllKey:
        return m_hideAllKey;
    }
    return nullptr;
}

void zkFriendsFrame::setErrorLogPathForTesting(const QString &path)
{
    g_errorLogPath = path;
}

void zkFriendsFrame::setUpdaterPathForTesting(const QString &path)
{
    g_updaterPath = path;
}

QString zkFriendsFrame::errorLogPath()
{
    if (!g_errorLogPath.isEmpty())
        return g_errorLogPath;
    return lv::appWritableDir() + QStringLiteral("/test.txt");
}

void zkFriendsFrame::loadHotKeys()
{
    ZKHotkeyFile file(ownAccount());
    file.restoreDefaults();
    const std::pair<ZKHotkeyFile::Function, QxtGlobalShortcut *> keys[] = {
        {ZKHotkeyFile::ScreenShot, m_screenShotKey},
        {ZKHotkeyFile::ExtractMsg, m_extractMsgKey},
        {ZKHotkeyFile::HideAll, m_hideAllKey}};
    for (const auto &[function, shortcut] : keys) {
        // "无" names a key no keyboard has: the shortcut holds no hot key.
        shortcut->setShortcut(ZKHotkeyFile::sequence(file.text(function)));
    }
}

void zkFriendsFrame::connectXmpp()
{
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    connect(xmpp, &ZKXmppThread::signalQueryService, this, &zkFriendsFrame::slotQueryService, Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalErrorNum, this, &zkFriendsFrame::slotErrorNum, Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalCardDataFinished, this, &zkFriendsFrame::slotGetFriendsList,
            Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalToken, this, &zkFriendsFrame::slotGetToken, Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalConnectSuccessed, m_reconnectTimer, &QTimer::stop, Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalSelfOffline, this, &zkFriendsFrame::slotSelfOffline, Qt::UniqueConnection);
    if (m_findFriendWidget)
        connect(xmpp, &ZKXmppThread::signalUsernameByNick, m_findFriendWidget.data(),
                &zkFindFriendWidget::slotFindUsername, Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalOffline, this, &zkFriendsFrame::slotOfflineFromXmpp, Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalFriendAccepted, this, &zkFriendsFrame::slotFriendAccepted,
            Qt::UniqueConnection);
    // Open chat windows follow their peer's presence on the new connection
    // too; it is made before the connection starts, so no presence is missed.
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    for (const QString &peer : mm->chatFrameList()) {
        if (auto *chat = qobject_cast<ZKChatFrame *>(mm->getChatFrame(peer)))
            chat->followConnection();
    }
}

void zkFriendsFrame::slotFriendAccepted(std::string user)
{
    slotAddFriendItem(QString::fromStdString(user));
}

void zkFriendsFrame::slotToken()
{
    ZKXmppThread::xmppInstance()->getToken();
}

void zkFriendsFrame::slotGetToken(std::string token)
{
    m_token = QString::fromStdString(token);
    zkFriendsDatas::datasInstance()->saveToken(m_token);
    if (m_settingFrame)
        m_settingFrame->setPhotoAndToken(m_ownPhotoPath, m_token);
    downloadHeadPhotos();
    updateGamesToken();
    ZKUIManager::instance()->sendToken();
}

void zkFriendsFrame::slotUpdate()
{
    // By its full path with no arguments: nothing of it goes through a shell.
    const QString program = g_updaterPath.isEmpty() ? lv::appDir() + QStringLiteral("/update") : g_updaterPath;
    QProcess::startDetached(program, QStringList());
}

void zkFriendsFrame::showOfflineLook(bool offline)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->nickWidget), static_cast<QWidget *>(ui->lbPhoto)}) {
        if (offline) {
            auto *effect = new QGraphicsColorizeEffect(w);
            effect->setColor(Qt::darkGray);
            w->setGraphicsEffect(effect);
        } else {
            w->setGraphicsEffect(nullptr);
        }
    }
}

void zkFriendsFrame::slotErrorNum(gloox::ConnectionError e)
{
    if (int(e) == UserDisconnectError)
        return;
    lv::appendToBoundedLog(errorLogPath(), "error:" + QByteArray::number(int(e)) + "\n", MaxErrorLogBytes);
    showOfflineLook(true);
    qCInfo(lvUi).noquote() << "offline:" << int(e);
    if (ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon())
        tray->setIcon(QIcon(QStringLiteral(":/img/zkicon/icon-offline.ico")));
    ui->lwNear->clear();
    m_search->clear();
    ZKMessageManager::mmInstance()->setCanceled();
    m_tree->setAllOffline();
    m_reconnectTimer->start();
}

void zkFriendsFrame::slotReconnect()
{
    m_serviceTimer->stop();
    m_reconnectTimer->stop();
    zkFriendsDatas::datasInstance()->clear();
    ZKXmppThread::clearInstance();
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    xmpp->setUserAndPass(kw::replaceStr(m_user, ReplaceAt), m_password);
    // The new session announces the presence the player chose, invisible
    // included, as its first presence.
    ui->nickWidget->sendPresence();
    connectXmpp();
    xmpp->start(QThread::InheritPriority);
}

void zkFriendsFrame::slotGetFriendsList()
{
    m_serviceTimer->start();
    // The login set-up below rebuilds the tree from the fresh roster.
    showOfflineLook(false);
    if (ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon())
        tray->setStatus(ui->nickWidget->statusText());
    initAfterLogin(m_user, m_password);
    // Back online, the window comes forward only where it shows and the
    // keyboard is with none of our other windows: keys typed into a chat
    // window meanwhile stay there.
    QWidget *active = QApplication::activeWindow();
    if (isVisible() && (!active || active == this))
        activateWindow();
}

void zkFriendsFrame::slotSelfOffline()
{
    ui->nickWidget->sendPresence();
}

void zkFriendsFrame::slotOfflineFromXmpp(QString body)
{
    endLogin();
    // The server writes its text in UTF-8.
    const QString text = QJson().parse(body.toUtf8()).toMap().value(QStringLiteral("errMsg")).toString();
    // The old connection is gone before the new login window makes its own.
    ZKXmppThread::clearInstance();
    auto *login = new ZKLoginFrame(nullptr, false);
    QApplication::setActiveWindow(login);
    login->show();
    login->activateWindow();
    login->showTip(text);
}

void zkFriendsFrame::globalHideAll()
{
    m_allShown = !m_allShown;
    setVisible(m_allShown);
    qCInfo(lvUi).noquote() << "hideall:" << (m_allShown ? "shown" : "hidden");
    if (ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon())
        tray->setVisible(m_allShown);
    ZKGameWindowMessages::hideAll(ZKUIManager::instance()->gameWindowPids(), m_allShown);
}

void zkFriendsFrame::globalScreenshot()
{
    auto *label = new ZKScreenshotLabel(nullptr);
    // The picture goes into the first showing chat window being typed in.
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    for (const QString &peer : mm->chatFrameList()) {
        auto *chat = qobject_cast<ZKChatFrame *>(mm->getChatFrame(peer));
        if (chat && chat->isVisible() && chat->inputHasFocus()) {
            connect(label, &ZKScreenshotLabel::signalPixFile, chat, &ZKChatFrame::slotGetScreenshotPix);
            break;
        }
    }
    connect(label, &ZKScreenshotLabel::signalEnd, this, &zkFriendsFrame::slotShotEnd);
    ZKUIManager::instance()->setScreenshotShortcutEnabled(false);
    label->begin();
}

void zkFriendsFrame::slotShotEnd()
{
    ZKUIManager::instance()->setScreenshotShortcutEnabled(true);
}

void zkFriendsFrame::showFirstRunNotice()
{
    lv::SettingsFile file(ZKMessageManager::mmInstance()->settingsDir(m_user)
                          + QStringLiteral("/noticemsgwinlogin.ini"));
    if (file->value(QStringLiteral("PopupGameWinSetting")).toBool())
        return;
    file->setValue(QStringLiteral("PopupGameWinSetting"), true);
    file.save();
    QScreen *screen = QGuiApplication::primaryScreen();
    ZKPushmsgTypeWidget *notice =
        makeFirstRunNotice(screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
    notice->show();
    notice->activateWindow();
}

ZKPushmsgTypeWidget *zkFriendsFrame::makeFirstRunNotice(const QRect &workArea)
{
    auto *notice = new ZKPushmsgTypeWidget(nullptr);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowFlags(Qt::WindowStaysOnTopHint | Qt::Tool | Qt::FramelessWindowHint);
    notice->setPopupMode(true);
    STPushData data;
    data.type = QStringLiteral("Lorvanet游戏中心");
    data.DisplayStyle = QStringLiteral("3");
    data.content = QStringLiteral("支持当前游戏窗体全屏化和还原(f11)");
    notice->setPushData(data);
    notice->setGeometry(ZKPushmsgTypeWidget::popupGeometry(workArea));
    notice->setObjectName(QStringLiteral("firstRunNotice"));
    return notice;
}

void zkFriendsFrame::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.save();
    painter.setPen(Qt::transparent);
    painter.drawPixmap(0, 0, width(), height(), m_background);
    painter.restore();
    KWWidget::paintEvent(event);
}

zkFriendsFrame::~zkFriendsFrame()
{
    // The recent list empties as it is destroyed, after this window's own
    // part is gone: its model must not report to it by then.
    ui->lwNear->model()->disconnect(this);
    delete m_findFriendWidget.data();
    delete m_settingFrame;
    delete m_pushMsgWidget;
    delete m_mainMenu;
    delete ui;
}

zkNickWidget *zkFriendsFrame::nickWidget() const
{
    return ui->nickWidget;
}

void zkFriendsFrame::setSelfInfoPauseForTesting(int ms)
{
    g_selfInfoPauseMs = ms;
}

void zkFriendsFrame::setSelfStatus(QString statusIcon)
{
    m_selfStatus = statusIcon;
    ui->nickWidget->setStatusIcon(statusIcon);
    if (ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon())
        tray->setStatus(statusIcon);
    showOwnPhoto(zkFriendsDatas::datasInstance()->getSelfCard());
    ui->nickWidget->sendPresence();
}

void zkFriendsFrame::initAfterLogin(QString user, QString password)
{
    m_user = user;
    m_password = password;
    // The title a second login of the same account looks for.
    setWindowTitle(user + QStringLiteral("lorvanet"));
    m_tree->setSelfUser(user);
    if (g_selfInfoPauseMs <= 0) {
        completeLogin();
        return;
    }
    // The own info is read a moment after the hand-over; the event loop runs
    // meanwhile, and the window shows once the set-up is done.
    if (!m_loginPause) {
        m_loginPause = new QTimer(this);
        m_loginPause->setSingleShot(true);
        connect(m_loginPause, &QTimer::timeout, this, &zkFriendsFrame::completeLogin);
    }
    m_loginPause->start(g_selfInfoPauseMs);
}

bool zkFriendsFrame::isLoginPending() const
{
    return m_loginPause && m_loginPause->isActive();
}

void zkFriendsFrame::setVisible(bool visible)
{
    if (visible && isLoginPending()) {
        m_showAfterLogin = true;
        return;
    }
    KWWidget::setVisible(visible);
}

void zkFriendsFrame::completeLogin()
{
    showSelfInfo();
    buildFriendTree();
    on_pbHistory_clicked();
    on_pbFriends_clicked();
    ZKMessageManager::mmInstance()->setLogined();
    connect(ZKXmppThread::xmppInstance(), &ZKXmppThread::signalRosterStatus, this, &zkFriendsFrame::slotUserStatus,
            Qt::UniqueConnection);
    showFirstRunNotice();
    qCInfo(lvUi).noquote() << "friends:" << m_user << "groups:" << m_tree->groupItems().size()
                           << "nick:" << ui->nickWidget->nick();
    if (m_showAfterLogin) {
        m_showAfterLogin = false;
        show();
        activateWindow();
    }
    // What the login freed (its window, the roster's parsing) goes back to
    // the system once the first cards are in.
    QTimer::singleShot(ReturnMemoryDelayMs, this, [] { lv::returnFreedMemory(); });
    emit signalLoginDone();
}

zkFindFriendWidget *zkFriendsFrame::findFriendWidget() const
{
    // The first one is made when first asked for; once closed, there is none
    // until the add button makes another.
    if (!m_findFriendMade)
        const_cast<zkFriendsFrame *>(this)->ensureFindFriendWidget();
    return m_findFriendWidget.data();
}

ZKPushMsgWidget *zkFriendsFrame::pushMsgWidget()
{
    return m_pushMsgWidget;
}

void zkFriendsFrame::openSettingFrame()
{
    const zkVCard own = ZKPeerDirectory::instance()->getSelfCard();
    const ZKVoiceFile voice(ZKMessageManager::mmInstance()->ownAccount(QString::fromStdString(own.username)));
    ZKSettingFrame *settings = ensureSettingFrame();
    if (!settings)
        return;
    settings->setVoice(voice.msgVoice(), voice.sysVoice());
    // Puts back the stored combinations: one typed and cancelled is gone.
    settings->setShortcuts(m_extractMsgKey, m_screenShotKey, m_hideAllKey);
    settings->setLogin(m_user, m_password);
    settings->loadSettings();
    settings->show();
    settings->raise();
    settings->activateWindow();
}

void zkFriendsFrame::downloadHeadPhotos()
{
    ZKHpManager::headPhotoInstance()->startDownload(zkFriendsDatas::datasInstance()->remoteHps());
}

namespace {

// True when `url` is the head photo `avatar` names or its small form: the
// lists show the small one, the chat window the large one.
bool isPhotoOf(const std::string &avatar, const QString &url)
{
    const QString address = QString::fromStdString(avatar);
    return !address.isEmpty() && (address == url || zkFriendsDatas::smallAvatar(address) == url);
}

} // namespace

void zkFriendsFrame::updateHeadImg(std::string user)
{
    const QString name = QString::fromStdString(user);
    m_tree->refreshUser(name);
    refreshHistoryRow(name);
}

void zkFriendsFrame::refreshHistoryRow(const QString &user)
{
    UserData shown;
    shown.name = user.toStdString();
    int row = -1;
    if (!findHistoryItem(shown, &row))
        return;
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    UserData fresh = datas->getUserData(user);
    if (fresh.name.empty())
        fresh = datas->getStrangerUserData(user);
    if (!fresh.name.empty())
        historyEntry(row)->setUserData(fresh);
}

void zkFriendsFrame::updateImgFromDownload(QString url)
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    for (const QString &user : m_tree->index().users()) {
        if (isPhotoOf(datas->getUserData(user).card.avatar, url))
            m_tree->refreshUser(user);
    }
    for (int i = 0; i < ui->lwNear->topLevelItemCount(); ++i) {
        zkFriendItemWidget *entry = historyEntry(i);
        if (!entry || !isPhotoOf(entry->userData().card.avatar, url))
            continue;
        const QString name = QString::fromStdString(entry->userData().name);
        UserData fresh = datas->getUserData(name);
        if (fresh.name.empty())
            fresh = datas->getStrangerUserData(name);
        if (!fresh.name.empty())
            entry->setUserData(fresh);
    }
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    for (const QString &peer : mm->chatFrameList()) {
        auto *chat = qobject_cast<ZKChatFrame *>(mm->getChatFrame(peer));
        if (chat && isPhotoOf(chat->userData().card.avatar, url))
            chat->updateHeadImg();
    }
    if (m_findFriendWidget)
        m_findFriendWidget->updateHeadImg();
    // The own photo is read from disk again only when it is the one that came.
    const zkVCard self = datas->getSelfCard();
    if (isPhotoOf(self.avatar, url)) {
        if (m_settingFrame)
            m_settingFrame->updateHeadImg();
        showOwnPhoto(self);
    }
}

void zkFriendsFrame::setScreenshotShortcutEnabled(bool on)
{
    m_screenshotShortcutEnabled = on;
    m_screenShotKey->setEnabled(on);
}

void zkFriendsFrame::moveExpandOrCollapse()
{
    m_titleFilter->moveExpandOrCollapse();
}

void zkFriendsFrame::showSelfInfo()
{
    showOwnInfo(zkFriendsDatas::datasInstance()->getSelfCard());
}

void zkFriendsFrame::updateCard()
{
    const zkVCard card = zkFriendsDatas::datasInstance()->getSelfCard();
    showOwnInfo(card);
    showOwnPhoto(card);
}

void zkFriendsFrame::showOwnInfo(const zkVCard &card)
{
    ui->nickWidget->setNick(QString::fromStdString(card.nick_name.empty() ? card.username : card.nick_name));
    showMood(card);
}

void zkFriendsFrame::showOwnPhoto(const zkVCard &card)
{
    QString small, large;
    zkFriendsDatas::datasInstance()->localHpPath(QString::fromStdString(card.avatar), small, large);
    m_ownPhotoPath = large;
    ui->lbPhoto->setPixmap(ZKHeadPhoto::load(large));
}

void zkFriendsFrame::showMood(const zkVCard &card)
{
    m_moodEdited = false;
    m_moodPending = false;
    ui->leMood->setMaxLength(MoodMaxLength);
    ui->leMood->setText(kw::getSomeChar(oneLine(card.signature), MoodWidth));
    ui->leMood->setCursorPosition(0);
}

bool zkFriendsFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The line shows the signature shortened; it is edited whole.
    if (watched == ui->leMood && event->type() == QEvent::FocusIn && !m_moodEdited && !m_moodPending) {
        const QString whole = oneLine(zkFriendsDatas::datasInstance()->getSelfCard().signature);
        ui->leMood->setMaxLength(std::max(MoodMaxLength, int(whole.size())));
        ui->leMood->setText(whole);
        ui->leMood->end(false);
    }
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool left = press && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (watched == ui->leFind && press) {
        if (left && !m_searchMode)
            enterSearchMode();
        return true;
    }
    if (watched == ui->lbMenu && press) {
        if (left)
            popupMainMenu();
        return true;
    }
    if (watched == ui->lbPhoto) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (left)
                openSettingFrame();
            return true;
        case QEvent::Enter:
            ui->lbPhoto->setCursor(Qt::PointingHandCursor);
            return true;
        case QEvent::Leave:
            ui->lbPhoto->setCursor(Qt::ArrowCursor);
            return true;
        default:
            return false;
        }
    }
    return KWWidget::eventFilter(watched, event);
}

void zkFriendsFrame::on_leMood_editingFinished()
{
    // Every end of editing stores the own card again, changed or not. Where
    // the user typed nothing the line may show the signature shortened: the
    // card is then stored as it stands, never with the shortened text. An
    // edit that could not be stored yet stays in the line, pending: Return
    // in the line tries it again.
    const bool edited = m_moodEdited || (m_moodPending && ui->leMood->hasFocus());
    m_moodEdited = false;
    const QString text = ui->leMood->text();
    ui->leMood->clearFocus();
    ui->leMood->setCursorPosition(0);

    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    zkVCard card = datas->getSelfCard();
    if (!edited && m_moodPending)
        return;
    if (!datas->selfCardKnown()) {
        // Stored on a card the server never gave, the mood would wipe every
        // other field there. With nothing typed there is nothing to keep.
        if (!edited) {
            showMood(card);
            return;
        }
        ZKXmppThread::xmppInstance()->requestOwnCard();
        ui->leMood->setText(text);
        ui->leMood->setCursorPosition(0);
        m_moodPending = true;
        showMessage(false, kw::codec("提示"), kw::codec("个人资料尚未取得,没有保存,请稍后再试."));
        return;
    }
    if (edited)
        card.signature = text.toStdString();
    gloox::Tag *element = card.tag();
    auto *stored = new zkVCard(element);
    delete element;
    // The server keeps the avatar relative to the static-file server.
    stored->avatar = zkFriendsDatas::serverAvatar(QString::fromStdString(stored->avatar)).toStdString();
    ZKXmppThread::xmppInstance()->storeCard(stored);
    datas->setSelfcard(card);
    showMood(card);
}

void zkFriendsFrame::buildFriendTree()
{
    const QStringList groups = m_tree->build();
    if (groups.contains(kw::codec("动物园")))
        ui->pbOA->setVisible(true);
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    xmpp->queryServiceStatus();
    if (!hasGames())
        xmpp->getToken();
}

void zkFriendsFrame::slotTimer()
{
    ZKXmppThread::xmppInstance()->queryServiceStatus();
}

void zkFriendsFrame::slotQueryService(MapStrToStr map)
{
    updateServiceStatus(map);
}

void zkFriendsFrame::updateServiceStatus(MapStrToStr statusByUser)
{
    // A service account that is logged in here announces its presence again
    // when the service query does not report it as chosen.
    const QString self = m_tree->selfKey();
    if (zkFriendsDatas::datasInstance()->getGroupOfOneUser(self).contains(kw::LORVA_NORMAL_SERVICE)) {
        bool reported = false;
        QString status;
        for (auto it = statusByUser.cbegin(); it != statusByUser.cend(); ++it) {
            if (zkFriendsDatas::rosterKey(it.key()) == self) {
                reported = true;
                status = it.value();
            }
        }
        if (!reported || status != ui->nickWidget->statusText())
            ui->nickWidget->sendPresence();
    }
    m_tree->updateServiceStatus(statusByUser);
}

void zkFriendsFrame::on_twFriends_itemExpanded(QTreeWidgetItem *item)
{
    m_tree->groupExpanded(item);
}

void zkFriendsFrame::on_twFriends_itemCollapsed(QTreeWidgetItem *item)
{
    m_tree->groupCollapsed(item);
}

void zkFriendsFrame::sortGroup(QTreeWidgetItem *group, std::string user, std::string status)
{
    m_tree->sortGroup(group, QString::fromStdString(user), QString::fromStdString(status));
}

void zkFriendsFrame::slotUserStatus(std::string user, std::string status)
{
    m_tree->userStatus(QString::fromStdString(user), QString::fromStdString(status));
}

void zkFriendsFrame::showPage(int index)
{
    ui->stackedWidget->setCurrentIndex(index);
    ui->pbGame->setStyleSheet(pageButtonStyle(QStringLiteral("game"), index == 0));
    ui->pbFriends->setStyleSheet(pageButtonStyle(QStringLiteral("contact"), index == 1));
    ui->pbHistory->setStyleSheet(pageButtonStyle(QStringLiteral("his"), index == 2));
}

void zkFriendsFrame::on_pbGame_clicked()
{
    showPage(0);
    if (!hasGames())
        loadGames(zkFriendsDatas::datasInstance()->getSelfCard().uid, m_token.toStdString());
}

void zkFriendsFrame::on_pbFriends_clicked()
{
    showPage(1);
}

void zkFriendsFrame::on_pbHistory_clicked()
{
    refreshHistory();
    showPage(2);
}

void zkFriendsFrame::popupMainMenu()
{
    // Its bottom edge 5 pixels above the top of the menu button.
    const int height = m_mainMenu->sizeHint().height();
    m_mainMenu->popup(ui->lbMenu->mapToGlobal(QPoint(0, -height - MainMenuGap)));
    qCInfo(lvUi).noquote() << "menu: shown";
}

bool zkFriendsFrame::hasGames()
{
    return !m_games->isEmpty();
}

bool zkFriendsFrame::isInFriendTree(QString user)
{
    return m_tree->isInFriendTree(user);
}

void zkFriendsFrame::initMainMenu()
{
    const QString icons = QStringLiteral(":/img/main/");
    auto add = [&icons](QMenu *menu, const char *text, const char *icon) {
        menu->addAction(QIcon(icons + QLatin1String(icon)), kw::codec(text));
    };
    add(m_mainMenu, "我的信息", "ico_menu_info.png");
    add(m_mainMenu, "系统设置", "ico_menu_setup.png");
    auto *safety = new QMenu(kw::codec("安全中心"), m_mainMenu);
    safety->setIcon(QIcon(icons + QStringLiteral("ico_menu_safe.png")));
    add(safety, "安全中心首页", "ico_menu_safeweb.png");
    add(safety, "修改密码", "ico_menu_password.png");
    add(safety, "防沉迷系统", "ico_menu_indulge.png");
    m_mainMenu->addMenu(safety);
    auto *help = new QMenu(kw::codec("帮助"), m_mainMenu);
    help->setIcon(QIcon(icons + QStringLiteral("ico_menu_help.png")));
    add(help, "客服中心", "ico_menu_service.png");
    add(help, "Lorvanet论坛", "ico_menu_bbs.png");
    add(help, "反馈问题", "ico_menu_feedback.png");
    add(help, "关于Lorvanet游戏中心", "ico_menu_about.png");
    m_mainMenu->addMenu(help);
    add(m_mainMenu, "彻底清空游戏缓存", "ico_menu_feedback.png");
    add(m_mainMenu, "注销", "ico_menu_logout.png");
    add(m_mainMenu, "退出", "ico_menu_exit.png");
    // The sub-menus' actions arrive here too.
    connect(m_mainMenu, &QMenu::triggered, this, &zkFriendsFrame::slotActionTriggered);
}

void zkFriendsFrame::setMessageBoxForTesting(std::function<void(bool, QString, QString)> box)
{
    g_messageBox = std::move(box);
}

void zkFriendsFrame::showMessage(bool warning, const QString &title, const QString &text)
{
    if (g_messageBox) {
        g_messageBox(warning, title, text);
        return;
    }
    if (warning)
        QMessageBox::warning(nullptr, title, text);
    else
        QMessageBox::information(nullptr, title, text);
}

QString zkFriendsFrame::platformPageAddress(const QString &page) const
{
    const QString uid = QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().uid);
    return kw::tokenPageAddress(page, uid, m_token);
}

QString zkFriendsFrame::officePortalAddress() const
{
    const QString user = QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username);
    const QString salt = lv::setting(QLatin1String(lv::keys::WelcomeSalt));
    const QByteArray digest = QCryptographicHash::hash((salt + user).toLatin1(), QCryptographicHash::Md5).toHex();
    return kw::URL_OA + QString::fromLatin1(QUrl::toPercentEncoding(user)) + QStringLiteral("&token=")
        + QString::fromLatin1(digest);
}

zkFriendsFrame::CacheClearResult zkFriendsFrame::clearGameCache()
{
    // Every account's game windows share the cache: one open anywhere for
    // this user keeps it.
    if (!ZKUIManager::instance()->processes().isEmpty())
        return CacheGameWindowOpen;
    for (qint64 pid : kw::openGamePids()) {
        if (kw::getWindowHandleByPid(static_cast<unsigned long>(pid)) != 0)
            return CacheGameWindowOpen;
    }
    // Named with its trailing "/": the folder stays, its contents go.
    const QString cache = lv::browserCacheDir();
    kw::deleteDir(QFileInfo(cache));
    const QDir left(cache);
    return left.exists() && !left.isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
        ? CacheNotRemoved : CacheCleared;
}

void zkFriendsFrame::endLogin()
{
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    if (ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon())
        QObject::disconnect(tray, nullptr, nullptr, nullptr);
    if (m_findFriendWidget)
        QObject::disconnect(m_findFriendWidget.data(), nullptr, nullptr, nullptr);
    QObject::disconnect(ZKXmppThread::xmppInstance(), nullptr, this, nullptr);
    close();
    // The account is free again before a new login window may take it.
    const QList<ZKAccountLock *> locks = findChildren<ZKAccountLock *>();
    qDeleteAll(locks);
}

void zkFriendsFrame::slotActionTriggered(QAction *action)
{
    const QString text = action->text();
    if (text == kw::codec("退出")) {
        endLogin();
        QCoreApplication::quit();
        return;
    }
    if (text == kw::codec("注销")) {
        endLogin();
        ZKXmppThread::clearInstance();
        ZKMessageManager::mmInstance()->removeAllChatFrame();
        ZKMessageManager::mmInstance()->setCanceled();
        auto *login = new ZKLoginFrame(nullptr, true);
        login->setUserAndPass(m_user, m_password);
        QApplication::setActiveWindow(login);
        login->show();
        return;
    }
    if (text == kw::codec("我的信息") || text == kw::codec("系统设置")) {
        openSettingFrame();
        if (!m_settingFrame)
            return;
        if (text == kw::codec("我的信息"))
            m_settingFrame->on_pbMyInfo_clicked();
        else
            m_settingFrame->on_pbSysSet_clicked();
        return;
    }
    const std::pair<const char *, const QString *> pages[] = {
        {"安全中心首页", &kw::URL_SAFE_CENTER}, {"修改密码", &kw::URL_CHANGE_PASSWORD},
        {"防沉迷系统", &kw::URL_ADDICTION},     {"客服中心", &kw::URL_SERVICE},
        {"Lorvanet论坛", &kw::URL_BBS},         {"反馈问题", &kw::URL_COMPLAINT}};
    for (const auto &[entry, page] : pages) {
        if (text == kw::codec(entry)) {
            kw::openUrl(platformPageAddress(*page));
            return;
        }
    }
    if (text == kw::codec("关于Lorvanet游戏中心")) {
        auto *about = new ZKAboutDlg(nullptr);
        about->show();
        return;
    }
    if (text == kw::codec("彻底清空游戏缓存")) {
        switch (clearGameCache()) {
        case CacheGameWindowOpen:
            showMessage(true, kw::codec("警告"), kw::codec("请关闭所有游戏窗口，以彻底清空缓存"));
            break;
        case CacheCleared:
            showMessage(false, kw::codec("提示"), kw::codec("完全清空缓存成功"));
            break;
        case CacheNotRemoved:
            showMessage(true, kw::codec("警告"), kw::codec("缓存未能完全清空"));
            break;
        }
    }
}

void zkFriendsFrame::on_pbMoney_clicked()
{
    kw::openUrl(platformPageAddress(kw::URL_WALLET));
}

void zkFriendsFrame::on_pbBbs_clicked()
{
    kw::openUrl(platformPageAddress(kw::URL_BBS));
}

void zkFriendsFrame::on_pbOA_clicked()
{
    kw::openUrl(officePortalAddress());
}

void zkFriendsFrame::on_pbMsgs_clicked()
{
    // The notices tab, shown: the button is the user's way into the centre.
    m_pushMsgWidget->setCurrentTab(1);
    m_pushMsgWidget->show();
    m_pushMsgWidget->raise();
    m_pushMsgWidget->activateWindow();
}

void zkFriendsFrame::slotAddFriendItem(QString user)
{
    if (m_tree->isInFriendTree(user))
        return;
    ZKPeerDirectory *peers = ZKPeerDirectory::instance();
    // An accepted request may find the friend's data already there: the row
    // is added all the same, the data kept.
    UserData record = peers->getUserData(zkFriendsDatas::rosterKey(user));
    if (record.name.empty()) {
        record = peers->getStrangerUserData(user);
        if (record.name.empty()) {
            record = UserData();
            record.name = user.toStdString();
            record.card.username = kw::replaceStr(user, RevertAt).toStdString();
            record.groups.append(kw::codec("我的好友"));
        }
        record.status = std::string();
        peers->insertOneUser(record);
    } else if (record.groups.isEmpty()) {
        record.groups.append(kw::codec("我的好友"));
        peers->insertOneUser(record);
    }
    m_tree->addFriend(record);
}

void zkFriendsFrame::slotDelFriendItem(UserData data)
{
    m_tree->removeFriend(data);
}

void zkFriendsFrame::slotGroupChanged(UserData data, int type)
{
    m_tree->moveFriend(data, type);
}

namespace {

const QString StrangerGroup = QStringLiteral("stranger");

void markStranger(UserData &user)
{
    if (!user.groups.contains(StrangerGroup))
        user.groups.append(StrangerGroup);
}

} // namespace

bool zkFriendsFrame::isRecentContact(const QString &name)
{
    return !name.isEmpty() && name.toUpper() != QLatin1String("BROADCAST")
        && name != QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username);
}

zkFriendItemWidget *zkFriendsFrame::historyEntry(int row) const
{
    return historyEntry(ui->lwNear->topLevelItem(row));
}

zkFriendItemWidget *zkFriendsFrame::historyEntry(QTreeWidgetItem *item) const
{
    return item ? qobject_cast<zkFriendItemWidget *>(ui->lwNear->itemWidget(item, 0)) : nullptr;
}

QTreeWidgetItem *zkFriendsFrame::historyItem(const QString &name)
{
    if (!m_historyRowsValid) {
        // Rows went away (the list was cleared): the index is made anew.
        m_historyRows.clear();
        for (int i = 0; i < ui->lwNear->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = ui->lwNear->topLevelItem(i);
            if (zkFriendItemWidget *entry = historyEntry(item)) {
                const QString key = QString::fromStdString(entry->userData().name);
                if (!m_historyRows.contains(key))
                    m_historyRows.insert(key, item);
            }
        }
        m_historyRowsValid = true;
    }
    return m_historyRows.value(name);
}

bool zkFriendsFrame::findHistoryItem(UserData user, int *row)
{
    QTreeWidgetItem *item = historyItem(QString::fromStdString(user.name));
    if (!item)
        return false;
    if (row)
        *row = ui->lwNear->indexOfTopLevelItem(item);
    return true;
}

zkFriendItemWidget *zkFriendsFrame::appendHistoryRow(const UserData &user)
{
    auto *item = new QTreeWidgetItem(ui->lwNear, 0);
    item->setSizeHint(0, QSize(ui->lwNear->width(), HistoryRowHeight));
    auto *entry = new zkFriendItemWidget(2);
    ui->lwNear->setItemWidget(item, 0, entry);
    entry->setUserData(user);
    const QString key = QString::fromStdString(user.name);
    if (m_historyRowsValid && !m_historyRows.contains(key))
        m_historyRows.insert(key, item);
    return entry;
}


void zkFriendsFrame::refreshHistory()
{
    ui->lwNear->hideColumn(1);
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    QList<QString> users;
    if (!mm->getHistoryUserList(users) || users.isEmpty())
        return;
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    bool timesChanged = false;
    for (const QString &name : std::as_const(users)) {
        if (!isRecentContact(name))
            continue;
        UserData record = datas->getUserData(name);
        if (!record.name.empty()) {
            record.status = datas->getUserStatus(record.name);
        } else {
            record = datas->getStrangerUserData(name);
            if (record.name.empty()) {
                const ZKMessageHistory history = mm->historyOfUser(name);
                if (history.isEmpty())
                    continue;
                const ZKMessage first = history.at(0);
                const std::string peer = first.type == ZKMessage::Sent ? first.msgto
                    : first.type == ZKMessage::Unset                  ? std::string()
                                                                      : first.msgfrom;
                // A message that names nobody makes no record.
                if (peer.empty())
                    continue;
                record = UserData();
                record.name = peer;
                record.card.username = kw::replaceStr(QString::fromStdString(peer), RevertAt).toStdString();
                record.card.nick_name = first.nick;
                record.status = "Unavailable";
                markStranger(record);
                datas->insertStrangerUser(record);
            }
        }
        QTreeWidgetItem *item = historyItem(QString::fromStdString(record.name));
        if (item) {
            // Only a row whose user changed is filled again.
            zkFriendItemWidget *entry = historyEntry(item);
            if (entry && !entry->userData().sameAs(record))
                entry->setUserData(record);
        } else {
            appendHistoryRow(record);
            item = ui->lwNear->topLevelItem(ui->lwNear->topLevelItemCount() - 1);
            timesChanged = true;
        }
        const QString time = mm->lastMessageTime(name);
        if (!time.isEmpty() && item->text(1) != time) {
            item->setText(1, time);
            timesChanged = true;
        }
    }
    if (timesChanged)
        ui->lwNear->sortItems(1, Qt::DescendingOrder);
}

void zkFriendsFrame::slotRecMessage(ZKMessage msg)
{
    if (msg.type != ZKMessage::Sent && msg.type != ZKMessage::Received)
        return;
    m_tree->recMessage(msg);
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    const QString from = QString::fromStdString(msg.msgfrom);
    // The list never shows these, so they make no stranger row either.
    if (!isRecentContact(from))
        return;
    if (!datas->getUserData(from).name.empty()) {
        // A burst of messages refills the list once.
        m_historyRefresh.request();
        return;
    }
    UserData record = datas->getStrangerUserData(from);
    if (record.name.empty()) {
        record.name = msg.msgfrom;
        record.card.username = kw::replaceStr(from, RevertAt).toStdString();
    }
    record.card.nick_name = msg.nick;
    record.status = std::string();
    markStranger(record);
    if (auto *chat = qobject_cast<ZKChatFrame *>(ZKMessageManager::mmInstance()->getChatFrame(from)))
        chat->setUserData(record);
    if (zkFriendItemWidget *entry = historyEntry(historyItem(QString::fromStdString(record.name)))) {
        entry->setUserData(record);
        entry->startBlink();
    } else {
        zkFriendItemWidget *added = appendHistoryRow(record);
        added->startBlink();
    }
    datas->insertStrangerUser(record);
    m_historyRefresh.request();
}

void zkFriendsFrame::slotStrangerCard(std::string user)
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    const zkVCard own = datas->getSelfCard();
    if (QString::fromStdString(user) == zkFriendsDatas::rosterKey(QString::fromStdString(own.username))) {
        // The own card came again, as after a login where the server failed
        // to give it: shown, a mood being typed kept for its Return.
        ui->nickWidget->setNick(QString::fromStdString(own.nick_name.empty() ? own.username : own.nick_name));
        if (!m_moodEdited && !m_moodPending)
            showMood(own);
        showOwnPhoto(own);
        return;
    }
    const UserData record = datas->getStrangerUserData(QString::fromStdString(user));
    zkFriendItemWidget *entry = record.name.empty() ? nullptr : historyEntry(historyItem(QString::fromStdString(record.name)));
    if (!entry)
        return;
    entry->setUserData(record);
    entry->startBlink();
    ZKUIManager::instance()->downloadHeadPhotos();
    if (auto *chat = qobject_cast<ZKChatFrame *>(
            ZKMessageManager::mmInstance()->getChatFrame(QString::fromStdString(user))))
        chat->setUserData(record);
}

void zkFriendsFrame::closeEvent(QCloseEvent *event)
{
    emit closed();
    m_serviceTimer->stop();
    m_reconnectTimer->stop();
    QString small, large;
    zkFriendsDatas::datasInstance()->localHpPath(
        QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().avatar), small, large);
    if (!m_user.isEmpty())
        ZKLastPhotoFile::setPhoto(m_user, large);
    ZKUIManager *manager = ZKUIManager::instance();
    manager->removeTrayIcon();
    ZKMessageManager::mmInstance()->clear(true);
    ZKXmppThread::xmppInstance()->stop();
    m_windowsGone = true;
    delete m_findFriendWidget.data();
    delete m_settingFrame;
    m_settingFrame = nullptr;
    delete m_pushMsgWidget;
    m_pushMsgWidget = nullptr;
    // Last: no game window outlives the friends window.
    manager->killAll();
    event->accept();
    KWWidget::closeEvent(event);
}

void zkFriendsFrame::initGames()
{
    m_games = new ZKGamesPage(ui->lwGame, this);
    m_gameListLoader = new ZKGameListLoader(this);
    connect(m_gameListLoader, &ZKGameListLoader::gamesLoaded, this, &zkFriendsFrame::slotGamesLoaded);
    m_launchServer = new ZKLaunchRequestServer([this](const QString &name) { return listedGame(name); }, this);
    // Named once, by the own card's user name exactly as the card holds it.
    const QString serverName = QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username);
    if (!serverName.isEmpty())
        m_launchServer->listen(serverName);
    // The search page's game rows are games-list entries too, with the icon
    // the list's entry holds by then.
    m_search->setGameEntryFactory([this](const ZKAlmanac &game) -> QWidget * {
        auto *entry = new zkGameItemWidget(nullptr);
        const QString uid = QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().uid);
        entry->setData(listedGame(game.name).value_or(game), uid, m_token, 0);
        return entry;
    });
}

void zkFriendsFrame::loadGames(std::string uid, std::string token)
{
    const QString user = QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username);
    const bool openRecent = ZKMessageManager::mmInstance()->isOpenNearGame(kw::replaceStr(user, ReplaceAt));
    m_gameListLoader->load(QString::fromStdString(uid), QString::fromStdString(token), openRecent);
}

void zkFriendsFrame::slotGamesLoaded(QList<ZKAlmanac> games, QString recentGid)
{
    // Built once: a later answer finds the list filled.
    if (hasGames())
        return;
    m_games->setAccount(QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().uid), m_token);
    m_games->setGames(games, ui->stackedWidget->width());

    if (recentGid.isEmpty())
        return;
    for (const ZKAlmanac &game : games) {
        if (game.id != recentGid)
            continue;
        m_recentGame = game;
        // The icon is fetched anew; the launch waits for it without a nested
        // event loop, and a failed download gives the recent game up.
        auto *loader = new ZKLoadImgFromUrl(this, false);
        connect(loader, &ZKLoadImgFromUrl::signalFinished, this, [this, loader](MapStrToStr files) {
            loader->deleteLater();
            const QString src = m_recentGame.client_img;
            if (files.contains(src) && !files.value(src).isEmpty())
                slotUpdateRecentUrl(src, files.value(src));
            else
                qCInfo(lvUi).noquote() << "recent game given up: no icon";
        });
        loader->setImgList({game.client_img});
        return;
    }
}

void zkFriendsFrame::slotUpdateRecentUrl(QString src, QString dest)
{
    if (src != m_recentGame.client_img)
        return;
    m_recentGame.client_img = dest;
    ZKGameLauncher::instance()->launchMainAccount(
        m_recentGame, QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().uid), m_token);
}

void zkFriendsFrame::updateGamesToken()
{
    if (!hasGames())
        loadGames(zkFriendsDatas::datasInstance()->getSelfCard().uid, m_token.toStdString());
    m_games->setToken(m_token);
}

std::optional<ZKAlmanac> zkFriendsFrame::listedGame(const QString &name) const
{
    return m_games->game(name);
}

namespace {

const char *const SearchRestingText = "  搜索:联系人,游戏";

} // namespace

void zkFriendsFrame::enterSearchMode()
{
    ui->leFind->clear();
    // What the user types reads darker than the resting text's grey.
    ui->leFind->setStyleSheet(QStringLiteral(
        "QLineEdit{text-align:left;border-style:none;background-color: transparent;color:#333333}"));
    ui->pbSearch->setStyleSheet(
        QStringLiteral("QPushButton{border-style:none;border-image:url(:/img/main/button_search_default.png);} "
                       "QPushButton:hover{border-style:none;border-image:url(:/img/main/button_search_hover.png);}"));
    m_searchMode = true;
    kw::setWidgetPalette(ui->widget_3, QColor(QStringLiteral("#ffffff")));
    ui->leFind->setFocus();
    ui->line_3->show();
    ui->widgetSwitch->hide();
    ui->stackedWidget->setCurrentIndex(3);
    buildSearchTree();
}

void zkFriendsFrame::buildSearchTree()
{
    m_search->build(m_games->games());
}

void zkFriendsFrame::on_leFind_textChanged(const QString &text)
{
    // Only what the user types filters; the window's own clear on entering
    // and the resting text on leaving come before a rebuild or a hidden page.
    if (m_search && m_searchMode)
        m_search->filter(text);
}

void zkFriendsFrame::on_pbSearch_clicked()
{
    if (!m_searchMode)
        return;
    m_searchMode = false;
    ui->leFind->setText(kw::codec(SearchRestingText));
    ui->leFind->setStyleSheet(QStringLiteral(
        "QLineEdit{text-align:left;border-style:none;background-color: transparent;color:#a9a9a9}"));
    ui->pbSearch->setStyleSheet(QStringLiteral(
        "QPushButton{border-style:none;background-color:transparent;border-image:url(:/img/main/button_search.png)}"));
    kw::setWidgetPalette(ui->widget_3, QColor(Qt::transparent));
    ui->line_3->hide();
    ui->widgetSwitch->show();
    ui->leFind->clearFocus();
    on_pbFriends_clicked();
}

QPoint zkFriendsFrame::firstPosition(const QRect &area, const QSize &size)
{
    // Centred in the work area and inside it where it fits; never at the
    // top screen edge, where the title filter would slide it out of sight.
    const int x = qMax(area.left(), area.left() + (area.width() - size.width()) / 2);
    const int y = qMax(area.top(), area.top() + (area.height() - size.height()) / 2);
    return QPoint(x, qMax(y, UndockedTop));
}
