/*
 * Builds the main window that follows a login and carries signals between the XMPP connection, the
 * account data and the helper objects that fill its pages. The constructor makes the helpers in
 * dependency order; initAfterLogin then stores the account and, after a short pause, completeLogin
 * fills the own strip, the friend tree and the recent list. Connection signals arrive through
 * connectXmpp, which is repeated after a reconnect, and many slots just convert strings and hand
 * on to one helper. A lost connection turns the window offline, and the roster that arrives later
 * runs the login set-up again. Ending a login goes through endLogin and closeEvent, which shut the
 * parts down in a fixed order before the window is deleted.
 */
#include "zkfriendsframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "lvmemory.h"
#include "lvuilog.h"
#include "qjson.h"
#include "qxtglobalshortcut.h"
#include "ui_zkfriendsframe.h"
#include "zkaboutdlg.h"
#include "zkaccountlock.h"
#include "zkchatframe.h"
#include "zkfindfriendwidget.h"
#include "zkfirstrunnotice.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframelook.h"
#include "zkfriendssession.h"
#include "zkfriendtree.h"
#include "zkgamessession.h"
#include "zkgamewindowmessages.h"
#include "zkhotkeys.h"
#include "zkhpmanager.h"
#include "zklastphotofile.h"
#include "zkloginframe.h"
#include "zkmainmenu.h"
#include "zkmessagemanager.h"
#include "zknickwidget.h"
#include "zkownedwindows.h"
#include "zkownstrip.h"
#include "zkpeerdirectory.h"
#include "zkpushmsgwidget.h"
#include "zkrecentlist.h"
#include "zkscreenshotlabel.h"
#include "zksearchtree.h"
#include "zksettingframe.h"
#include "zktitlefilter.h"
#include "zktrayicon.h"
#include "zkuimanager.h"
#include "zkvoicefile.h"
#include "zkxmppthread.h"

namespace {

// Shared by all windows of the process. Zero or less makes initAfterLogin finish the set-up before
// it returns.
int g_selfInfoPauseMs = zkFriendsFrame::SelfInfoPauseMs;
// Empty unless a test sets it; showMessage then falls through to the real QMessageBox.
std::function<void(bool, QString, QString)> g_messageBox;

// The own account's folder name for its per-user files.
QString ownAccount()
{
    return ZKMessageManager::mmInstance()->ownAccount(
        QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username));
}

} // namespace

// The order of construction matters. The menu must exist before initTitleBar fills it, the session
// and the owned windows before connectXmpp reads them, the hot keys before loadHotKeys, and the
// search tree before the games session that takes it.
zkFriendsFrame::zkFriendsFrame(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::zkFriendsFrame)
{
    // Besides making the widgets, setupUi connects slots named on_object_signal by their names.
    // Renaming such a slot or its widget breaks the connection without a compile error.
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    // The tray icon stands for it; minimise and close only hide it.
    kw::keepOffTaskbar(this);
    setAttribute(Qt::WA_DeleteOnClose);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(firstPosition(screen->availableGeometry(), size()));
    // A top-level of its own, as the tray's menu too; deleted with the window.
    m_mainMenu = new QMenu(nullptr);

    m_session = new ZKFriendsSession(this);
    // Pairs each session timer with the slot its timeout runs. A new periodic job needs a row
    // here, or its timer fires with nothing listening.
    const std::pair<ZKFriendsSession::TimerKind, void (zkFriendsFrame::*)()> timers[] = {
        {ZKFriendsSession::ServiceStatusTimer, &zkFriendsFrame::slotTimer},
        {ZKFriendsSession::ReconnectTimer, &zkFriendsFrame::slotReconnect},
        {ZKFriendsSession::UpdaterTimer, &zkFriendsFrame::slotUpdate},
        {ZKFriendsSession::TokenTimer, &zkFriendsFrame::slotToken}};
    for (const auto &[kind, slot] : timers)
        connect(m_session->timer(kind), &QTimer::timeout, this, slot);

    // Without a parent it is not deleted along with the window's children; closeEvent deletes it,
    // or the destructor if no close came first.
    m_pushMsgWidget = new ZKPushMsgWidget(nullptr);
    connect(this, &zkFriendsFrame::closed, m_pushMsgWidget, &QWidget::close);

    initTitleBar();

    ZKUIManager *manager = ZKUIManager::instance();
    ZKTrayIcon *tray = manager->trayIcon();
    tray->init();
    tray->setFriendsFrame(this);
    // Neither end is this window, so the connection does not end with it. The unique flag keeps a
    // later window that meets the same pair from delivering each message twice.
    connect(manager, &ZKUIManager::signalRecMessage, tray, &ZKTrayIcon::slotRecMessage, Qt::UniqueConnection);
    tray->setContextMenu(m_mainMenu);
    tray->show();

    m_hotKeys = new ZKHotKeys(this);
    // The tray's double click opens the oldest unread item.
    connect(m_hotKeys->key(ZKHotKeys::ExtractMsgKey), &QxtGlobalShortcut::activated, tray,
            &ZKTrayIcon::trayiconDoubleClicked);
    connect(m_hotKeys->key(ZKHotKeys::ScreenShotKey), &QxtGlobalShortcut::activated, this,
            &zkFriendsFrame::globalScreenshot);

    m_tree = new ZKFriendTree(ui->twFriends, this);
    connect(m_tree, &ZKFriendTree::signalDeleteFriend, this, &zkFriendsFrame::slotDelFriendItem);
    connect(m_tree, &ZKFriendTree::signalMoveFriend, this, &zkFriendsFrame::slotGroupChanged);
    ui->twFriends->setSortingEnabled(false);
    // Shown by a tree build that finds the office group.
    ui->pbOA->hide();

    m_ownStrip = new ZKOwnStrip(ui->nickWidget, ui->leMood, ui->lbPhoto, this);
    // Takes the own strip, so it comes after it, and before connectXmpp, which asks it for an open
    // find-friend window.
    m_windows = new ZKOwnedWindows(this, m_ownStrip);
    connect(m_ownStrip, &ZKOwnStrip::photoPressed, this, &zkFriendsFrame::openSettingFrame);
    connect(ui->leMood, &QLineEdit::returnPressed, this, &zkFriendsFrame::on_leMood_editingFinished);
    // Belongs to the search field's active look: enterSearchMode shows it and on_pbSearch_clicked
    // hides it again.
    ui->line_3->hide();
    ui->leFind->clearFocus();
    m_recent = new ZKRecentList(ui->lwNear, this);
    m_search = new ZKSearchTree(ui->twSearch, this);
    // A found contact's double click has opened its chat: back to the tree.
    connect(m_search, &ZKSearchTree::signalSwitchToFriendsFrame, this, &zkFriendsFrame::on_pbSearch_clicked,
            Qt::DirectConnection);

    connectXmpp();
    connect(manager, &ZKUIManager::signalRecMessage, this, &zkFriendsFrame::slotRecMessage, Qt::UniqueConnection);
    // A card that arrives after the tree was built refreshes its rows.
    connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this,
            &zkFriendsFrame::updateHeadImg);
    // The same signal as above, with a second job: updateHeadImg refreshes rows in the tree and
    // the recent list, while slotStrangerCard sorts out the own card from the others.
    connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this,
            &zkFriendsFrame::slotStrangerCard);
    connect(ZKHpManager::headPhotoInstance(), &ZKHpManager::updateImg, this, &zkFriendsFrame::updateImgFromDownload);

    connect(m_hotKeys->key(ZKHotKeys::HideAllKey), &QxtGlobalShortcut::activated, this,
            &zkFriendsFrame::globalHideAll);
    m_allShown = true;
    loadHotKeys();
    m_gamesSession = new ZKGamesSession(ui->lwGame, ui->stackedWidget, m_search, m_session, this);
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
    // Presses on these two widgets reach eventFilter first, which turns them into entering the
    // search and opening the menu.
    ui->leFind->installEventFilter(this);
    ui->lbMenu->installEventFilter(this);
    initStyleSheets();
    initMainMenu();
    QPalette titlePalette = ui->label->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    ui->label->setPalette(titlePalette);
    ZKUIManager::instance()->setFriendsFrame(this);
}

void zkFriendsFrame::initStyleSheets()
{
    ZKFriendsFrameLook::apply(ui);
}

ZKSettingFrame *zkFriendsFrame::settingFrame() const
{
    return m_windows->settings();
}

void zkFriendsFrame::on_pbAdd_clicked()
{
    zkFindFriendWidget *find = m_windows->findFriend();
    find->show();
    find->raise();
    find->activateWindow();
}

ZKHotKeys *zkFriendsFrame::hotKeys() const
{
    return m_hotKeys;
}

ZKFriendsSession *zkFriendsFrame::session() const
{
    return m_session;
}

QString zkFriendsFrame::token() const
{
    return m_session->token();
}

void zkFriendsFrame::loadHotKeys()
{
    // The folder comes from the user name in the own card, so that card has to be loaded before
    // the constructor gets here.
    m_hotKeys->load(ownAccount());
}

// Called by the constructor and again by slotReconnect, since the connections hang on the current
// ZKXmppThread instance. On an instance that is already connected the unique flag makes the repeat
// add nothing. A signal that needs handling after a reconnect has to be connected here, not in the
// constructor.
void zkFriendsFrame::connectXmpp()
{
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    connect(xmpp, &ZKXmppThread::signalQueryService, this, &zkFriendsFrame::slotQueryService, Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalErrorNum, this, &zkFriendsFrame::slotErrorNum, Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalCardDataFinished, this, &zkFriendsFrame::slotGetFriendsList,
            Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalToken, this, &zkFriendsFrame::slotGetToken, Qt::UniqueConnection);
    // Goes straight to the timer: once a connection stands, no further reconnect attempt is due.
    connect(xmpp, &ZKXmppThread::signalConnectSuccessed, m_session->timer(ZKFriendsSession::ReconnectTimer),
            &QTimer::stop, Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalSelfOffline, this, &zkFriendsFrame::slotSelfOffline, Qt::UniqueConnection);
    // Only an open window is joined; asking for it with findFriend here would risk building one
    // nobody asked for.
    if (zkFindFriendWidget *find = m_windows->findFriendIfOpen())
        connect(xmpp, &ZKXmppThread::signalUsernameByNick, find,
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

// The session stores the token first, because the later steps and platformPageAddress read it from
// there. After that it is passed on to the settings window, the photo download, the games and,
// through the manager, beyond this window.
void zkFriendsFrame::slotGetToken(std::string token)
{
    m_session->setToken(QString::fromStdString(token));
    // A settings window not yet made is left unmade.
    if (ZKSettingFrame *settings = m_windows->settingsIfMade())
        settings->setPhotoAndToken(m_ownStrip->photoPath(), m_session->token());
    downloadHeadPhotos();
    m_gamesSession->tokenChanged();
    ZKUIManager::instance()->sendToken();
}

void zkFriendsFrame::slotUpdate()
{
    m_session->startUpdater();
}

void zkFriendsFrame::slotErrorNum(gloox::ConnectionError e)
{
    // Logged, and the reconnect armed, unless the client dropped it itself.
    if (!m_session->connectionLost(e))
        return;
    m_ownStrip->showOffline(true);
    qCInfo(lvUi).noquote() << "offline:" << int(e);
    if (ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon())
        tray->setIcon(QIcon(QStringLiteral(":/img/zkicon/icon-offline.ico")));
    // Both lists are emptied for the time offline. completeLogin refills the recent list through
    // on_pbHistory_clicked, and the search tree is built anew at the next enterSearchMode.
    ui->lwNear->clear();
    m_search->clear();
    ZKMessageManager::mmInstance()->setCanceled();
    m_tree->setAllOffline();
}

void zkFriendsFrame::slotReconnect()
{
    // The callback serves the new session: it sends the chosen presence and ties that session's
    // signals to this window, which was listening to the old one.
    m_session->reconnect([this] {
        // The new session announces the presence the player chose, invisible
        // included, as its first presence.
        ui->nickWidget->sendPresence();
        connectXmpp();
    });
}

void zkFriendsFrame::slotGetFriendsList()
{
    // Receives the signal that the card data is complete and undoes what slotErrorNum showed:
    // strip and tray get their status back before the set-up runs.
    m_session->connectionBack();
    // The login set-up below rebuilds the tree from the fresh roster.
    m_ownStrip->showOffline(false);
    if (ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon())
        tray->setStatus(ui->nickWidget->statusText());
    // Passes the stored account back in, so a reconnect takes the same path as the first login,
    // pause included.
    initAfterLogin(m_session->user(), m_session->password());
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
    // close() inside endLogin only schedules the deletion of this window, so the rest of the slot
    // can still run. A body without errMsg gives an empty text, and the login window opens all the
    // same.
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
    // One flag drives the window, the tray icon and the game windows together. Minimising does not
    // change it: with the window already in the tray, the first press sets it to false and hides
    // the rest, and the second sets it to true and shows the window too. While a login is pending,
    // setVisible puts off that showing.
    m_allShown = !m_allShown;
    setVisible(m_allShown);
    qCInfo(lvUi).noquote() << "hideall:" << (m_allShown ? "shown" : "hidden");
    if (ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon())
        tray->setVisible(m_allShown);
    ZKGameWindowMessages::hideAll(ZKUIManager::instance()->gameWindowPids(), m_allShown);
}

void zkFriendsFrame::globalScreenshot()
{
    ZKScreenshotLabel *label = ZKHotKeys::screenshotTool();
    // Connected before begin(), so that even a shot that ends at once switches the shortcut back
    // on.
    connect(label, &ZKScreenshotLabel::signalEnd, this, &zkFriendsFrame::slotShotEnd);
    // Off until slotShotEnd, so a second press cannot start another shot over the running one.
    ZKUIManager::instance()->setScreenshotShortcutEnabled(false);
    label->begin();
}

void zkFriendsFrame::slotShotEnd()
{
    ZKUIManager::instance()->setScreenshotShortcutEnabled(true);
}

void zkFriendsFrame::showFirstRunNotice()
{
    ZKFirstRunNotice::showOnce(ZKMessageManager::mmInstance()->settingsDir(m_session->user()));
}

void zkFriendsFrame::paintEvent(QPaintEvent *event)
{
    // The picture is stretched to the window's current size and drawn first, so whatever the base
    // class paints lies on top of it.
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
    // part is gone: its model must not report to the list's row index by
    // then.
    ui->lwNear->model()->disconnect(m_recent);
    delete m_windows;
    // Null when closeEvent has already deleted it, which delete accepts; still set when the window
    // is destroyed without having been closed.
    delete m_pushMsgWidget;
    delete m_mainMenu;
    // Frees only the struct of pointers. The widgets are the window's children and go later, in
    // the base destructor, so nothing that runs from there on may reach through ui.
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

// Sets the new status on the nick widget and the tray, then sends the presence last, when the
// window already shows what is announced.
void zkFriendsFrame::setSelfStatus(QString statusIcon)
{
    m_selfStatus = statusIcon;
    ui->nickWidget->setStatusIcon(statusIcon);
    if (ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon())
        tray->setStatus(statusIcon);
    m_ownStrip->showPhoto(zkFriendsDatas::datasInstance()->getSelfCard());
    ui->nickWidget->sendPresence();
}

void zkFriendsFrame::initAfterLogin(QString user, QString password)
{
    // Stored before the pause, because completeLogin takes no arguments and reads the user back
    // from the session.
    m_session->setAccount(user, password);
    // The title a second login of the same account looks for.
    setWindowTitle(user + QStringLiteral("lorvanet"));
    m_tree->setSelfUser(user);
    // With the default of 500 the timer branch below runs; after setSelfInfoPauseForTesting(0) the
    // set-up is done, and signalLoginDone emitted, before this call returns.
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
    // Starting a running timer restarts it. A second call 300 ms into a 500 ms pause moves the
    // set-up to 800 ms after the first call, and it runs once, not twice.
    m_loginPause->start(g_selfInfoPauseMs);
}

bool zkFriendsFrame::isLoginPending() const
{
    // False before the first login, when there is no timer yet. A single-shot timer is already
    // inactive when its timeout is emitted, so completeLogin can show the window without being put
    // off again.
    return m_loginPause && m_loginPause->isActive();
}

void zkFriendsFrame::setVisible(bool visible)
{
    // QWidget::show() comes through this override too. Only showing waits for the set-up; hiding
    // passes on at once.
    if (visible && isLoginPending()) {
        m_showAfterLogin = true;
        return;
    }
    KWWidget::setVisible(visible);
}

// The second half of initAfterLogin. The tree and the recent list are filled before setLogined and
// before presence changes are connected, so that both find rows to work on. It runs again after
// each reconnect, hence the unique connection.
void zkFriendsFrame::completeLogin()
{
    showSelfInfo();
    buildFriendTree();
    // Called for its refill of the recent list; the next call puts the friends page in front.
    on_pbHistory_clicked();
    on_pbFriends_clicked();
    ZKMessageManager::mmInstance()->setLogined();
    connect(ZKXmppThread::xmppInstance(), &ZKXmppThread::signalRosterStatus, this, &zkFriendsFrame::slotUserStatus,
            Qt::UniqueConnection);
    showFirstRunNotice();
    qCInfo(lvUi).noquote() << "friends:" << m_session->user() << "groups:" << m_tree->groupItems().size()
                           << "nick:" << ui->nickWidget->nick();
    // A show() was held back by setVisible during the pause. The flag is cleared first, so a later
    // set-up after a reconnect does not bring up a window the user has hidden since.
    if (m_showAfterLogin) {
        m_showAfterLogin = false;
        show();
        activateWindow();
    }
    // What the login freed (its window, the roster's parsing) goes back to
    // the system once the first cards are in.
    QTimer::singleShot(ReturnMemoryDelayMs, this, [] { lv::returnFreedMemory(); });
    // Comes last, so a receiver finds the tree filled and a postponed show() carried out.
    emit signalLoginDone();
}

zkFindFriendWidget *zkFriendsFrame::findFriendWidget() const
{
    return m_windows->firstFindFriend();
}

ZKPushMsgWidget *zkFriendsFrame::pushMsgWidget()
{
    return m_pushMsgWidget;
}

void zkFriendsFrame::openSettingFrame()
{
    const zkVCard own = ZKPeerDirectory::instance()->getSelfCard();
    const ZKVoiceFile voice(ZKMessageManager::mmInstance()->ownAccount(QString::fromStdString(own.username)));
    ZKSettingFrame *settings = m_windows->settings();
    // Callers cannot count on a window after this call, which is why slotActionTriggered asks
    // settingsIfMade before it picks a page.
    if (!settings)
        return;
    settings->setVoice(voice.msgVoice(), voice.sysVoice());
    // Puts back the stored combinations: one typed and cancelled is gone.
    m_hotKeys->handTo(settings);
    settings->setLogin(m_session->user(), m_session->password());
    settings->loadSettings();
    settings->show();
    settings->raise();
    settings->activateWindow();
}

void zkFriendsFrame::downloadHeadPhotos()
{
    // Finished downloads come back one address at a time through updateImgFromDownload.
    ZKHpManager::headPhotoInstance()->startDownload(zkFriendsDatas::datasInstance()->remoteHps());
}

void zkFriendsFrame::updateHeadImg(std::string user)
{
    const QString name = QString::fromStdString(user);
    m_tree->refreshUser(name);
    m_recent->refreshUser(name);
}

// Works from the photo's address, not from a user. Several contacts may have the same picture, so
// the loops go through all users and chat windows and do not stop at the first match.
void zkFriendsFrame::updateImgFromDownload(QString url)
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    for (const QString &user : m_tree->index().users()) {
        if (zkFriendsDatas::isPhotoOf(datas->getUserData(user).card.avatar, url))
            m_tree->refreshUser(user);
    }
    m_recent->photoArrived(url);
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    for (const QString &peer : mm->chatFrameList()) {
        auto *chat = qobject_cast<ZKChatFrame *>(mm->getChatFrame(peer));
        if (chat && zkFriendsDatas::isPhotoOf(chat->userData().card.avatar, url))
            chat->updateHeadImg();
    }
    if (zkFindFriendWidget *find = m_windows->findFriendIfOpen())
        find->updateHeadImg();
    // The own photo is read from disk again only when it is the one that came.
    const zkVCard self = datas->getSelfCard();
    if (zkFriendsDatas::isPhotoOf(self.avatar, url)) {
        if (ZKSettingFrame *settings = m_windows->settingsIfMade())
            settings->updateHeadImg();
        m_ownStrip->showPhoto(self);
    }
}

void zkFriendsFrame::setScreenshotShortcutEnabled(bool on)
{
    m_screenshotShortcutEnabled = on;
    m_hotKeys->key(ZKHotKeys::ScreenShotKey)->setEnabled(on);
}

void zkFriendsFrame::moveExpandOrCollapse()
{
    m_titleFilter->moveExpandOrCollapse();
}

void zkFriendsFrame::showSelfInfo()
{
    m_ownStrip->showInfo(zkFriendsDatas::datasInstance()->getSelfCard());
}

void zkFriendsFrame::updateCard()
{
    const zkVCard card = zkFriendsDatas::datasInstance()->getSelfCard();
    m_ownStrip->showInfo(card);
    m_ownStrip->showPhoto(card);
}

bool zkFriendsFrame::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    // The cast is valid only because the type was checked first; && keeps it from running on other
    // events.
    const bool left = press && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (watched == ui->leFind && press) {
        // A left press starts the search only when none is running, so clicking again does not
        // clear the typed text.
        if (left && !m_searchMode)
            enterSearchMode();
        // Presses of any button end here and never reach the line edit, so enterSearchMode has to
        // set the focus itself.
        return true;
    }
    if (watched == ui->lbMenu && press) {
        if (left)
            popupMainMenu();
        return true;
    }
    return KWWidget::eventFilter(watched, event);
}

void zkFriendsFrame::on_leMood_editingFinished()
{
    m_ownStrip->storeMood();
}

void zkFriendsFrame::buildFriendTree()
{
    // Returns the group names, among which the office group decides whether its button is shown.
    const QStringList groups = m_tree->build();
    if (groups.contains(kw::codec("动物园")))
        ui->pbOA->setVisible(true);
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    xmpp->queryServiceStatus();
    // The answer arrives in slotGetToken, which tells the games session. With games already
    // listed, as after a reconnect, no token is asked for here; the token timer still asks.
    if (!hasGames())
        xmpp->getToken();
}

void zkFriendsFrame::slotTimer()
{
    // The answer comes back through slotQueryService.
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
    if (ZKFriendsSession::presenceLost(statusByUser, m_tree->selfKey(), ui->nickWidget->statusText()))
        ui->nickWidget->sendPresence();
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

// Page 0 holds the games, 1 the friends and 2 the recent contacts. The three styles are set
// together, so exactly one button looks chosen. The search page, 3, has no button and is set by
// enterSearchMode directly.
void zkFriendsFrame::showPage(int index)
{
    ui->stackedWidget->setCurrentIndex(index);
    ui->pbGame->setStyleSheet(ZKFriendsFrameLook::pageButton(QStringLiteral("game"), index == 0));
    ui->pbFriends->setStyleSheet(ZKFriendsFrameLook::pageButton(QStringLiteral("contact"), index == 1));
    ui->pbHistory->setStyleSheet(ZKFriendsFrameLook::pageButton(QStringLiteral("his"), index == 2));
}

void zkFriendsFrame::on_pbGame_clicked()
{
    showPage(0);
    // The list is asked for on the first visit and again on later ones as long as it is empty.
    if (!hasGames())
        loadGames(zkFriendsDatas::datasInstance()->getSelfCard().uid, m_session->token().toStdString());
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
    return m_gamesSession->hasGames();
}

bool zkFriendsFrame::isInFriendTree(QString user)
{
    return m_tree->isInFriendTree(user);
}

void zkFriendsFrame::initMainMenu()
{
    ZKMainMenu::fill(m_mainMenu);
    // The sub-menus' actions arrive here too.
    connect(m_mainMenu, &QMenu::triggered, this, &zkFriendsFrame::slotActionTriggered);
}

void zkFriendsFrame::setMessageBoxForTesting(std::function<void(bool, QString, QString)> box)
{
    // An empty function brings the real message boxes back.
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
    // The uid and the token are read at each call, so a page opened after a token change carries
    // the new one.
    const QString uid = QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().uid);
    return kw::tokenPageAddress(page, uid, m_session->token());
}

QString zkFriendsFrame::officePortalAddress() const
{
    return ZKMainMenu::officePortalAddress();
}

void zkFriendsFrame::endLogin()
{
    // Cuts everything connected to this window's own signals, closed() included, so the shutdown
    // sets off nothing outside. Signals coming in from other objects stay; those of the XMPP
    // connection are cut separately below.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    if (ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon())
        QObject::disconnect(tray, nullptr, nullptr, nullptr);
    if (zkFindFriendWidget *find = m_windows->findFriendIfOpen())
        QObject::disconnect(find, nullptr, nullptr, nullptr);
    QObject::disconnect(ZKXmppThread::xmppInstance(), nullptr, this, nullptr);
    // Runs closeEvent before it returns, while the window object itself is deleted only when
    // control is back in the event loop.
    close();
    // The account is free again before a new login window may take it.
    const QList<ZKAccountLock *> locks = findChildren<ZKAccountLock *>();
    // As children the locks would go with the window, but that deletion comes too late for a login
    // window opened right after this.
    qDeleteAll(locks);
}

void zkFriendsFrame::slotActionTriggered(QAction *action)
{
    // Empty for an action that the menu does not know, which is then ignored.
    const std::optional<ZKMainMenu::Action> chosen = ZKMainMenu::actionOf(action);
    if (!chosen)
        return;
    // Entries that only open a platform page are served here, so the switch below holds just those
    // that need code of their own.
    if (const QString *page = ZKMainMenu::platformPage(*chosen)) {
        kw::openUrl(platformPageAddress(*page));
        return;
    }
    switch (*chosen) {
    case ZKMainMenu::Quit:
        endLogin();
        QCoreApplication::quit();
        break;
    case ZKMainMenu::Logout: {
        // Must come before the new login window is made: it stops the session and gives up the
        // account lock. Clearing the instance next lets that window start on a fresh connection.
        endLogin();
        ZKXmppThread::clearInstance();
        ZKMessageManager::mmInstance()->removeAllChatFrame();
        ZKMessageManager::mmInstance()->setCanceled();
        auto *login = new ZKLoginFrame(nullptr, true);
        // The session can still be read, because the closed window and its children live until the
        // event loop deletes them.
        login->setUserAndPass(m_session->user(), m_session->password());
        QApplication::setActiveWindow(login);
        login->show();
        break;
    }
    case ZKMainMenu::MyInfo:
    case ZKMainMenu::SystemSettings:
        // Both entries share the refill and differ only in the page chosen afterwards.
        openSettingFrame();
        if (ZKSettingFrame *settings = m_windows->settingsIfMade()) {
            if (*chosen == ZKMainMenu::MyInfo)
                settings->on_pbMyInfo_clicked();
            else
                settings->on_pbSysSet_clicked();
        }
        break;
    case ZKMainMenu::About:
        (new ZKAboutDlg(nullptr))->show();
        break;
    case ZKMainMenu::ClearGameCache:
        ZKMainMenu::reportCacheClearing(ZKMainMenu::clearGameCache());
        break;
    default:
        break;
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
    // Keeps a friend from getting a second row when the same acceptance is reported twice.
    if (m_tree->isInFriendTree(user))
        return;
    ZKPeerDirectory *peers = ZKPeerDirectory::instance();
    // An accepted request may find the friend's data already there: the row
    // is added all the same, the data kept.
    bool store = false;
    // Looks the user up among the friends by roster key and among the strangers by plain name. The
    // call sets store when the resulting record still has to go into the directory.
    const UserData record = zkFriendsDatas::newFriendRecord(
        user, peers->getUserData(zkFriendsDatas::rosterKey(user)), peers->getStrangerUserData(user), &store);
    // Stored before the row is added, so the directory knows the friend by the time the tree shows
    // one.
    if (store)
        peers->insertOneUser(record);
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

void zkFriendsFrame::refreshHistory()
{
    m_recent->refresh();
}

bool zkFriendsFrame::findHistoryItem(UserData user, int *row)
{
    return m_recent->find(QString::fromStdString(user.name), row);
}

void zkFriendsFrame::slotRecMessage(ZKMessage msg)
{
    // Other message types change neither the tree nor the recent list.
    if (msg.type != ZKMessage::Sent && msg.type != ZKMessage::Received)
        return;
    m_tree->recMessage(msg);
    m_recent->recMessage(msg);
}

void zkFriendsFrame::slotStrangerCard(std::string user)
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    const zkVCard own = datas->getSelfCard();
    // The signal names users by roster key, so the own user name is put into that form before
    // comparing.
    if (QString::fromStdString(user) == zkFriendsDatas::rosterKey(QString::fromStdString(own.username))) {
        // The own card came again, as after a login where the server failed
        // to give it.
        m_ownStrip->showCardAgain(own);
        return;
    }
    m_recent->strangerCard(QString::fromStdString(user));
}

void zkFriendsFrame::closeEvent(QCloseEvent *event)
{
    // Sent while the message window still exists, since its close() is connected to this signal;
    // it is deleted further down.
    emit closed();
    m_session->stop();
    QString small, large;
    zkFriendsDatas::datasInstance()->localHpPath(
        QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().avatar), small, large);
    // Without an account there is no name to store the photo under, as when the window closes
    // before any login.
    if (!m_session->user().isEmpty())
        ZKLastPhotoFile::setPhoto(m_session->user(), large);
    ZKUIManager *manager = ZKUIManager::instance();
    manager->removeTrayIcon();
    // Chats and the connection are shut down before the owned windows close, and the game windows
    // go at the very end.
    ZKMessageManager::mmInstance()->clear(true);
    ZKXmppThread::xmppInstance()->stop();
    m_windows->closeAll();
    delete m_pushMsgWidget;
    // Reset so that the destructor does not delete it a second time.
    m_pushMsgWidget = nullptr;
    // Last: no game window outlives the friends window.
    manager->killAll();
    event->accept();
    KWWidget::closeEvent(event);
}

void zkFriendsFrame::loadGames(std::string uid, std::string token)
{
    m_gamesSession->load(QString::fromStdString(uid), QString::fromStdString(token));
}

void zkFriendsFrame::slotUpdateRecentUrl(QString src, QString dest)
{
    m_gamesSession->recentIconArrived(src, dest);
}

std::optional<ZKAlmanac> zkFriendsFrame::listedGame(const QString &name) const
{
    return m_gamesSession->listedGame(name);
}

namespace {

const char *const SearchRestingText = "  搜索:联系人,游戏";

} // namespace

void zkFriendsFrame::enterSearchMode()
{
    ui->leFind->clear();
    ZKFriendsFrameLook::searchField(ui, true);
    // Set after the clear() above, which emits textChanged at once; with the flag already true,
    // that would filter the tree of the previous search.
    m_searchMode = true;
    kw::setWidgetPalette(ui->widget_3, QColor(QStringLiteral("#ffffff")));
    ui->leFind->setFocus();
    ui->line_3->show();
    ui->widgetSwitch->hide();
    ui->stackedWidget->setCurrentIndex(3);
    // Built on each entry, so games and contacts that came since the last search are found.
    buildSearchTree();
}

void zkFriendsFrame::buildSearchTree()
{
    m_search->build(m_gamesSession->games());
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
    // A double click on a found contact arrives here too; outside a search nothing may change, or
    // the call would switch the page.
    if (!m_searchMode)
        return;
    // Reset before setText below, otherwise the resting text would be taken as something to search
    // for.
    m_searchMode = false;
    ui->leFind->setText(kw::codec(SearchRestingText));
    ZKFriendsFrameLook::searchField(ui, false);
    kw::setWidgetPalette(ui->widget_3, QColor(Qt::transparent));
    ui->line_3->hide();
    ui->widgetSwitch->show();
    ui->leFind->clearFocus();
    // Leaving a search leads to the friends page, whichever page was open before it.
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
