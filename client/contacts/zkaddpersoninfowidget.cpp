/*
 * Shows one friend request, or the answer to one, and turns the user's choice into messages, a
 * recorded status and a new friend entry. setMessage comes first: it fixes m_message and picks
 * page 0 with the answer buttons or page 1 with a result line. Each answer passes canAnswer, goes
 * out through the xmpp thread and ends in showAnswer, which records the status and replaces the
 * buttons. The card takes a separate path: it is read from the friend data at once if filed there,
 * otherwise when slotGetVcard reports it.
 */
#include "zkaddpersoninfowidget.h"
#include "ui_zkaddpersoninfowidget.h"

#include <list>

#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>

#include <gloox/tag.h>

#include "imagebuttonstyle.h"
#include "kwglobal.h"
#include "userdata.h"
#include "zkcardbirth.h"
#include "zkcardtext.h"
#include "zkcardwidget.h"
#include "zkchatframe.h"
#include "zkfriendsdatas.h"
#include "zkheadphoto.h"
#include "zkmessagemanager.h"
#include "zkrejectaddinfowidget.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

namespace {

const char *const StampFormat = "yyyy/MM/dd hh:mm:ss";
// Names the group both on the server's side and in the local record when a request is accepted;
// the two uses have to agree.
const char *const FriendsGroup = "我的好友";

std::string now()
{
    // Local time without a zone. "hh" without an AM/PM mark counts 24 hours, so a quarter past two
    // in the afternoon ends in 14:15:00.
    return QDateTime::currentDateTime().toString(QLatin1String(StampFormat)).toStdString();
}

// The one element of an answer: "yes" or "no" in add-friend information.
// The message sent takes the element over; the list stays the caller's.
std::list<gloox::Tag *> answerTags(const char *answer)
{
    return {new gloox::Tag("addfriendinfo", answer)};
}

} // namespace

ZKAddPersonInfoWidget::ZKAddPersonInfoWidget(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::ZKAddPersonInfoWidget)
    , m_host(parent)
{
    ui->setupUi(this);
    m_menu = new QMenu(this);
    QAction *accept = m_menu->addAction(kw::codec("同意"));
    QAction *reject = m_menu->addAction(kw::codec("拒绝"));
    connect(accept, &QAction::triggered, this, &ZKAddPersonInfoWidget::on_pbAccept_clicked);
    // The accept entry shares its slot with the accept button; a refusal with a reason starts from
    // this menu entry.
    connect(reject, &QAction::triggered, this, &ZKAddPersonInfoWidget::slotReject);
    initStyle();
    // Queued, so the slot runs later from this widget's own event loop, whichever thread emits.
    // The std::string argument therefore has to be a registered meta type.
    connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this,
            &ZKAddPersonInfoWidget::slotGetVcard, Qt::QueuedConnection);
    ui->lbName->installEventFilter(this);
    ui->lbPhoto->installEventFilter(this);
    m_cardWindow = new ZKCardWidget(nullptr);
    // Card texts and notes come from other users: never read as markup.
    for (QLabel *label : {ui->lbName, ui->lbAddress, ui->lbExtraInfo, ui->lbRemoteInfo})
        label->setTextFormat(Qt::PlainText);
}

ZKAddPersonInfoWidget::~ZKAddPersonInfoWidget()
{
    m_cardWindow->close();
    delete m_cardWindow;
    delete ui;
}

void ZKAddPersonInfoWidget::initStyle()
{
    ui->lbName->setStyleSheet(QStringLiteral("border-style:none;color:#00a2ff;font-size:14px;"));
    ui->lbAddress->setStyleSheet(QStringLiteral("border-style:none;color:#666666;font-size:12px;"));
    ui->pbSelect->setStyleSheet(imageButtonStyle("QPushButton", ":/img/msgbox/icon-combo-", "default", "click"));
    ui->pbChat->setStyleSheet(imageButtonStyle("QPushButton", ":/img/pub_btn/button_bottom_", "default", "click",
                                               "pressed", "color:#333333;font-size:12px;"));
    const QString link = QStringLiteral("border-style:none;color:#38befc;font-size:12px;");
    ui->pbIgnore->setStyleSheet(link);
    ui->pbAccept->setStyleSheet(link);
    ui->lbRemoteInfo->setStyleSheet(QStringLiteral("border-style:none;color:#666666;font-size:12px;"));
}

void ZKAddPersonInfoWidget::setMessage(ZKMessage msg)
{
    // Has to be stored before the card lookup, since takeKnownCard and showSenderOnly both read
    // the sender from m_message.
    m_message = msg;
    if (!takeKnownCard())
        showSenderOnly();
    const QString body = QString::fromStdString(msg.msgbody);
    if (msg.type == ZKMessage::FriendRequest) {
        ui->pbChat->hide();
        ui->lbExtraInfo->setText(kw::codec("附加消息:") + body);
        // For a request, color holds the answer given earlier; any other value, an empty one
        // included, means it is still open and brings up the buttons. The status is passed empty
        // here because it is already recorded and only the text has to be shown.
        if (msg.color == "reject")
            showAnswer(QString(), kw::codec("已拒绝"));
        else if (msg.color == "accept")
            showAnswer(QString(), kw::codec("已同意"));
        else if (msg.color == "ignore")
            showAnswer(QString(), kw::codec("已忽略"));
        else
            ui->stackedWidget->setCurrentIndex(0);
    } else if (msg.type == ZKMessage::AddFriendInfo) {
        ui->stackedWidget->setCurrentIndex(1);
        // Only exactly "yes" counts as consent; every other value is shown as a refusal, with the
        // body as its reason. A chat is offered after consent alone.
        if (msg.msgformat == "yes") {
            ui->lbRemoteInfo->setText(kw::codec("对方同意了您的添加好友请求"));
            ui->pbChat->show();
            ui->lbExtraInfo->setText(kw::codec("附加消息:无"));
        } else {
            ui->lbRemoteInfo->setText(kw::codec("对方拒绝了您的添加好友请求"));
            ui->pbChat->hide();
            ui->lbExtraInfo->setText(kw::codec("附加消息:") + body);
        }
    }
}

// Records an answer (when `status` is given) and shows it in place of the buttons.
void ZKAddPersonInfoWidget::showAnswer(const QString &status, const QString &text)
{
    // An empty status means display only, as when setMessage shows an earlier answer again.
    // Otherwise the status is recorded and then copied into m_message, so that the entry's own
    // copy agrees with the record.
    if (!status.isEmpty()) {
        ZKMessageManager::mmInstance()->setRequestOrResultMsgStatus(m_message, status);
        m_message.color = status.toStdString();
    }
    ui->stackedWidget->setCurrentIndex(1);
    ui->pbChat->hide();
    ui->lbRemoteInfo->setText(text);
}

void ZKAddPersonInfoWidget::slotGetVcard(std::string user)
{
    // The sender is brought to roster key form but `user` is compared as it comes, so a match
    // needs the signal to carry that form already. Cards of other users pass by without effect.
    if (QString::fromStdString(user) == zkFriendsDatas::rosterKey(QString::fromStdString(m_message.msgfrom)))
        takeKnownCard();
}

bool ZKAddPersonInfoWidget::takeKnownCard()
{
    // Cards are filed by roster key: a friend's (someone the account asked
    // or accepted) on the roster entry, anyone else's among the strangers.
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    const QString key = zkFriendsDatas::rosterKey(QString::fromStdString(m_message.msgfrom));
    if (key.isEmpty())
        return false;
    // A roster entry can exist before its card does: with a name but no card user name, the search
    // goes on among the strangers. That second result replaces the first, so if it is empty too
    // the method returns false and the current display stays.
    UserData known = datas->getUserData(key);
    if (known.name.empty() || known.card.username.empty())
        known = datas->getStrangerUserData(key);
    if (known.name.empty())
        return false;
    setCard(known.card);
    return true;
}

void ZKAddPersonInfoWidget::showSenderOnly()
{
    // The card window and an acceptance name the user too.
    m_card = zkVCard();
    // The sender arrives with "@" in its escaped form; this restores the readable one for the
    // label and for the card window.
    m_card.username = kw::replaceStr(QString::fromStdString(m_message.msgfrom), RevertAt).toStdString();
    m_hasCard = false;
    ui->lbName->setText(QString::fromStdString(m_card.username));
    QString small;
    QString large;
    // An empty avatar name asks for the default photo.
    zkFriendsDatas::datasInstance()->localHpPath(QString(), small, large);
    ui->lbPhoto->setPixmap(framedPhoto(large));
    // Sex and place are cleared so that nothing of an earlier message's card remains beside the
    // new sender's name.
    ui->lbSex->clear();
    ui->lbAddress->clear();
}

void ZKAddPersonInfoWidget::setCard(zkVCard card)
{
    m_card = card;
    m_hasCard = true;
    ui->lbName->setText(ZKCardText::displayName(card));

    QString small;
    QString large;
    zkFriendsDatas::datasInstance()->localHpPath(QString::fromStdString(card.avatar), small, large);
    ui->lbPhoto->setPixmap(framedPhoto(large));
    ui->lbSex->setPixmap(QPixmap(ZKCardText::sexPicture(card)));
    ui->lbAddress->setText(ZKCardText::ageAndPlace(card, ZKCardBirth::fromCard(card.birthday)));
}

QPixmap ZKAddPersonInfoWidget::framedPhoto(QString path)
{
    return ZKHeadPhoto::framed(path);
}

bool ZKAddPersonInfoWidget::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->lbName || watched == ui->lbPhoto) && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        QString small;
        QString large;
        // The path is looked up again at each click instead of being kept from setCard, so the
        // card window gets the photo file that applies now.
        zkFriendsDatas::datasInstance()->localHpPath(QString::fromStdString(m_card.avatar), small, large);
        m_cardWindow->setCard(QString::fromStdString(m_message.msgfrom), large, m_card, false);
        m_cardWindow->show();
        return true;
    }
    return KWWidget::eventFilter(watched, event);
}

// An answer that cannot leave is neither shown nor recorded as given: the
// buttons stay for another try and the entry says why.
bool ZKAddPersonInfoWidget::canAnswer()
{
    if (ZKXmppThread::xmppInstance()->isOnline())
        return true;
    // Built anew from the message body rather than appended to the label, so repeated tries
    // offline do not pile up warning lines.
    ui->lbExtraInfo->setText(kw::codec("附加消息:") + QString::fromStdString(m_message.msgbody) + QLatin1Char('\n')
                             + kw::codec("未连接到服务器,回复没有发送."));
    return false;
}

void ZKAddPersonInfoWidget::on_pbSelect_clicked()
{
    // Opens the menu below the button, aligned with its left edge: for a button 20 pixels high,
    // the local point (0, 20) is mapped to the screen. exec returns once the menu has closed.
    m_menu->exec(ui->pbSelect->mapToGlobal(QPoint(0, ui->pbSelect->height())));
}

void ZKAddPersonInfoWidget::on_pbAccept_clicked()
{
    if (!canAnswer())
        return;
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    // toStdString gives UTF-8, the encoding in which XMPP carries text.
    const std::string group = kw::codec(FriendsGroup).toStdString();
    xmpp->addGroups(m_message.msgfrom, {group});
    xmpp->subscribeAck(m_message.msgfrom, true);
    // A friend sees the other's presence both ways: the account asks for
    // the requester's too, as adding a friend does.
    xmpp->subscribe(m_message.msgfrom, std::string());
    std::list<gloox::Tag *> answer = answerTags("yes");
    // The element holds the answer proper; "accepted" is just the message body. setMessage shows a
    // fixed sentence for a "yes" and ignores the body.
    xmpp->sendMsg(&answer, m_message.msgfrom, "accepted", now(), std::string());

    UserData friendData;
    // Filed under the sender's name as it arrived, not under the card's user name, which can be in
    // the readable form with "@".
    friendData.name = m_message.msgfrom;
    friendData.groups = QStringList{kw::codec(FriendsGroup)};
    friendData.card = m_card;
    // Assumed rather than known: no presence from the new friend has been waited for at this
    // point.
    friendData.status = "online";
    zkFriendsDatas::datasInstance()->insertOneUser(friendData);

    showAnswer(QStringLiteral("accept"), kw::codec("已同意"));
    // Comes last, after the friend is inserted, so that a receiver looking the user up finds the
    // record.
    emit signalAddFriendToFriendFrame(QString::fromStdString(m_message.msgfrom));
}

void ZKAddPersonInfoWidget::slotReject()
{
    if (!canAnswer())
        return;
    ZKRejectAddinfoWidget dialog(nullptr);
    dialog.setAddInfo(m_message);
    if (m_host) {
        // The top left corner that centres the dialog: a host of 800 by 600 and a dialog of 300 by
        // 200 give (250, 200), which is then mapped to the screen. Without a host the dialog keeps
        // its default place.
        const QPoint centre(m_host->width() / 2 - dialog.width() / 2, m_host->height() / 2 - dialog.height() / 2);
        dialog.move(m_host->mapToGlobal(centre));
    }
    QString reason;
    // Leaving the dialog without OK does not call the refusal off: it goes out all the same, with
    // an empty reason.
    if (dialog.exec() == QDialog::Accepted)
        reason = dialog.rejectInfo();
    // The connection may have gone while the dialog was open.
    if (!canAnswer())
        return;

    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    // Two things leave: the refusal of the subscription itself and a message that brings the
    // reason to the requester.
    xmpp->subscribeAck(m_message.msgfrom, false);
    std::list<gloox::Tag *> answer = answerTags("no");
    xmpp->sendMsg(&answer, m_message.msgfrom, reason.toStdString(), now(), std::string());
    showAnswer(QStringLiteral("reject"), kw::codec("已拒绝"));
}

void ZKAddPersonInfoWidget::on_pbIgnore_clicked()
{
    if (!canAnswer())
        return;
    // Refuses the subscription like a rejection but sends no answer message, so the requester is
    // given no reason.
    ZKXmppThread::xmppInstance()->subscribeAck(m_message.msgfrom, false);
    showAnswer(QStringLiteral("ignore"), kw::codec("已忽略"));
}

void ZKAddPersonInfoWidget::on_pbChat_clicked()
{
    const QString user = QString::fromStdString(m_message.msgfrom);
    ZKUIManager::instance()->removeUnread(user, 0);
    // Has to be asked before chatFrame is called, because afterwards a frame exists in either
    // case. A frame that was there before keeps its user data; a new one is filled below.
    const bool known = ZKMessageManager::mmInstance()->getChatFrame(user) != nullptr;
    ZKChatFrame *frame = ZKUIManager::instance()->chatFrame(user);
    if (!known) {
        UserData record = zkFriendsDatas::datasInstance()->getUserData(user);
        if (record.name.empty())
            record = zkFriendsDatas::datasInstance()->getStrangerUserData(user);
        if (record.name.empty()) {
            // Neither a friend nor a stranger on file: a minimal record is made from the sender's
            // name, so that the chat window still has someone to show and write to.
            record.name = m_message.msgfrom;
            record.card.username = kw::replaceStr(user, RevertAt).toStdString();
            record.status.clear();
            record.groups.append(kw::codec(FriendsGroup));
        }
        frame->setUserData(record);
    }
    // As every opening of a chat window: in the state the user left it in.
    if (frame->maxOrNormal() == QLatin1String("max"))
        frame->showMaximized();
    else
        frame->showNormal();
    frame->activateWindow();
}
