#include "zkmsgboxwidget.h"

#include <QGuiApplication>
#include <QLayout>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "ui_zkmsgboxwidget.h"
#include "unreadstore.h"
#include "zkchatframe.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zkmsgboxfriendwidget.h"
#include "zkpeerdirectory.h"
#include "zkpushmsgwidget.h"
#include "zktrayicon.h"
#include "zkuimanager.h"

namespace {

void showRequestsInCentre()
{
    if (ZKPushMsgWidget *centre = ZKUIManager::instance()->pushMsgWidget())
        centre->setCurrentTab(2);
}

} // namespace

ZKMsgboxWidget::ZKMsgboxWidget(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::ZKMsgboxWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    kw::keepOffTaskbar(this);
    ui->lwMsg->setStyleSheet(QStringLiteral(
        "QListWidget{border-style:none;background-color:transparent; show-decoration-selected:0}"
        "QListWidget::item:hover{background-color:#c2dfef;border-style:none;show-decoration-selected:0;}"));
    ui->tbIgnoreAll->setStyleSheet(QStringLiteral(
        "QToolButton{border:none;border-image:url(:/img/msgbox/ignoreall-default.png);}"
        "QToolButton:hover{border:none;border-image:url(:/img/msgbox/ignoreall-hover.png);}"
        "QToolButton:checked{border:none;border-image:url(:/img/msgbox/ignoreall-click.png);}"));
    ui->lbIgnoreAll->installEventFilter(this);
    ui->lbViewAll->installEventFilter(this);
    setMaximumSize(width(), 224);
}

ZKMsgboxWidget::~ZKMsgboxWidget()
{
    delete ui;
}

void ZKMsgboxWidget::setUnreadStore(UnreadStore *store)
{
    m_unread = store;
}

UserData ZKMsgboxWidget::senderRecord(const ZKMessage &msg)
{
    const QString sender = QString::fromStdString(msg.msgfrom);
    UserData user = ZKPeerDirectory::instance()->getUserData(sender);
    if (!user.name.empty())
        return user;
    // A stranger whose card came keeps it (signature, photo).
    user = zkFriendsDatas::strangerRecord(msg.msgfrom, ZKPeerDirectory::instance()->getStrangerUserData(sender));
    if (!msg.nick.empty() || user.card.nick_name.empty())
        user.card.nick_name = msg.nick;
    return user;
}

ZKChatFrame *ZKMsgboxWidget::openChat(const QString &key, const ZKMessage &msg, bool activate)
{
    ZKChatFrame *frame = ZKUIManager::instance()->chatFrame(key);
    frame->setUserData(senderRecord(msg));
    frame->show();
    if (activate)
        frame->activateWindow();
    return frame;
}

void ZKMsgboxWidget::refresh()
{
    if (!m_unread)
        return;
    const int rows = qMin<int>(MaxRows, m_unread->senders.size());
    resize(width(), RowHeight * rows + TitleHeight + BottomHeight);
    // The list's width is that of the laid-out box: the first refresh lays
    // the box out, later ones leave its layout alone (its width never changes).
    if (!m_laidOut) {
        layout()->activate();
        m_laidOut = true;
    }

    ui->lbIgnoreAll->setEnabled(!(m_unread->senders.size() == 1
                                  && m_unread->senders.first() == QLatin1String("addinfo")));

    // The box shows the first keys of the store, the last of them on top.
    // Rows that still show the same key are only updated where they changed,
    // so a message costs the rows it changes, not the whole box.
    int total = 0;
    int shown = 0;
    for (int i = rows - 1; i >= 0; --i) {
        const ZKMessage *newest = m_unread->newestAt(i);
        const int count = m_unread->countAt(i);
        if (!newest || count == 0)
            continue;
        showRow(shown++, i, *newest, count);
        total += count;
    }
    while (ui->lwMsg->count() > shown)
        delete ui->lwMsg->takeItem(ui->lwMsg->count() - 1);

    ui->lbMsgbox->setText(kw::codec("消息盒子 (%1)").arg(total));
    ZKUIManager::instance()->trayIcon()->updateIcon();
    moveNearTray();
}

void ZKMsgboxWidget::showRow(int row, int index, const ZKMessage &newest, int count)
{
    const bool requests = newest.type >= ZKMessage::FriendRequest;
    QListWidgetItem *item = ui->lwMsg->item(row);
    auto *widget = item ? qobject_cast<ZKMsgboxFriendWidget *>(ui->lwMsg->itemWidget(item)) : nullptr;
    // The request row and a chat row differ in their event handling: a row
    // changes kind only by being made anew.
    if (widget && widget->userData().name.empty() != requests)
        widget = nullptr;
    if (requests) {
        if (widget && widget->count() == count)
            return;
        QList<ZKMessage> messages;
        m_unread->messagesAt(messages, index);
        if (!widget)
            widget = newRow(row, item);
        widget->setRequests(messages);
        return;
    }
    const UserData user = senderRecord(newest);
    if (widget && widget->count() == count) {
        const UserData &old = widget->userData();
        if (old.name == user.name && old.card.nick_name == user.card.nick_name
            && old.card.username == user.card.username && old.card.avatar == user.card.avatar)
            return;
    }
    if (!widget)
        widget = newRow(row, item);
    widget->setUserData(user, count);
}

ZKMsgboxFriendWidget *ZKMsgboxWidget::newRow(int row, QListWidgetItem *item)
{
    if (!item) {
        item = new QListWidgetItem;
        ui->lwMsg->insertItem(row, item);
    } else if (QPointer<QWidget> old = ui->lwMsg->itemWidget(item)) {
        // Later: the row may be handling the event that brought us here.
        ui->lwMsg->removeItemWidget(item);
        if (old)
            old->deleteLater();
    }
    auto *widget = new ZKMsgboxFriendWidget(this);
    item->setSizeHint(QSize(ui->lwMsg->width(), widget->height()));
    ui->lwMsg->setItemWidget(item, widget);
    return widget;
}

void ZKMsgboxWidget::moveNearTray()
{
    const QRect r = ZKUIManager::instance()->trayIcon()->iconRect();
    QScreen *screen = QGuiApplication::screenAt(r.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect w = screen ? screen->availableGeometry() : QRect();
    // Exclusive right and bottom edges, as the work area is measured.
    const int workRight = w.x() + w.width();
    const int workBottom = w.y() + w.height();
    int x = r.x() + r.width() / 2 - width() / 2;
    if (x + width() > workRight)
        x = workRight - width();
    move(x, workBottom - height());
}

bool ZKMsgboxWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui->lbIgnoreAll) {
            on_tbIgnoreAll_clicked();
            return true;
        }
        if (watched == ui->lbViewAll) {
            viewAll();
            return true;
        }
    }
    return KWWidget::eventFilter(watched, event);
}

void ZKMsgboxWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    const QPixmap back(QStringLiteral(":/img/msgbox/msgnoticebox.png"));
    if (back.isNull())
        return;
    const int middle = qMax(0, back.height() - TitleHeight - BottomHeight);
    const QPixmap top = back.copy(0, 0, back.width(), TitleHeight);
    const QPixmap bottom = back.copy(0, back.height() - BottomHeight, back.width(), BottomHeight);
    const QPixmap centre = back.copy(0, TitleHeight, back.width(), middle)
                               .scaled(back.width(), qMax(1, height() - TitleHeight - BottomHeight),
                                       Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPixmap canvas(size());
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.drawPixmap(0, 0, top);
        p.drawPixmap(0, TitleHeight, centre);
        p.drawPixmap(0, height() - BottomHeight, bottom);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, canvas);
}

void ZKMsgboxWidget::on_tbIgnoreAll_clicked()
{
    if (!m_unread)
        return;
    ZKUIManager *manager = ZKUIManager::instance();
    for (int i = m_unread->senders.size() - 1; i >= 0; --i) {
        QList<ZKMessage> messages;
        if (!m_unread->messagesAt(messages, i) || messages.isEmpty())
            continue;
        if (messages.first().type < ZKMessage::FriendRequest) {
            const QString sender = QString::fromStdString(messages.first().msgfrom);
            manager->removeUnread(sender, -1);
            ZKMessageManager::mmInstance()->setReadStatusInSqlite(messages, true);
            QList<ZKMessage> removed;
            m_unread->messagesOf(removed, sender, true);
        }
    }
    refresh();
}

void ZKMsgboxWidget::ignoreOne(QString key)
{
    if (!m_unread)
        return;
    QList<ZKMessage> messages;
    if (!m_unread->messagesOf(messages, key, true))
        return;
    if (!messages.isEmpty() && messages.first().type < ZKMessage::FriendRequest)
        ZKUIManager::instance()->removeUnread(key, -1);
    ZKMessageManager::mmInstance()->setReadStatusInSqlite(messages, true);
    refresh();
}

void ZKMsgboxWidget::viewAll()
{
    if (!m_unread)
        return;
    ZKUIManager *manager = ZKUIManager::instance();
    QList<ZKMessage> messages;
    while (m_unread->messagesAt(messages, -1)) {
        if (messages.isEmpty())
            continue;
        ZKMessageManager::mmInstance()->setReadStatusInSqlite(messages, true);
        const ZKMessage &first = messages.first();
        if (first.type >= ZKMessage::FriendRequest) {
            manager->removeUnread(QStringLiteral("addinfo"), -1);
            showRequestsInCentre();
            continue;
        }
        const QString sender = QString::fromStdString(first.msgfrom);
        manager->removeUnread(sender, -1);
        openChat(sender, first, false);
    }
    manager->trayIcon()->updateIcon();
}

void ZKMsgboxWidget::on_lwMsg_itemPressed(QListWidgetItem *item)
{
    if (!item || !m_unread)
        return;
    ZKMsgboxFriendWidget *row = qobject_cast<ZKMsgboxFriendWidget *>(ui->lwMsg->itemWidget(item));
    if (!row)
        return;
    QString key = QString::fromStdString(row->userData().name);
    if (key.isEmpty())
        key = QStringLiteral("addinfo");

    QList<ZKMessage> messages;
    if (!m_unread->messagesOf(messages, key, false) || messages.isEmpty())
        return;
    ZKMessageManager::mmInstance()->setReadStatusInSqlite(messages, true);

    ZKUIManager *manager = ZKUIManager::instance();
    QList<ZKMessage> removed;
    if (messages.first().type >= ZKMessage::FriendRequest) {
        manager->removeUnread(key, -1);
        m_unread->messagesOf(removed, key, true);
        showRequestsInCentre();
    } else {
        openChat(key, messages.first(), true);
        delete ui->lwMsg->takeItem(ui->lwMsg->row(item));
        manager->removeUnread(key, -1);
        m_unread->messagesOf(removed, key, true);
        resize(width(), height() - RowHeight);
    }
    refresh();
}
