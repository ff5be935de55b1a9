#include "zkfriendsframe.h"

#include <QCloseEvent>
#include <QMenu>

#include "kwglobal.h"
#include "userdata.h"
#include "zkfindfriendwidget.h"
#include "zkmessagemanager.h"
#include "zkpeerdirectory.h"
#include "zkpushmsgwidget.h"
#include "zksettingframe.h"
#include "zktitlefilter.h"
#include "zktrayicon.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"
#include "zkvoicefile.h"

zkFriendsFrame::zkFriendsFrame(QWidget *parent)
    : KWWidget(parent)
{
    setObjectName(QStringLiteral("zkFriendsFrame"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);

    // Docking at the top screen edge; the tray icon slides it back in.
    m_titleFilter = new ZKTitleFilter(this, true);

    ZKUIManager *ui = ZKUIManager::instance();
    ZKTrayIcon *tray = ui->trayIcon();
    tray->init();
    tray->setFriendsFrame(this);
    m_trayMenu = new QMenu(this);
    tray->setContextMenu(m_trayMenu);
    tray->show();
    connect(ui, &ZKUIManager::signalRecMessage, tray, &ZKTrayIcon::slotRecMessage, Qt::UniqueConnection);
    connect(ui, &ZKUIManager::signalRecMessage, this, &zkFriendsFrame::slotRecMessage, Qt::UniqueConnection);
    ui->setFriendsFrame(this);

    m_pushMsgWidget = new ZKPushMsgWidget(nullptr);
    connect(this, &zkFriendsFrame::closed, m_pushMsgWidget, &QWidget::close);

    // Top-level of its own; closing it only hides it until this window goes.
    m_settingFrame = new ZKSettingFrame(nullptr);
    connect(this, &zkFriendsFrame::closed, m_settingFrame, &QWidget::close);

    m_findFriendWidget = new zkFindFriendWidget(nullptr);
    connect(this, &zkFriendsFrame::closed, m_findFriendWidget.data(), &QWidget::close);
}

zkFriendsFrame::~zkFriendsFrame()
{
    delete m_findFriendWidget.data();
    delete m_settingFrame;
    delete m_pushMsgWidget;
}

void zkFriendsFrame::setSelfStatus(QString statusIcon)
{
    m_selfStatus = statusIcon;
    if (ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon())
        tray->setStatus(statusIcon);
}

void zkFriendsFrame::initAfterLogin(QString user, QString password)
{
    m_user = user;
    m_password = password;
    // The title a second login of the same account looks for.
    setWindowTitle(user + QStringLiteral("lorvanet"));
    ZKMessageManager::mmInstance()->setLogined();
    if (m_findFriendWidget)
        connect(ZKXmppThread::xmppInstance(), &ZKXmppThread::signalUsernameByNick, m_findFriendWidget.data(),
                &zkFindFriendWidget::slotFindUsername, Qt::UniqueConnection);
}

zkFindFriendWidget *zkFriendsFrame::findFriendWidget() const
{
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
    m_settingFrame->setVoice(voice.msgVoice(), voice.sysVoice());
    m_settingFrame->loadSettings();
    m_settingFrame->show();
    m_settingFrame->raise();
    m_settingFrame->activateWindow();
}

void zkFriendsFrame::downloadHeadPhotos()
{
}

void zkFriendsFrame::updateHeadImg(std::string user)
{
    Q_UNUSED(user);
}

void zkFriendsFrame::setScreenshotShortcutEnabled(bool on)
{
    m_screenshotShortcutEnabled = on;
}

void zkFriendsFrame::moveExpandOrCollapse()
{
    m_titleFilter->moveExpandOrCollapse();
}

void zkFriendsFrame::on_pbMsgs_clicked()
{
    m_pushMsgWidget->setCurrentTab(1);
}

void zkFriendsFrame::slotAddFriendItem(QString user)
{
    ZKPeerDirectory *peers = ZKPeerDirectory::instance();
    if (!peers->getUserData(user).name.empty())
        return;
    UserData record = peers->getStrangerUserData(user);
    if (record.name.empty()) {
        record = UserData();
        record.name = user.toStdString();
        record.card.username = kw::replaceStr(user, RevertAt).toStdString();
        record.groups.append(kw::codec("我的好友"));
    }
    record.status = std::string();
    peers->insertOneUser(record);
}

void zkFriendsFrame::slotRecMessage(ZKMessage msg)
{
    Q_UNUSED(msg);
}

void zkFriendsFrame::closeEvent(QCloseEvent *event)
{
    emit closed();
    ZKMessageManager::mmInstance()->clear(true);
    ZKUIManager *ui = ZKUIManager::instance();
    ui->removeTrayIcon();
    // Last: no game window outlives the friends window.
    ui->killAll();
    KWWidget::closeEvent(event);
}
