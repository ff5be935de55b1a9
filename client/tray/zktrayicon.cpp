#include "zktrayicon.h"

#include <list>

#include <QCursor>
#include <QTimer>

#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "zkheadphoto.h"
#include "kwpresence.h"
#include "userdata.h"
#include "zkchatframe.h"
#include "zkfriendsframe.h"
#include "zkmessagemanager.h"
#include "zkmsgboxwidget.h"
#include "zkpeerdirectory.h"
#include "zkpushmsgwidget.h"
#include "zkuimanager.h"

namespace {

const QString RequestPicture = QStringLiteral(":/img/msgbox/addInfo.png");

} // namespace

ZKTrayIcon::ZKTrayIcon(QObject *parent)
    : QSystemTrayIcon(parent)
{
}

ZKTrayIcon::~ZKTrayIcon()
{
    delete m_msgbox;
}

void ZKTrayIcon::init()
{
    setToolTip(defaultToolTip());

    m_blinkTimer = new QTimer(this);
    connect(m_blinkTimer, &QTimer::timeout, this, &ZKTrayIcon::slotTimeout);
    m_blinkCount = 0;

    connect(this, &QSystemTrayIcon::activated, this, &ZKTrayIcon::slotActivateReason);

    showPicture(QStringLiteral(":/img/zkicon/icon-online.ico"));

    m_cursorTimer = new QTimer(this);
    connect(m_cursorTimer, &QTimer::timeout, this, &ZKTrayIcon::slotCursorPosTimeout);
    m_cursorTimer->start(CursorPollInterval);

    m_msgbox = new ZKMsgboxWidget(nullptr);
    m_msgbox->setUnreadStore(&m_unread);
}

void ZKTrayIcon::setFriendsFrame(zkFriendsFrame *frame)
{
    m_friendsFrame = frame;
}

bool ZKTrayIcon::isBlinking() const
{
    return m_blinkTimer && m_blinkTimer->isActive();
}

QString ZKTrayIcon::defaultToolTip() const
{
    // The tool tip guesses rich text; the name comes from the server's card.
    return kw::plainForRichSurface(kw::codec("Lorvanet游戏中心:")
                                   + QString::fromStdString(ZKPeerDirectory::instance()->getSelfCard().username));
}

void ZKTrayIcon::showPicture(const QString &path)
{
    // A burst from one sender shows the same picture for every message: the
    // tray host is told only of a change.
    if (path == m_shownPicture && !path.isEmpty() && !icon().isNull())
        return;
    m_shownPicture = path;
    setIcon(pictureIcon(path));
}

QIcon ZKTrayIcon::pictureIcon(const QString &path)
{
    if (path.isEmpty())
        return QIcon();
    // The presence icons and the request picture are ours, in the resource
    // file, and may be of any format Qt reads (the presence icons are .ico);
    // only a head photo file came from outside.
    if (path.startsWith(QLatin1String(":/")))
        return QIcon(path);
    return QIcon(ZKHeadPhoto::load(path));
}

void ZKTrayIcon::setStatus(QString status)
{
    m_status = status;
    QString chosen;
    // A status text, else a picture name: the last word found wins.
    for (const kw::PresenceState &state : kw::presenceStates()) {
        if (status == state.text)
            chosen = state.trayPicture();
    }
    if (chosen.isEmpty()) {
        for (const kw::PresenceState &state : kw::presenceStates()) {
            if (status.contains(state.word))
                chosen = state.trayPicture();
        }
    }
    if (!chosen.isEmpty())
        showPicture(chosen);
    m_iconPath = m_shownPicture;
    m_icon = icon();
}

void ZKTrayIcon::showSenderPicture(const ZKMessage &msg)
{
    ZKPeerDirectory *peers = ZKPeerDirectory::instance();
    const UserData user = peers->getUserData(QString::fromStdString(msg.msgfrom));
    if (user.name.empty()) {
        // Not in the roster: blink with the presence icon.
        setStatus(m_status);
        return;
    }
    QString small;
    QString large;
    peers->localHpPath(QString::fromStdString(user.card.avatar), small, large);
    showPicture(small);
    m_iconPath = small;
    m_icon = icon();
}

void ZKTrayIcon::slotRecMessage(ZKMessage msg)
{
    if (QString::fromStdString(msg.msgfrom) == kw::BroadcastUser)
        return;
    m_unread.add(msg);
    if (m_msgbox)
        m_msgbox->refresh();

    if (msg.type >= ZKMessage::FriendRequest) {
        showPicture(RequestPicture);
        m_iconPath = RequestPicture;
        m_icon = icon();
        if (msg.type == ZKMessage::AddFriendInfo && !msg.isread) {
            ZKPeerDirectory *peers = ZKPeerDirectory::instance();
            peers->fetchCard(msg.msgfrom);
            if (msg.msgformat == "yes") {
                // Only an answer to a request this account made may change
                // its roster; anyone can send a "yes".
                if (peers->hasOwnRequestTo(msg.msgfrom)) {
                    peers->addGroups(msg.msgfrom, std::list<std::string>{ kw::codec("我的好友").toStdString() });
                    peers->subscribeAck(msg.msgfrom, true);
                    if (m_friendsFrame)
                        m_friendsFrame->slotAddFriendItem(QString::fromStdString(msg.msgfrom));
                }
            } else {
                peers->subscribeAck(msg.msgfrom, false);
            }
            ZKMessageManager::mmInstance()->setRequestOrResultMsgStatus(msg, QString());
        }
    } else {
        showSenderPicture(msg);
    }

    if (m_blinkTimer && !m_blinkTimer->isActive())
        m_blinkTimer->start(BlinkInterval);
}

void ZKTrayIcon::updateIcon()
{
    ZKMessage newest;
    if (!m_unread.latest(newest)) {
        setStatus(m_status);
        return;
    }
    if (newest.type >= ZKMessage::FriendRequest) {
        showPicture(RequestPicture);
        m_iconPath = RequestPicture;
        m_icon = icon();
        return;
    }
    showSenderPicture(newest);
}

void ZKTrayIcon::slotTimeout()
{
    if (!m_blinkTimer)
        return;
    if (m_blinkCount > BlinkCountLimit)
        m_blinkCount = 0;
    if (m_unread.isEmpty()) {
        m_blinkTimer->stop();
        setStatus(m_status);
        return;
    }
    bool anyUnread = false;
    const QStringList keys = ZKUIManager::instance()->unreadList();
    for (const QString &key : keys) {
        if (m_unread.contains(key.toStdString())) {
            anyUnread = true;
            break;
        }
    }
    if (!anyUnread) {
        m_blinkTimer->stop();
        return;
    }
    if (m_blinkCount % 2 == 0) {
        m_shownPicture.clear();
        setIcon(QIcon());
    } else {
        m_shownPicture = m_iconPath;
        setIcon(m_icon);
    }
    ++m_blinkCount;
}

QRect ZKTrayIcon::iconRect() const
{
    return m_hasTestRect ? m_testRect : geometry();
}

void ZKTrayIcon::setIconRectForTesting(QRect rect)
{
    m_hasTestRect = true;
    m_testRect = rect;
}

void ZKTrayIcon::setCursorSourceForTesting(std::function<QPoint()> source)
{
    m_cursorSource = std::move(source);
}

void ZKTrayIcon::slotCursorPosTimeout()
{
    if (!m_msgbox)
        return;
    const QPoint p = m_cursorSource ? m_cursorSource() : QCursor::pos();
    const QRect r = iconRect();
    if (m_unread.isEmpty()) {
        setToolTip(defaultToolTip());
        m_msgbox->hide();
    } else if (r.isValid() && r.contains(p)) {
        setToolTip(QString());
        m_msgbox->moveNearTray();
        m_msgbox->show();
        m_msgbox->activateWindow();
    } else if (m_msgbox->isVisible() && m_msgbox->rect().contains(m_msgbox->mapFromGlobal(p))) {
        // The pointer moved from the icon into the box: keep it open.
    } else {
        setToolTip(defaultToolTip());
        m_msgbox->hide();
    }
}

void ZKTrayIcon::slotActivateReason(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        trayiconDoubleClicked();
        break;
    case QSystemTrayIcon::Trigger:
        if (m_unread.isEmpty() && m_friendsFrame) {
            m_friendsFrame->moveExpandOrCollapse();
            m_friendsFrame->show();
            m_friendsFrame->activateWindow();
        }
        break;
    default:
        break;
    }
}

void ZKTrayIcon::trayiconDoubleClicked()
{
    QList<ZKMessage> messages;
    if (!m_unread.messagesAt(messages, -1) || messages.isEmpty()) {
        setStatus(m_status);
        return;
    }
    ZKMessageManager::mmInstance()->setReadStatusInSqlite(messages, true);
    updateIcon();
    if (m_msgbox)
        m_msgbox->refresh();

    const ZKMessage &first = messages.first();
    const QString key = UnreadStore::keyOf(first);
    ZKUIManager *ui = ZKUIManager::instance();
    ui->removeUnread(key, -1);
    setVisible(true);

    if (first.type >= ZKMessage::FriendRequest) {
        if (ZKPushMsgWidget *centre = ui->pushMsgWidget())
            centre->setCurrentTab(2);
        return;
    }
    ZKMsgboxWidget::openChat(key, first, true);
}

void ZKTrayIcon::markRead(std::string key)
{
    const QList<ZKMessage> messages = m_unread.take(key);
    ZKMessageManager::mmInstance()->setReadStatusInSqlite(messages, true);
    if (m_msgbox)
        m_msgbox->refresh();
    updateIcon();
}
