/*
 * Displays one user's card and leaves the add request to its owner by way of a signal. Both forms
 * of setCard decide on the add button, store the card and set the photo, then end in showCard,
 * which fills the labels and picks the background. showCard and updateHeadImg read m_card, so the
 * card has to be stored before either runs.
 */
#include "zkcardwidget.h"
#include "ui_zkcardwidget.h"

#include <QIcon>

#include "imagebuttonstyle.h"
#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "zkcardbirth.h"
#include "zkcardtext.h"
#include "zkfriendsdatas.h"
#include "zkheadphoto.h"
#include "zkunsizeablewidgetfilter.h"

namespace {

const char *const ManBackground = ":/img/add/find_man_base.png";
const char *const WomanBackground = ":/img/add/find_woman_base.png";

} // namespace

ZKCardWidget::ZKCardWidget(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::ZKCardWidget)
{
    ui->setupUi(this);
    kw::decorate(this, 2.5);
    initStyle();
    connect(ui->minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(ui->close, &QToolButton::clicked, this, &QWidget::close);
    setWindowIcon(QIcon(QStringLiteral(":/img/zkicon/xiangmu.ico")));
    // Has to exist before setBackground, which hands the picture to it.
    m_filter = new ZKunsizeableWidgetFilter(this, true);
    setBackground(QLatin1String(ManBackground));
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(kw::codec("详细信息"));
    // Lets the user select and copy the nick and the uid.
    ui->lbNick->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

ZKCardWidget::~ZKCardWidget()
{
    delete ui;
}

void ZKCardWidget::initStyle()
{
    ui->close->setStyleSheet(imageButtonStyle("QToolButton", ":/img/pub_btn/button_close_", "normal", "active"));
    ui->minimize->setStyleSheet(imageButtonStyle("QToolButton", ":/img/pub_btn/button_min_", "normal", "active"));
    const QString bottom = imageButtonStyle("QPushButton", ":/img/pub_btn/button_bottom_", "default", "click");
    ui->pbCancel->setStyleSheet(bottom);
    ui->pbAdd->setStyleSheet(bottom);
}

void ZKCardWidget::setBackground(const QString &picture)
{
    m_background = picture;
    m_filter->setBackgroundPath(picture, BackgroundTop, BackgroundSide, BackgroundSide, BackgroundSide, true);
    // Requests a repaint, so that a window already on screen changes to the new picture.
    update();
}

void ZKCardWidget::setCard(QString user, QString photoPath, zkVCard card, bool canAdd)
{
    m_user = user;
    m_card = card;
    // Looked up exactly as passed, so the caller has to give the name in the form the friend list
    // uses. The other setCard derives that form from the card itself.
    const bool isFriend = zkFriendsDatas::datasInstance()->allUsers().contains(user);
    ui->pbAdd->setVisible(canAdd && !isFriend);
    showPhoto(ZKHeadPhoto::load(photoPath));
    showCard();
}

void ZKCardWidget::setCard(const QPixmap *photo, zkVCard card)
{
    // Brings the card's user name to the friend list's form, escaped "@" and lower case: "Tom" is
    // looked up as "tom". Without this a friend could be offered for adding again.
    const QString key = kw::replaceStr(QString::fromStdString(card.username), ReplaceAt).toLower();
    ui->pbAdd->setVisible(!zkFriendsDatas::datasInstance()->allUsers().contains(key));
    // Stored before the photo is chosen, because updateHeadImg takes the avatar from m_card.
    m_card = card;
    if (photo) {
        // The picture is used during this call and the pointer is not kept, so the caller remains
        // its owner.
        showPhoto(*photo);
    } else {
        // Without a photo of its own the window would go on showing the
        // previous user's; the card names the right one.
        updateHeadImg();
    }
    showCard();
}

void ZKCardWidget::updateHeadImg()
{
    QString small;
    QString large;
    zkFriendsDatas::datasInstance()->localHpPath(QString::fromStdString(m_card.avatar), small, large);
    showPhoto(ZKHeadPhoto::load(large));
}

void ZKCardWidget::showPhoto(const QPixmap &photo)
{
    ui->lbPhoto->setPixmap(ZKHeadPhoto::scaled(photo));
}

void ZKCardWidget::showCard()
{
    const bool woman = ZKCardText::isWoman(m_card);
    // Set for every card, not just for a woman's: the window is reused, and the background of the
    // previous user would otherwise remain.
    setBackground(QLatin1String(woman ? WomanBackground : ManBackground));
    ui->lbSex->setText(kw::codec(woman ? "女" : "男"));
    ui->lbNick->setText(ZKCardText::nickWithUid(m_card));
    ui->lbMood->setText(QString::fromStdString(m_card.signature));
    // Parsed once; age, sign and birthday all come from the same value and so cannot disagree.
    const ZKCardBirth birth = ZKCardBirth::fromCard(m_card.birthday);
    ui->lbAge->setText(birth.ageText());
    ui->lbXingzuo->setText(birth.constellation());
    ui->lbBirth->setText(birth.monthDayText());
    ui->lbAddress->setText(ZKCardText::fullPlace(m_card));
}

void ZKCardWidget::on_pbCancel_clicked()
{
    close();
}

void ZKCardWidget::on_pbAdd_clicked()
{
    // Sends nothing and leaves the window open; the find-friend window connects this signal to its
    // own add slot, where the target is checked.
    emit signalAddFriendFromCardWidget();
}
