#include "zkfriendsframe.h"

#include <QCloseEvent>
#include <QMenu>
#include <QThread>

#include <gloox/tag.h>

#include "kwglobal.h"
#include "ui_zkfriendsframe.h"
#include "userdata.h"
#include "zkfriendsdatas.h"
#include "zkfriendtree.h"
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

#include "zkxmppthread.h"

namespace {

int g_selfInfoPauseMs = zkFriendsFrame::SelfInfoPauseMs;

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
    setAttribute(Qt::WA_DeleteOnClose);

    // Docking at the top screen edge; the tray icon slides it back in.
    m_titleFilter = new ZKTitleFilter(this, true);

    ZKUIManager *manager = ZKUIManager::instance();
    ZKTrayIcon *tray = manager->trayIcon();
    tray->init();
    tray->setFriendsFrame(this);
    m_mainMenu = new QMenu(this);
    tray->setContextMenu(m_mainMenu);
    tray->show();
    connect(manager, &ZKUIManager::signalRecMessage, tray, &ZKTrayIcon::slotRecMessage, Qt::UniqueConnection);
    connect(manager, &ZKUIManager::signalRecMessage, this, &zkFriendsFrame::slotRecMessage, Qt::UniqueConnection);
    manager->setFriendsFrame(this);

    m_tree = new ZKFriendTree(ui->twFriends, this);
    connect(m_tree, &ZKFriendTree::signalDeleteFriend, this, &zkFriendsFrame::slotDelFriendItem);
    connect(m_tree, &ZKFriendTree::signalMoveFriend, this, &zkFriendsFrame::slotGroupChanged);
    ui->twFriends->setSortingEnabled(false);
    // Shown by a tree build that finds the office group.
    ui->pbOA->hide();

    connect(ui->leMood, &QLineEdit::returnPressed, this, &zkFriendsFrame::on_leMood_editingFinished);
    connect(ui->leMood, &QLineEdit::textEdited, this, [this] { m_moodEdited = true; });
    ui->leMood->installEventFilter(this);
    // A card that arrives after the tree was built refreshes its rows.
    connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this,
            &zkFriendsFrame::updateHeadImg);

    m_pushMsgWidget = new ZKPushMsgWidget(nullptr);
    connect(this, &zkFriendsFrame::closed, m_pushMsgWidget, &QWidget::close);

    // Top-level of its own; closing it only hides it until this window goes.
    m_settingFrame = new ZKSettingFrame(nullptr);
    connect(this, &zkFriendsFrame::closed, m_settingFrame, &QWidget::close);
    // A saved own card shows in the nick, mood and photo at once.
    connect(m_settingFrame, &ZKSettingFrame::signalCardChanged, this, &zkFriendsFrame::updateCard);

    m_findFriendWidget = new zkFindFriendWidget(nullptr);
    connect(this, &zkFriendsFrame::closed, m_findFriendWidget.data(), &QWidget::close);
}

zkFriendsFrame::~zkFriendsFrame()
{
    delete m_findFriendWidget.data();
    delete m_settingFrame;
    delete m_pushMsgWidget;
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
    showSelfInfo();
    buildFriendTree();
    on_pbHistory_clicked();
    on_pbFriends_clicked();
    ZKMessageManager::mmInstance()->setLogined();
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    connect(xmpp, &ZKXmppThread::signalRosterStatus, this, &zkFriendsFrame::slotUserStatus, Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalQueryService, this, &zkFriendsFrame::slotQueryService, Qt::UniqueConnection);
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
    m_tree->refreshUser(QString::fromStdString(user));
}

void zkFriendsFrame::setScreenshotShortcutEnabled(bool on)
{
    m_screenshotShortcutEnabled = on;
}

void zkFriendsFrame::moveExpandOrCollapse()
{
    m_titleFilter->moveExpandOrCollapse();
}

void zkFriendsFrame::showSelfInfo()
{
    QThread::msleep(ulong(g_selfInfoPauseMs));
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
    ui->lbPhoto->setPixmap(QPixmap(large));
}

void zkFriendsFrame::showMood(const zkVCard &card)
{
    m_moodEdited = false;
    ui->leMood->setText(kw::getSomeChar(oneLine(card.signature), MoodWidth));
    ui->leMood->setCursorPosition(0);
}

bool zkFriendsFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The line shows the signature shortened; it is edited whole.
    if (watched == ui->leMood && event->type() == QEvent::FocusIn && !m_moodEdited) {
        ui->leMood->setText(oneLine(zkFriendsDatas::datasInstance()->getSelfCard().signature));
        ui->leMood->end(false);
    }
    return KWWidget::eventFilter(watched, event);
}

void zkFriendsFrame::on_leMood_editingFinished()
{
    // Stored once per edit, and only when the user typed: leaving the line,
    // or Return and the focus loss after it, store nothing more.
    const bool edited = m_moodEdited;
    m_moodEdited = false;
    const QString text = ui->leMood->text();
    ui->leMood->clearFocus();
    ui->leMood->setCursorPosition(0);

    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    zkVCard card = datas->getSelfCard();
    if (!edited || text == oneLine(card.signature)) {
        showMood(card);
        return;
    }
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
}

void zkFriendsFrame::on_pbFriends_clicked()
{
    showPage(1);
}

void zkFriendsFrame::on_pbHistory_clicked()
{
    showPage(2);
}

void zkFriendsFrame::popupMainMenu()
{
    // Its bottom edge 5 pixels above the top of the menu button.
    const int height = m_mainMenu->sizeHint().height();
    m_mainMenu->popup(ui->lbMenu->mapToGlobal(QPoint(0, -height - MainMenuGap)));
}

bool zkFriendsFrame::hasGames()
{
    return ui->lwGame->count() > 0;
}

bool zkFriendsFrame::isInFriendTree(QString user)
{
    return m_tree->isInFriendTree(user);
}

void zkFriendsFrame::on_pbMsgs_clicked()
{
    m_pushMsgWidget->setCurrentTab(1);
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

void zkFriendsFrame::slotRecMessage(ZKMessage msg)
{
    m_tree->recMessage(msg);
}

void zkFriendsFrame::closeEvent(QCloseEvent *event)
{
    emit closed();
    ZKMessageManager::mmInstance()->clear(true);
    ZKUIManager *manager = ZKUIManager::instance();
    manager->removeTrayIcon();
    // Last: no game window outlives the friends window.
    manager->killAll();
    KWWidget::closeEvent(event);
}
