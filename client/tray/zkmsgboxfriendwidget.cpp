#include "zkmsgboxfriendwidget.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPixmap>

#include "kwglobal.h"
#include "kwpicturebudget.h"
#include "ui_zkmsgboxfriendwidget.h"
#include "zkmsgboxwidget.h"
#include "zkpeerdirectory.h"
#include "zkheadphoto.h"

namespace {
const QString CountStyle = QStringLiteral("QPushButton{border:none;background-color:transparent;color:#333333}");
const QString IgnoreStyle = QStringLiteral(
    "QPushButton{border:none;border-image:url(:/img/msgbox/ignoresingle-default.png)}"
    "QPushButton:hover{border:none;border-image:url(:/img/msgbox/ignoresingle-hover.png)}"
    "QPushButton:pressed{border:none;border-image:url(:/img/msgbox/ignoresingle-click.png)}");
}

ZKMsgboxFriendWidget::ZKMsgboxFriendWidget(ZKMsgboxWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::ZKMsgboxFriendWidget)
    , m_msgbox(parent)
{
    ui->setupUi(this);
    ui->pbMsgNum->setFixedSize(20, 20);
    ui->pbMsgNum->setStyleSheet(CountStyle);
}

ZKMsgboxFriendWidget::~ZKMsgboxFriendWidget()
{
    delete ui;
}

QString ZKMsgboxFriendWidget::countText() const
{
    return QStringLiteral("(") + QString::number(m_count) + QStringLiteral(")");
}

void ZKMsgboxFriendWidget::setRequests(QList<ZKMessage> messages)
{
    if (messages.isEmpty())
        return;
    m_count = messages.size();
    ui->lbName->setText(kw::codec("好友验证"));
    ui->lbPhoto->setPixmap(QPixmap(QStringLiteral(":/img/msgbox/addInfo.png")));
    ui->pbMsgNum->setText(countText());
    ui->pbMsgNum->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;background-color:transparent;color:#333333;}"));
}

void ZKMsgboxFriendWidget::setUserData(UserData user, int count)
{
    ui->pbMsgNum->installEventFilter(this);
    m_user = user;
    m_count = count;
    QString name = QString::fromStdString(user.card.nick_name);
    if (name.isEmpty())
        name = QString::fromStdString(user.card.username);
    ui->lbName->setText(name);
    QString small;
    QString large;
    ZKPeerDirectory::instance()->localHpPath(QString::fromStdString(user.card.avatar), small, large);
    ui->lbPhoto->setPixmap(ZKHeadPhoto::load(small, kw::SmallHeadPhotoSide));
    ui->pbMsgNum->setText(countText());
    ui->pbMsgNum->setStyleSheet(CountStyle);
}

bool ZKMsgboxFriendWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->pbMsgNum) {
        switch (event->type()) {
        case QEvent::Enter:
            ui->pbMsgNum->setStyleSheet(IgnoreStyle);
            ui->pbMsgNum->setText(QString());
            return true;
        case QEvent::Leave:
            ui->pbMsgNum->setStyleSheet(CountStyle);
            ui->pbMsgNum->setText(countText());
            return true;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                if (m_msgbox)
                    m_msgbox->ignoreOne(QString::fromStdString(m_user.name));
                return true;
            }
            break;
        default:
            break;
        }
    }
    return KWWidget::eventFilter(watched, event);
}
