/*
 * Carries one friend request from draft to confirmation in a single window that is used again for
 * each target. setTarget stores the user and refills the form; page 0 of the stack holds the draft
 * and page 1 the confirmation, and on_pbOk_clicked turns the page only after finding the
 * connection up. m_targetCard and m_headPath serve both the brief display and the detail card that
 * a click on the name or photo opens, so setTarget has to run before the window is shown.
 */
#include "zkaddfriendwidget.h"
#include "ui_zkaddfriendwidget.h"

#include <QIcon>
#include <QMouseEvent>
#include <QTextCursor>

#include "imagebuttonstyle.h"
#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "zkcardbirth.h"
#include "zkcardtext.h"
#include "zkcardwidget.h"
#include "zkfriendsdatas.h"
#include "zkheadphoto.h"
#include "zkprofilerules.h"
#include "zkunsizeablewidgetfilter.h"
#include "zkxmppthread.h"

ZKAddFriendWidget::ZKAddFriendWidget(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::ZKAddFriendWidget)
{
    ui->setupUi(this);
    connect(ui->close, &QToolButton::clicked, this, &QWidget::hide);
    connect(ui->minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    setWindowFlags(Qt::FramelessWindowHint);
    m_filter = new ZKunsizeableWidgetFilter(this, true);
    kw::decorate(this, 2.5);
    m_filter->setBackgroundPath(QStringLiteral(":/img/add/add-back.png"), 60, 2, 2, 2, true);

    const QString bottom = imageButtonStyle("QPushButton", ":/img/pub_btn/button_bottom_", "default", "click");
    ui->pbOk->setStyleSheet(bottom);
    ui->pbCancel->setStyleSheet(bottom);
    ui->close->setStyleSheet(imageButtonStyle("QToolButton", ":/img/pub_btn/button_close_", "normal", "active"));
    ui->minimize->setStyleSheet(imageButtonStyle("QToolButton", ":/img/pub_btn/button_min_", "normal", "active"));
    ui->lbAddPix->setPixmap(QPixmap(QStringLiteral(":/img/add/add_friend_confirm.png")));
    // Only text enters the note: a pasted or dropped picture would travel
    // as an object character the peer cannot show.
    ui->teMsg->setAcceptRichText(false);
    ui->lbState->hide();

    setWindowIcon(QIcon(QStringLiteral(":/img/zkicon/xiangmu.ico")));
    // Has no parent, so Qt's object tree does not free it; the destructor has to.
    m_cardWindow = new ZKCardWidget(nullptr);
    // The labels have no click signal of their own, so eventFilter catches the presses on them.
    ui->lbName->installEventFilter(this);
    ui->lbPhoto->installEventFilter(this);
    setWindowTitle(kw::codec("添加好友"));
}

ZKAddFriendWidget::~ZKAddFriendWidget()
{
    delete m_cardWindow;
    delete ui;
}

void ZKAddFriendWidget::setTarget(zkVCard card, QString user)
{
    ui->lbInfo->setText(kw::codec("添加对方需要验证信息:"));
    ui->teMsg->clear();
    ui->teMsg->setVisible(true);
    ui->lbState->hide();
    m_targetCard = card;
    m_targetUser = user;
    // Has to follow the assignment of m_targetCard, whose avatar decides which photo is looked up.
    updateHeadImg();
    ui->lbName->setText(ZKCardText::displayName(card));
    ui->lbSex->setPixmap(QPixmap(ZKCardText::sexPicture(card)));
    ui->lbAgeAndAddr->setText(ZKCardText::ageAndPlace(card, ZKCardBirth::fromCard(card.birthday)));
    ui->teMsg->setReadOnly(false);
    // This and the next two lines undo what a sent request left behind: page 1, a hidden OK button
    // and "确定" as the caption of the other button.
    ui->stackedWidget->setCurrentIndex(0);
    ui->pbOk->show();
    ui->pbCancel->setText(kw::codec("取消"));
}

void ZKAddFriendWidget::updateHeadImg()
{
    QString small;
    zkFriendsDatas::datasInstance()->localHpPath(QString::fromStdString(m_targetCard.avatar), small, m_headPath);
    showPhoto();
}

void ZKAddFriendWidget::showPhoto()
{
    ui->lbPhoto->setPixmap(ZKHeadPhoto::scaled(ZKHeadPhoto::load(m_headPath), Qt::FastTransformation));
}

void ZKAddFriendWidget::on_teMsg_textChanged()
{
    QString text = ui->teMsg->toPlainText();
    int cursor = ui->teMsg->textCursor().position();
    // Both text and cursor come back adjusted when something was cut. The limit of 30 counts
    // UTF-16 units, so 30 Chinese characters of the basic plane fit but only 15 emoji of two units
    // each.
    if (!ZKProfileRules::cutText(text, cursor, NoteLimit))
        return;
    // Putting the text back runs this slot again, which then finds nothing to cut.
    ui->teMsg->setPlainText(text);
    // setPlainText moves the cursor to the start; without this step, typing on at the limit would
    // continue at the front of the note.
    QTextCursor moved = ui->teMsg->textCursor();
    moved.setPosition(cursor);
    ui->teMsg->setTextCursor(moved);
}

void ZKAddFriendWidget::on_pbOk_clicked()
{
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    if (!xmpp->isOnline()) {
        // A request that cannot leave is not shown as sent: the note stays
        // for another try.
        ui->lbState->setText(kw::codec("未连接到服务器,好友请求没有发送,请稍后再试."));
        ui->lbState->show();
        return;
    }
    ui->lbState->hide();
    xmpp->subscribe(m_targetUser.toStdString(), ui->teMsg->toPlainText().toStdString());
    // The page turns as soon as the request is handed over; no answer from the other user is
    // awaited here.
    ui->stackedWidget->setCurrentIndex(1);
    ui->pbOk->hide();
    ui->pbCancel->setText(kw::codec("确定"));
}

void ZKAddFriendWidget::on_pbCancel_clicked()
{
    close();
}

bool ZKAddFriendWidget::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->lbName || watched == ui->lbPhoto) && event->type() == QEvent::MouseButtonPress) {
        // The last argument keeps the add button off the card: the request to this user is already
        // open in this window.
        m_cardWindow->setCard(m_targetUser, m_headPath, m_targetCard, false);
        m_cardWindow->show();
        return true;
    }
    return KWWidget::eventFilter(watched, event);
}
