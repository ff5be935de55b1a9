#include "zkfrienditemwidget.h"

#include <list>

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "ui_zkfrienditemwidget.h"
#include "zkchatframe.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkheaditem.h"
#include "zkmessagemanager.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

namespace {
const int BlinkCountWrap = 10000;

QString blacklist() { return kw::codec("黑名单"); }
QString defaultGroup() { return kw::codec("我的好友"); }

// A change of the roster made while disconnected would be shown as done and
// undone by the next rebuild: it is refused and the user told, as adding is.
bool refusedOffline(const char *what)
{
    if (ZKXmppThread::xmppInstance()->isOnline())
        return false;
    zkFriendsFrame::showMessage(true, kw::codec("提示"),
                                kw::codec("未连接到服务器,") + kw::codec(what) + kw::codec("没有完成,请稍后再试."));
    return true;
}
} // namespace

zkFriendItemWidget::zkFriendItemWidget(int mode, QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::zkFriendItemWidget)
    , m_mode(mode)
{
    ui->setupUi(this);
    // The looks the row was drawn with (borderless, transparent labels,
    // dark name, grey mood) through palettes: a list makes thousands of
    // entries, and a style sheet of its own costs each one a style object.
    kw::setTextColor(QColor(0x33, 0x33, 0x33), ui->lbName);
    kw::setTextColor(QColor(0xa9, 0xa9, 0xa9), ui->leMood);
    // Nicks and signatures are written by other users: shown literally,
    // never interpreted as markup.
    ui->lbName->setTextFormat(Qt::PlainText);
    ui->leMood->setTextFormat(Qt::PlainText);

    ui->lbName->installEventFilter(this);
    ui->lbPhoto->installEventFilter(this);
    ui->leMood->installEventFilter(this);

    m_timer = new QTimer(this);
    m_timer->setInterval(BlinkIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &zkFriendItemWidget::slotTimer);
    if (m_mode != -1) {
        connect(ZKXmppThread::xmppInstance(), &ZKXmppThread::signalRosterStatus, this,
                &zkFriendItemWidget::slotUserStatus);
        connect(ZKUIManager::instance(), &ZKUIManager::signalRecMessage, this, &zkFriendItemWidget::slotRecMessage);
    }
}

zkFriendItemWidget::~zkFriendItemWidget()
{
    delete ui;
}

void zkFriendItemWidget::setUserData(UserData user)
{
    m_user = user;
    const QString nick = QString::fromStdString(user.card.nick_name);
    ui->lbName->setText(nick.isEmpty() ? kw::replaceStr(QString::fromStdString(user.name), RevertAt) : nick);
    ui->leMood->setText(QString::fromStdString(user.card.signature).remove(QLatin1Char('\n')).left(MoodLength));
    QString small, large;
    zkFriendsDatas::datasInstance()->localHpPath(QString::fromStdString(user.card.avatar), small, large);
    ui->lbPhoto->setData(small, QString::fromStdString(user.status));
}

void zkFriendItemWidget::setOffline()
{
    m_user.status = "Unavailable";
    ui->lbPhoto->setStatus(QStringLiteral("Unavailable"));
}

void zkFriendItemWidget::startBlink()
{
    m_timer->start(); // keeps the counter: a repeated start keeps the pace
}

zkHeadItem *zkFriendItemWidget::headItem() const
{
    return ui->lbPhoto;
}

QString zkFriendItemWidget::nameText() const
{
    return ui->lbName->text();
}

QString zkFriendItemWidget::moodText() const
{
    return ui->leMood->text();
}

bool zkFriendItemWidget::isBlinking() const
{
    return m_timer->isActive();
}

void zkFriendItemWidget::setBlinkIntervalForTesting(int ms)
{
    m_timer->setInterval(ms);
}

void zkFriendItemWidget::slotUserStatus(std::string user, std::string status)
{
    if (user != m_user.name)
        return;
    m_user.status = status;
    ui->lbPhoto->setStatus(QString::fromStdString(status));
}

void zkFriendItemWidget::slotRecMessage(ZKMessage msg)
{
    if (msg.type != ZKMessage::Sent && msg.type != ZKMessage::Received)
        return;
    if (msg.msgfrom != m_user.name)
        return;
    startBlink();
}

void zkFriendItemWidget::slotTimer()
{
    if (m_blinkCount > BlinkCountWrap)
        m_blinkCount = 0;
    ui->lbPhoto->setPhotoVisible(true);
    if (!ZKUIManager::instance()->unreadList().contains(QString::fromStdString(m_user.name))) {
        m_timer->stop();
        return;
    }
    ui->lbPhoto->setPhotoVisible(m_blinkCount % 2 != 0);
    ++m_blinkCount;
}

bool zkFriendItemWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lbName || watched == ui->lbPhoto || watched == ui->leMood) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            mouseDoubleClickEvent(static_cast<QMouseEvent *>(event));
            return true;
        }
        return false;
    }
    return KWWidget::eventFilter(watched, event);
}

void zkFriendItemWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_timer->stop();
    ui->lbPhoto->setPhotoVisible(true);
    const QString name = QString::fromStdString(m_user.name);
    ZKUIManager::instance()->removeUnread(name, 0);

    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    auto *chat = qobject_cast<ZKChatFrame *>(mm->getChatFrame(name));
    if (!chat) {
        chat = new ZKChatFrame(nullptr);
        mm->insertChatFrame(name, chat);
        chat->setUserData(m_user);
    }
    if (m_mode != -1)
        emit signalSwitchToFriendsFrame();
    if (chat->maxOrNormal() == QLatin1String("max"))
        chat->showMaximized();
    else
        chat->showNormal();
    chat->activateWindow();
}

void zkFriendItemWidget::contextMenuEvent(QContextMenuEvent *)
{
    if (m_mode != -1 || m_user.groups.contains(kw::LORVA_NORMAL_SERVICE))
        return;
    // The menu is not ours and the chosen action runs only after it has
    // closed: a row removed meanwhile (its entry freed) ends here untouched.
    QPointer<zkFriendItemWidget> self(this);
    QMenu menu;
    const bool blacklisted = m_user.groups.contains(blacklist());
    QAction *move = menu.addAction(blacklisted ? kw::codec("移出黑名单") : kw::codec("移至黑名单"));
    QAction *remove = menu.addAction(kw::codec("删除"));
    QAction *chosen = menu.exec(QCursor::pos());
    if (!self || !chosen)
        return;
    if (chosen == remove)
        slotDeleteFriend();
    else if (chosen == move && blacklisted)
        slotMoveOutBlack();
    else if (chosen == move)
        slotMoveToBlack();
}

void zkFriendItemWidget::slotDeleteFriend()
{
    if (refusedOffline("删除好友"))
        return;
    const UserData user = m_user;
    ZKXmppThread::xmppInstance()->removesubscribe(user.name);
    zkFriendsDatas::datasInstance()->removeUser(QString::fromStdString(user.name));
    // Last: the receiver may remove this entry's row.
    emit signalDeleteSelf(user);
}

void zkFriendItemWidget::slotMoveToBlack()
{
    moveTo(blacklist(), 0);
}

void zkFriendItemWidget::slotMoveOutBlack()
{
    moveTo(defaultGroup(), 1);
}

void zkFriendItemWidget::moveTo(const QString &group, int type)
{
    if (refusedOffline(type == 0 ? "移至黑名单" : "移出黑名单"))
        return;
    ZKXmppThread::xmppInstance()->addGroups(m_user.name, std::list<std::string>{group.toStdString()});
    // Every group of the friend is replaced by the one group, as on the server.
    m_user.groups.clear();
    zkFriendsDatas::datasInstance()->changeGroup(group, QString(), m_user);
    const UserData user = m_user;
    // Last: the receiver may remove this entry's row.
    emit signalGroupChanged(user, type);
}
