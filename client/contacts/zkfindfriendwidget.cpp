/*
 * Searches for a user by name and leads from the result to the detail card or to a friend request.
 * The query leaves through the xmpp thread and its answer enters at slotFindUsername, which clears
 * the row and then shows a card already at hand or fetches one, to be shown once slotGetVcard
 * hears of it. m_foundUser names the user of the current row, and m_foundCard and m_headPath
 * belong to that user. m_resultShown is false until the card is in place, and the add and info
 * slots do nothing until then.
 */
#include "zkfindfriendwidget.h"
#include "ui_zkfindfriendwidget.h"

#include <QIcon>
#include <QKeyEvent>

#include "imagebuttonstyle.h"
#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "userdata.h"
#include "zkaddfriendwidget.h"
#include "zkcardbirth.h"
#include "zkcardtext.h"
#include "zkcardwidget.h"
#include "zkfriendsdatas.h"
#include "zkheadphoto.h"
#include "zkuimanager.h"
#include "zkunsizeablewidgetfilter.h"
#include "zkxmppthread.h"

namespace {

QString searchButtonStyle()
{
    return imageButtonStyle("QPushButton", ":/img/add/btn_search_", "default", "click", "pressed", "color:white;");
}

} // namespace

zkFindFriendWidget::zkFindFriendWidget(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::zkFindFriendWidget)
{
    ui->setupUi(this);
    // Created without a parent, like the card window below; the destructor frees both.
    m_addFriendWindow = new ZKAddFriendWidget(nullptr);
    connect(ui->close, &QToolButton::clicked, this, &QWidget::hide);
    connect(ui->minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    setWindowFlags(Qt::FramelessWindowHint);
    // A real close() deletes this window and with it the two it owns. The close button is wired to
    // hide instead and so keeps the window and its last result.
    setAttribute(Qt::WA_DeleteOnClose);
    m_filter = new ZKunsizeableWidgetFilter(this, true);
    kw::decorate(this, 2.5);
    m_filter->setBackgroundPath(QStringLiteral(":/img/add/find_back.png"), -1, -1, -1, -1, false);

    ui->close->setStyleSheet(imageButtonStyle("QToolButton", ":/img/pub_btn/button_close_", "normal", "active"));
    ui->minimize->setStyleSheet(imageButtonStyle("QToolButton", ":/img/pub_btn/button_min_", "normal", "active"));
    ui->pbFind->setStyleSheet(searchButtonStyle());
    ui->pbFind1->setStyleSheet(searchButtonStyle());
    ui->pbAdd->setStyleSheet(imageButtonStyle("QPushButton", ":/img/add/find_search_add_", "default", "click"));
    ui->pbInfo->setStyleSheet(imageButtonStyle("QPushButton", ":/img/add/find_search_result_", "default", "click"));
    ui->fmInfo->setStyleSheet(QStringLiteral("QWidget#fmInfo{border-style:none;border-width:5px;"
                                             "border-image:url(:/img/msgbox/content-default.png) 5 5 5 5 "
                                             "stretch stretch}"));

    m_cardWindow = new ZKCardWidget(nullptr);
    // The card window's add request enters the same slot as this window's own button and so passes
    // the same checks.
    connect(m_cardWindow, &ZKCardWidget::signalAddFriendFromCardWidget, this, &zkFindFriendWidget::on_pbAdd_clicked);
    ui->leFindName1->setTextMargins(5, 0, 0, 0);
    ui->leFindName->setTextMargins(5, 0, 0, 0);
    setWindowIcon(QIcon(QStringLiteral(":/img/zkicon/xiangmu.ico")));
    ui->leFindName1->installEventFilter(this);
    ui->leFindName->installEventFilter(this);
    setWindowTitle(kw::codec("查找好友"));
    // No user has been found yet, so this leaves an empty name and hides the add and info buttons
    // before the first search.
    clearResult();
    setPage(StartView);
    // Queued, so the card is handled from this window's event loop and not inside the emitter's
    // call. The std::string argument has to be a registered meta type for that.
    connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this,
            &zkFindFriendWidget::slotGetVcard, Qt::QueuedConnection);
}

zkFindFriendWidget::~zkFindFriendWidget()
{
    delete m_cardWindow;
    delete m_addFriendWindow;
    delete ui;
}

void zkFindFriendWidget::setPage(int view)
{
    // Two stacks are nested: the outer one separates the start page from the answers, the inner
    // one a found user from "not found". The inner page therefore matters only while the outer one
    // is at 1. An unknown value leaves the page as it is.
    switch (view) {
    case StartView:
        ui->findStackedWidget->setCurrentIndex(0);
        break;
    case ResultView:
        ui->findStackedWidget->setCurrentIndex(1);
        ui->stackedWidget->setCurrentIndex(0);
        break;
    case NotFoundView:
        ui->findStackedWidget->setCurrentIndex(1);
        ui->stackedWidget->setCurrentIndex(1);
        break;
    default:
        break;
    }
}

void zkFindFriendWidget::search(const QString &text)
{
    if (text.isEmpty())
        return;
    ZKXmppThread::xmppInstance()->searchUsername(text.toStdString());
}

void zkFindFriendWidget::on_pbFind1_clicked()
{
    const QString text = ui->leFindName1->text();
    if (text.isEmpty())
        return;
    search(text);
    // Carries the text over to the search field used from the answer page, where the user can
    // correct it and search again.
    ui->leFindName->setText(text);
}

void zkFindFriendWidget::on_pbFind_clicked()
{
    search(ui->leFindName->text());
}

bool zkFindFriendWidget::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->leFindName || watched == ui->leFindName1) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad; both start a search.
        if (key == Qt::Key_Enter || key == Qt::Key_Return) {
            // The page on show decides which of the two fields is searched.
            if (ui->findStackedWidget->currentIndex() == 0)
                on_pbFind1_clicked();
            if (ui->findStackedWidget->currentIndex() == 1)
                on_pbFind_clicked();
            // The key is consumed even if the field was empty and no search started.
            return true;
        }
    }
    return KWWidget::eventFilter(watched, event);
}

// An answer names a new user: the row must not go on offering the previous
// one, whose card would otherwise be what "add" sends a request to.
void zkFindFriendWidget::clearResult()
{
    m_foundCard = zkVCard();
    m_resultShown = false;
    m_headPath.clear();
    ui->lbPhoto->setPixmap(QPixmap());
    ui->lbPhoto->clear();
    // Stands in for the name until a card comes, with "@" made readable. m_foundUser must already
    // hold the new user when this runs, or the row would name the previous one.
    ui->lbName->setText(kw::replaceStr(m_foundUser, RevertAt));
    ui->lbSex->clear();
    ui->lbAge->clear();
    ui->lbAddress->clear();
    ui->pbAdd->hide();
    ui->pbInfo->hide();
}

void zkFindFriendWidget::slotFindUsername(std::string user)
{
    // Lower case and escaped "@", the form in which friends are looked up and card notices are
    // compared: "Tom" becomes "tom".
    m_foundUser = kw::replaceStr(QString::fromStdString(user).toLower(), ReplaceAt);
    // An empty name is the answer for "no such user". m_foundUser is then empty as well, which
    // makes slotGetVcard ignore cards that still arrive.
    if (user.empty()) {
        ui->lbFindInfo->setText(kw::codec("联系人未找到"));
        clearResult();
        setPage(NotFoundView);
        return;
    }
    clearResult();
    setPage(ResultView);
    // The own account's card is kept as the own card, not among the strangers.
    if (isOwnAccount(m_foundUser)) {
        showResult(zkFriendsDatas::datasInstance()->getSelfCard());
        return;
    }
    // A friend's card is on file and can be shown at once. For anyone else it is fetched, and the
    // row shows just the name, without buttons, until slotGetVcard brings the rest.
    const UserData known = zkFriendsDatas::datasInstance()->getUserData(m_foundUser);
    if (known.name.empty())
        ZKXmppThread::xmppInstance()->fetchCard(user);
    else
        showResult(known.card);
}

bool zkFindFriendWidget::isOwnAccount(const QString &user)
{
    // Any spelling of the account: letter case, "@" or its escaped form.
    const QString own = QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username);
    // Until the own card is loaded its user name is empty, and then no user counts as the own
    // account.
    return !own.isEmpty() && zkFriendsDatas::rosterKey(user) == zkFriendsDatas::rosterKey(own);
}

void zkFindFriendWidget::slotGetVcard(std::string user)
{
    // Drops cards for other users, late ones included: after a search for "a" and then "b", the
    // card of "a" must not fill the row of "b".
    if (m_foundUser.isEmpty() || QString::fromStdString(user) != m_foundUser)
        return;
    // Only strangers are looked up, since slotFindUsername has already shown a friend's card
    // directly.
    const UserData stranger = zkFriendsDatas::datasInstance()->getStrangerUserData(QString::fromStdString(user));
    if (!stranger.name.empty())
        showResult(stranger.card);
}

void zkFindFriendWidget::showResult(zkVCard card)
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    // Starts fetching head photos; updateHeadImg can replace the picture in the row once a new
    // file is there.
    ZKUIManager::instance()->downloadHeadPhotos();
    const QString escaped = kw::replaceStr(QString::fromStdString(card.username), ReplaceAt);
    // For someone in the friend list, the stored card and the pictures shown elsewhere are brought
    // up to date too.
    if (datas->allUsers().contains(escaped)) {
        datas->updateUsercard(card);
        ZKUIManager::instance()->updateHeadImg(escaped.toStdString());
    }
    m_foundCard = card;
    // From here on the add and info slots act on this card.
    m_resultShown = true;
    QString small;
    datas->localHpPath(QString::fromStdString(card.avatar), small, m_headPath);
    ui->lbPhoto->setPixmap(framedHeadPixmap(m_headPath));
    // A card without nick and user name still shows whom the search found.
    const QString name = ZKCardText::displayName(card);
    ui->lbName->setText(name.isEmpty() ? kw::replaceStr(m_foundUser, RevertAt) : name);
    ui->lbSex->setPixmap(QPixmap(ZKCardText::sexPicture(card)));
    ui->lbAge->setText(ZKCardBirth::fromCard(card.birthday).ageText());
    ui->lbAddress->setText(ZKCardText::fullPlace(card));

    // Asked by the name searched for, not by the card's user name, which may be empty.
    const bool isFriend = !datas->getUserData(m_foundUser).name.empty();
    ui->pbAdd->setVisible(!isFriend && !isOwnAccount(m_foundUser));
    // Offered for friends and the own account too: looking at a card needs no request.
    ui->pbInfo->show();
}

QPixmap zkFindFriendWidget::framedHeadPixmap(QString path)
{
    return ZKHeadPhoto::framed(path);
}

void zkFindFriendWidget::on_pbAdd_clicked()
{
    // Only the user on show, and never the account itself.
    if (!m_resultShown || isOwnAccount(m_foundUser))
        return;
    // Card and name are passed by value, so a new search does not change a request that is still
    // being written.
    m_addFriendWindow->setTarget(m_foundCard, m_foundUser);
    m_addFriendWindow->show();
    m_addFriendWindow->activateWindow();
}

void zkFindFriendWidget::on_pbInfo_clicked()
{
    if (!m_resultShown)
        return;
    // The last argument rules out adding the own account; setCard itself also hides the button for
    // friends.
    m_cardWindow->setCard(m_foundUser, m_headPath, m_foundCard, !isOwnAccount(m_foundUser));
    m_cardWindow->show();
}

void zkFindFriendWidget::updateHeadImg()
{
    QString small;
    zkFriendsDatas::datasInstance()->localHpPath(QString::fromStdString(m_foundCard.avatar), small, m_headPath);
    // While a card is still awaited the row keeps its empty photo, even though the path has been
    // renewed.
    if (m_resultShown) {
        ui->lbPhoto->setPixmap(ZKHeadPhoto::scaled(ZKHeadPhoto::load(m_headPath), Qt::FastTransformation));
    }
    // Both windows look the photo up by their own stored card, which can belong to a user from an
    // earlier search.
    m_addFriendWindow->updateHeadImg();
    m_cardWindow->updateHeadImg();
}
