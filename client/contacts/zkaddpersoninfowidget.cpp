#include "zkaddpersoninfowidget.h"
#include "ui_zkaddpersoninfowidget.h"

#include <list>

#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <gloox/tag.h>

#include "imagebuttonstyle.h"
#include "kwglobal.h"
#include "userdata.h"
#include "zkchatframe.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zkrejectaddinfowidget.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

namespace {

const char *const StampFormat = "yyyy/MM/dd hh:mm:ss";
const char *const FriendsGroup = "我的好友";

std::string now()
{
    return QDateTime::currentDateTime().toString(QLatin1String(StampFormat)).toStdString();
}

// The one element of an answer: "yes" or "no" in add-friend information.
std::list<gloox::Tag *> *answerTags(const char *answer)
{
    auto *tags = new std::list<gloox::Tag *>;
    tags->push_back(new gloox::Tag("addfriendinfo", answer));
    return tags;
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
    connect(reject, &QAction::triggered, this, &ZKAddPersonInfoWidget::slotReject);
    initStyle();
    connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this,
            &ZKAddPersonInfoWidget::slotGetVcard, Qt::QueuedConnection);
    ui->lbName->installEventFilter(this);
    ui->lbPhoto->installEventFilter(this);
}

ZKAddPersonInfoWidget::~ZKAddPersonInfoWidget()
{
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
    m_message = msg;
    const QString body = QString::fromStdString(msg.msgbody);
    if (msg.type == ZKMessage::FriendRequest) {
        ui->pbChat->hide();
        ui->lbExtraInfo->setText(kw::codec("附加消息:") + body);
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
    if (user != m_message.msgfrom)
        return;
    const UserData stranger = zkFriendsDatas::datasInstance()->getStrangerUserData(QString::fromStdString(user));
    if (stranger.name.empty())
        return;
    setCard(stranger.card);
}

void ZKAddPersonInfoWidget::setCard(zkVCard card)
{
    m_card = card;
    const std::string &shown = card.nick_name.empty() ? card.username : card.nick_name;
    ui->lbName->setText(QString::fromStdString(shown));

    QString small;
    QString large;
    zkFriendsDatas::datasInstance()->localHpPath(QString::fromStdString(card.avatar), small, large);
    ui->lbPhoto->setPixmap(framedPhoto(large));

    ui->lbSex->setPixmap(QPixmap(card.sex == "2" ? QStringLiteral(":/img/add/sex_woman.png")
                                                 : QStringLiteral(":/img/add/sex_man.png")));

    QString line;
    bool isNumber = false;
    const qint64 birthday = QString::fromStdString(card.birthday).toLongLong(&isNumber);
    if (isNumber && birthday != 0) {
        const int age = kw::dateToBirth(QDateTime::currentMSecsSinceEpoch() / 1000).year
            - kw::dateToBirth(birthday).year;
        line += QString::number(age) + QLatin1Char(' ');
    }
    const QString country = QString::fromStdString(card.country);
    const QString province = QString::fromStdString(card.province);
    const QString city = QString::fromStdString(card.city);
    if (country == kw::codec("中国")) {
        if (province != QLatin1String("null"))
            line += province + QLatin1Char(' ');
        if (city != QLatin1String("null"))
            line += city;
    } else if (country != QLatin1String("null")) {
        line += country;
    }
    ui->lbAddress->setText(line);
}

QPixmap ZKAddPersonInfoWidget::framedPhoto(QString path)
{
    QPixmap photo(60, 60);
    photo.fill(Qt::transparent);
    if (!photo.load(path))
        return photo;
    QPixmap framed(64, 64);
    framed.fill(Qt::transparent);
    QPainter painter(&framed);
    painter.setPen(QPen(QColor(QStringLiteral("#c2c8cc")), 1));
    painter.drawRect(0, 0, 63, 63);
    painter.setPen(QPen(QColor(QStringLiteral("#ffffff")), 1));
    painter.drawRect(1, 1, 61, 61);
    painter.drawPixmap(2, 2, photo);
    return framed;
}

bool ZKAddPersonInfoWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The card window of the requester opens from the name and the photo
    // once the card window exists in this client.
    return KWWidget::eventFilter(watched, event);
}

void ZKAddPersonInfoWidget::on_pbSelect_clicked()
{
    m_menu->exec(ui->pbSelect->mapToGlobal(QPoint(0, ui->pbSelect->height())));
}

void ZKAddPersonInfoWidget::on_pbAccept_clicked()
{
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    const std::string group = kw::codec(FriendsGroup).toStdString();
    xmpp->addGroups(m_message.msgfrom, {group});
    xmpp->subscribeAck(m_message.msgfrom, true);
    xmpp->sendMsg(answerTags("yes"), m_message.msgfrom, "accepted", now(), std::string());

    UserData friendData;
    friendData.name = m_message.msgfrom;
    friendData.groups = QStringList{kw::codec(FriendsGroup)};
    friendData.card = m_card;
    friendData.status = "online";
    zkFriendsDatas::datasInstance()->insertOneUser(friendData);

    showAnswer(QStringLiteral("accept"), kw::codec("已同意"));
    emit signalAddFriendToFriendFrame(QString::fromStdString(m_message.msgfrom));
}

void ZKAddPersonInfoWidget::slotReject()
{
    ZKRejectAddinfoWidget dialog(nullptr);
    dialog.setAddInfo(m_message);
    if (m_host) {
        const QPoint centre(m_host->width() / 2 - dialog.width() / 2, m_host->height() / 2 - dialog.height() / 2);
        dialog.move(m_host->mapToGlobal(centre));
    }
    QString reason;
    if (dialog.exec() == QDialog::Accepted)
        reason = dialog.rejectInfo();

    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    xmpp->subscribeAck(m_message.msgfrom, false);
    xmpp->sendMsg(answerTags("no"), m_message.msgfrom, reason.toStdString(), now(), std::string());
    showAnswer(QStringLiteral("reject"), kw::codec("已拒绝"));
}

void ZKAddPersonInfoWidget::on_pbIgnore_clicked()
{
    ZKXmppThread::xmppInstance()->subscribeAck(m_message.msgfrom, false);
    showAnswer(QStringLiteral("ignore"), kw::codec("已忽略"));
}

void ZKAddPersonInfoWidget::on_pbChat_clicked()
{
    const QString user = QString::fromStdString(m_message.msgfrom);
    ZKUIManager::instance()->removeUnread(user, 0);
    const bool known = ZKMessageManager::mmInstance()->getChatFrame(user) != nullptr;
    ZKChatFrame *frame = ZKUIManager::instance()->chatFrame(user);
    if (!known) {
        UserData record = zkFriendsDatas::datasInstance()->getUserData(user);
        if (record.name.empty()) {
            record.name = m_message.msgfrom;
            record.card.username = kw::replaceStr(user, RevertAt).toStdString();
            record.status.clear();
            record.groups.append(kw::codec(FriendsGroup));
        }
        frame->setUserData(record);
    }
    frame->show();
    frame->activateWindow();
}
