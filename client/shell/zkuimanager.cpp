#include "zkuimanager.h"

#include <QApplication>
#include <QProcess>

#include "kwgameregistry.h"
#include "kwglobal.h"
#include "lvuilog.h"
#include "zkchatframe.h"
#include "zkgamewindowmessages.h"
#include "zkfriendsframe.h"
#include "zkmessagemanager.h"
#include "zkpeerdirectory.h"
#include "zkstorenotice.h"
#include "zktrayicon.h"

ZKUIManager *ZKUIManager::m_instance = nullptr;

namespace {
// The key under which friend requests and add-friend answers are unread.
const QString AddInfoKey = QStringLiteral("addinfo");
std::function<void(QWidget *)> g_alertForTesting;
}

ZKUIManager *ZKUIManager::instance()
{
    if (!m_instance)
        m_instance = new ZKUIManager();
    return m_instance;
}

ZKUIManager::ZKUIManager()
    : QObject(nullptr)
{
    // Messages released after login arrive from the XMPP thread: the automatic
    // connection queues them to this (GUI) thread.
    connect(ZKMessageManager::mmInstance(), &ZKMessageManager::signalMessage,
            this, &ZKUIManager::slotForwardMessage);
    // The store failed during the session: told once, whichever window is up.
    connect(ZKMessageManager::mmInstance(), &ZKMessageManager::signalStoreNotice, this,
            [](int trouble, const QString &path) { showStoreNotice(trouble, path); });
}

ZKUIManager::~ZKUIManager() = default;

ZKTrayIcon *ZKUIManager::trayIcon()
{
    if (!m_trayIcon)
        m_trayIcon = new ZKTrayIcon(this);
    return m_trayIcon;
}

void ZKUIManager::removeTrayIcon()
{
    m_unreadList.clear();
    if (!m_trayIcon)
        return;
    m_trayIcon->hide();
    delete m_trayIcon;
    m_trayIcon = nullptr;
}

void ZKUIManager::setFriendsFrame(zkFriendsFrame *frame)
{
    m_friendsFrame = frame;
}

zkFriendsFrame *ZKUIManager::friendsFrame()
{
    return m_friendsFrame.data();
}

void ZKUIManager::addProcess(QProcess *process)
{
    m_processList.append(process);
}

QList<QProcess *> ZKUIManager::processes()
{
    return m_processList;
}

void ZKUIManager::killAll()
{
    // The list is left alone: each killed process reports finished() and
    // leaves through slotRemoveProcess.
    for (QProcess *process : std::as_const(m_processList)) {
        const qint64 pid = process->processId();
        if (pid <= 0)
            continue;
        kw::removeAlmanac(pid);
        process->kill();
    }
}

void ZKUIManager::sendToken()
{
    ZKGameWindowMessages::sendToken(gameWindowPids(), ZKPeerDirectory::instance()->getToken());
}

QList<qint64> ZKUIManager::gameWindowPids() const
{
    QList<qint64> pids;
    for (QProcess *process : m_processList) {
        // A process that never started has no id.
        if (const qint64 pid = process->processId(); pid > 0)
            pids.append(pid);
    }
    return pids;
}

void ZKUIManager::removeUnread(QString key, int mode)
{
    m_unreadList.removeAll(key);
    if (mode != -1 && m_trayIcon)
        m_trayIcon->markRead(key.toStdString());
}

QStringList ZKUIManager::unreadList()
{
    return m_unreadList;
}

void ZKUIManager::downloadHeadPhotos()
{
    if (m_friendsFrame)
        m_friendsFrame->downloadHeadPhotos();
}

void ZKUIManager::updateHeadImg(std::string user)
{
    if (m_friendsFrame)
        m_friendsFrame->updateHeadImg(user);
}

void ZKUIManager::setScreenshotShortcutEnabled(bool on)
{
    m_screenshotShortcutEnabled = on;
    if (m_friendsFrame)
        m_friendsFrame->setScreenshotShortcutEnabled(on);
}

ZKPushMsgWidget *ZKUIManager::pushMsgWidget()
{
    return m_friendsFrame ? m_friendsFrame->pushMsgWidget() : nullptr;
}

ZKChatFrame *ZKUIManager::chatFrame(const QString &user)
{
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    if (ZKChatFrame *frame = qobject_cast<ZKChatFrame *>(mm->getChatFrame(user)))
        return frame;
    ZKChatFrame *frame = new ZKChatFrame(nullptr);
    mm->insertChatFrame(user, frame);
    return frame;
}

void ZKUIManager::setAlertForTesting(std::function<void(QWidget *)> alert)
{
    g_alertForTesting = std::move(alert);
}

void ZKUIManager::alert(QWidget *window)
{
    if (g_alertForTesting) {
        g_alertForTesting(window);
        return;
    }
    // 0: until the window is activated, as the taskbar flash did.
    QApplication::alert(window, 0);
}

void ZKUIManager::slotRemoveProcess()
{
    QProcess *process = qobject_cast<QProcess *>(sender());
    if (!process)
        return;
    qWarning("exitcode = %d", process->exitCode());
    m_processList.removeAll(process);
    // Nothing else holds the finished process object.
    process->deleteLater();
}

void ZKUIManager::slotForwardMessage(ZKMessage msg)
{
    const QString key = QString::fromStdString(msg.msgfrom);
    // Shown or counted unread from here on (and stored already).
    qCInfo(lvUi).noquote() << "message:" << msg.id << "from" << key;
    if (msg.type >= ZKMessage::FriendRequest) {
        m_unreadList.append(AddInfoKey);
        emit signalRecMessage(msg);
        return;
    }

    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    if (ZKChatFrame *frame = qobject_cast<ZKChatFrame *>(mm->getChatFrame(key))) {
        frame->appendMessage(msg);
        if (!frame->isVisible()) {
            m_unreadList.append(key);
            emit signalRecMessage(msg);
        } else if (!frame->isActiveWindow() || frame->isMinimized()) {
            alert(frame);
        }
        return;
    }

    ZKChatFrame *frame = chatFrame(key);
    frame->appendMessage(msg);
    frame->setUserData(ZKPeerDirectory::instance()->getUserData(key));
    m_unreadList.append(key);
    emit signalRecMessage(msg);
}
