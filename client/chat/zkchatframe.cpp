/*
 * Runs a chat window for one peer: its header and presence, the message view, the history panel
 * and sending. The form is built late: while `ui` is null, records, presence and messages are kept
 * in `m_pending`, and buildForm(), reached through ensureForm(), creates the widgets and replays
 * them. After that the same methods draw directly from `m_peer`. A sent message is scanned from
 * the input, shown, then handed to `m_sendQueue`, whose signals later mark it confirmed or failed.
 * Closing takes the window out of the message manager and lowers the count that places new
 * windows.
 */
#include "zkchatframe.h"
#include "ui_zkchatframe.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QGraphicsColorizeEffect>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include "kwchatpictures.h"
#include "kwglobal.h"
#include "kwmessagepictures.h"
#include "kwwidgethelpers.h"
#include "lvconfig.h"
#include "lvsettingsfile.h"
#include "lvuilog.h"
#include "zkcardbirth.h"
#include "zkcardwidget.h"
#include "zkchatformstyle.h"
#include "zkchatsendqueue.h"
#include "zkfriendsdatas.h"
#include "zkheadphoto.h"
#include "zkloadimgfromurl.h"
#include "zkmessagemanager.h"
#include "zkoutgoingmessage.h"
#include "zkpeerdirectory.h"
#include "zkscreenshotlabel.h"
#include "zksizeablewidgetfilter.h"
#include "zktypingfont.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

// A marker that appendMessage() compares whole with `msgformat`. The text the user sees is the
// separate one in showWebVersionNotice().
const char *const ZKChatFrame::WebVersionNotice = "系统消息：对方正在使用网页版，无法查看/回复您的消息。";

namespace {

// Raised by placeInCascade() and lowered at a window's first close event. It sets how far the next
// window is shifted.
int g_openChatCount = 0;

bool isLeftPress(QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
}

bool isAltC(QKeyEvent *event)
{
    // The modifiers are compared for equality, so Ctrl+Alt+C does not count.
    return event->modifiers() == Qt::AltModifier && event->key() == Qt::Key_C;
}

} // namespace

ZKChatFrame::ZKChatFrame(QWidget *parent)
    : KWWidget(parent)
    , m_pending(std::make_unique<Pending>())
    , m_sendQueue(new ZKChatSendQueue(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    // The form's title and size from the start: the cascade places the
    // window by its size.
    setWindowTitle(QCoreApplication::translate("ZKChatFrame", "ZKChatFrame"));
    const QSize size = formSize();
    setMinimumSize(size);
    resize(size);
    // Presence and cards of the peer are followed from the start, so that a
    // window built later shows what came meanwhile.
    followConnection();
    // Each window hears of cards for all users; slotStrangerCard() drops those that are not its
    // peer's.
    connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this, &ZKChatFrame::slotStrangerCard);
    connect(m_sendQueue, &ZKChatSendQueue::signalSent, this,
            [](int msgId) { qCInfo(lvUi).noquote() << "sent:" << msgId; });
    // Both outcomes of a send end in showSendCheck(), which puts on or takes off the failure tip.
    connect(m_sendQueue, &ZKChatSendQueue::signalConfirmed, this, [this](int msgId) { showSendCheck(msgId, true); });
    connect(m_sendQueue, &ZKChatSendQueue::signalUnconfirmed, this, [this](int msgId) { showSendCheck(msgId, false); });
    connect(m_sendQueue, &ZKChatSendQueue::signalTooLarge, this, &ZKChatFrame::showSendTooLarge);
    placeInCascade();
}

QSize ZKChatFrame::formSize()
{
    // The form is laid out once on a throwaway widget, at the first call; later windows reuse the
    // measured size. This gives a new window its size without building its own widgets.
    static const QSize size = [] {
        QWidget probe;
        Ui::ZKChatFrame form;
        form.setupUi(&probe);
        return probe.size();
    }();
    return size;
}

void ZKChatFrame::ensureForm() const
{
    // `ui` doubles as the "already built" flag, so repeated calls cost nothing. The cast lets
    // const members trigger the build.
    if (!ui)
        const_cast<ZKChatFrame *>(this)->buildForm();
}

void ZKChatFrame::setVisible(bool visible)
{
    // The build has to precede the base call, so that the window first appears with its widgets.
    // Hiding a window that was never shown builds nothing.
    if (visible)
        ensureForm();
    KWWidget::setVisible(visible);
}

// Builds the widgets and then replays what `m_pending` collected. `ui` is set first, so whatever
// is called from here on already takes the built branch of each method. It runs once per window,
// since ensureForm() is guarded by `ui`.
void ZKChatFrame::buildForm()
{
    ui = new Ui::ZKChatFrame;
    ui->setupUi(this);
    ui->textEdit->installEventFilter(this);
    initConnections();
    ui->textEdit->document()->setUndoRedoEnabled(true);

    m_sizeFilter = new ZKSizeableWidgetFilter(this);
    installEventFilter(m_sizeFilter);
    m_sizeFilter->setCanModify(-1);
    ZKSizeableWidgetFilter::setWidgetBorder(this);
    m_sizeFilter->setNinePara(100, 3, 100, 173, QStringLiteral(":/img/chat/chat_back.png"));

    ui->histroyWidget->hide();
    initStyleSheets();

    for (QWidget *label : {static_cast<QWidget *>(ui->lbName), static_cast<QWidget *>(ui->lbPhone),
                           static_cast<QWidget *>(ui->lbMail), static_cast<QWidget *>(ui->lbMood)})
        kw::setTextColor(Qt::white, label);
    ui->lbPixPhone->setPixmap(QPixmap(QStringLiteral(":/img/chat/ico_messagebox_phone.png")));
    ui->lbPixMail->setPixmap(QPixmap(QStringLiteral(":/img/chat/ico_messagebox_email.png")));
    ui->lbPhone->setText(lv::setting(QLatin1String(lv::keys::ServicePhone)));
    ui->lbMail->setText(lv::setting(QLatin1String(lv::keys::ServiceMail)));
    // Everything shown of a peer (and the deployment's contacts) is text, never markup.
    for (QLabel *label : {ui->lbName, ui->lbMood, ui->lbPhone, ui->lbMail, ui->lbCusNick, ui->lbCusAge,
                          ui->lbCusxingzuo, ui->lbCusjibie, ui->lbStatusText})
        label->setTextFormat(Qt::PlainText);

    ui->pbSelect->installEventFilter(this);
    initSendKey();
    kw::setWidgetPalette(ui->widgetStatus, QColor(QStringLiteral("#fff3dc")));
    setWindowIcon(QIcon(QStringLiteral(":/img/zkicon/xiangmu.ico")));
    for (QWidget *w : {static_cast<QWidget *>(ui->lbName), static_cast<QWidget *>(ui->lbPhoto), ui->histroyWidget,
                       static_cast<QWidget *>(ui->lbTousu)})
        w->installEventFilter(this);

    m_imgLoader = new ZKLoadImgFromUrl(this, true);
    connect(m_imgLoader, &ZKLoadImgFromUrl::signalIconPath, this, &ZKChatFrame::slotLoadImgurl);

    // The choice is stored per own account. Any value other than "ctrlenter", an absent one
    // included, selects Enter.
    const lv::SettingsFile shortcut(ownSettingsDir() + QStringLiteral("sendshortcut.ini"));
    if (shortcut->value(QStringLiteral("SendShortcut")).toString() == QLatin1String("ctrlenter"))
        slotCtrlTrigger();
    else
        slotEnterTrigger();

    connect(ui->pageWidget, &ZKPageWidget::currentPage, this, &ZKChatFrame::slotCurrentPage);

    initFontBar();

    ui->textEdit->setFocus();
    // The window's own record of its state, which slotMaxOrNormal() and changeEvent() go by
    // instead of asking Qt alone.
    m_showState = QStringLiteral("normal");
    ui->textEdit->ensureCursorVisible();
    connect(ui->textEdit, &QTextEdit::currentCharFormatChanged, this, &ZKChatFrame::formatChanged);

    // What the window was given before, in the order that shows it as it
    // would have looked.
    const std::unique_ptr<Pending> pending = std::move(m_pending);
    // `m_pending` is null from here on. The calls below must not reach its branches, and they
    // don't, because `ui` is set.
    for (const UserData &user : std::as_const(pending->users))
        setUserData(user);
    // After the records, because setUserData() itself ends by drawing a status and would cover
    // this one.
    if (pending->hasStatus)
        slotUserStatus(m_peer.name, pending->status);
    if (pending->headImage)
        updateHeadImg();
    // After the status and the photo, because both redraw the status bar that carries this notice.
    if (pending->webNotice)
        showWebVersionNotice();
    for (const ZKMessage &msg : std::as_const(pending->messages))
        showMessage(msg);
}

ZKChatFrame::~ZKChatFrame()
{
    // A capture that outlives its window still turns the global key back on.
    if (m_screenshot)
        connect(m_screenshot.data(), &ZKScreenshotLabel::signalEnd, ZKUIManager::instance(),
                [] { ZKUIManager::instance()->setScreenshotShortcutEnabled(true); });
    // Also done in closeEvent(), but a window can be destroyed without being closed. A second run
    // finds no entry with this pointer and changes nothing.
    unregister();
    // Created without a parent in initConnections(), so this window has to delete it.
    delete m_cardWidget;
    delete ui;
}

int ZKChatFrame::openChatCount()
{
    return g_openChatCount;
}

void ZKChatFrame::initConnections()
{
    connect(ui->minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(ui->maximize, &QToolButton::clicked, this, &ZKChatFrame::slotMaxOrNormal);
    connect(ui->close, &QToolButton::clicked, this, &QWidget::close);
    m_cardWidget = new ZKCardWidget(nullptr);
    buildEmotionTable();
}

void ZKChatFrame::initStyleSheets()
{
    ZKChatFormStyle::apply(ui);
}

void ZKChatFrame::placeInCascade()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The offset is taken before the count goes up, so with no chat open the window is centred. On
    // a 1920x1040 work area at the origin, a 600x500 window goes to (660, 270); with two chats
    // open, both coordinates grow by twice CascadeStep.
    const int offset = CascadeStep * g_openChatCount;
    move(area.x() + (area.width() - width()) / 2 + offset, area.y() + (area.height() - height()) / 2 + offset);
    ++g_openChatCount;
}

// Callers append a file name straight to the result, with no separator of their own.
QString ZKChatFrame::ownSettingsDir() const
{
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const zkVCard self = ZKPeerDirectory::instance()->getSelfCard();
    return mm->settingsDir(mm->ownAccount(QString::fromStdString(self.username)));
}

// Makes `data` the window's peer record. Without a form it sets the title and revises the pending
// list, to be drawn by buildForm(); with one it refills the header, photo and service panel and
// ends in slotUserStatus(), which draws photo and status bar together. It may be called again for
// the same peer, as slotStrangerCard() does with a new card.
void ZKChatFrame::setUserData(UserData data)
{
    if (!ui) {
        m_peer = data;
        m_isService = m_peer.groups.contains(kw::LORVA_NORMAL_SERVICE);
        const std::string &nick = m_peer.card.nick_name;
        setWindowTitle(QString::fromStdString(nick.empty() ? m_peer.card.username : nick));
        // This record sets everything a record shows; of the earlier ones
        // only service records leave labels that it may keep.
        QList<UserData> &users = m_pending->users;
        // With a service record A and an ordinary record B waiting, adding C leaves A, C. On
        // replay A fills the service labels first, and C then overwrites what it sets itself.
        users.erase(std::remove_if(users.begin(), users.end(),
                                   [](const UserData &u) { return !u.groups.contains(kw::LORVA_NORMAL_SERVICE); }),
                    users.end());
        users.append(data);
        // Anything noted before this record is void, because replaying the record draws the
        // status, photo and bar anew. What arrives afterwards sets these flags again.
        m_pending->hasStatus = false;
        m_pending->headImage = false;
        m_pending->webNotice = false;
        return;
    }
    m_peer = data;
    zkFriendsDatas *friends = zkFriendsDatas::datasInstance();
    ui->tbQuickReply->setVisible(friends->isCustomerLogined());
    ui->pbSurvey->hide();
    m_isService = m_peer.groups.contains(kw::LORVA_NORMAL_SERVICE);
    const zkVCard &card = m_peer.card;
    if (m_isService)
        fillServicePanel(card);
    else
        ui->customWidget->hide();

    const QString unescaped = kw::replaceStr(QString::fromStdString(m_peer.name), RevertAt);
    const QString nick = QString::fromStdString(card.nick_name);
    const QString shownName = nick.isEmpty() ? unescaped : nick;
    if (m_isService)
        ui->lbName->setText(kw::codec("Lorvanet.") + shownName + QStringLiteral(" - ")
                            + QString::fromStdString(card.service_no));
    else
        ui->lbName->setText(shownName);
    // Without a nickname the title falls back to the card's user name, while the header label
    // falls back to the peer's name.
    setWindowTitle(nick.isEmpty() ? QString::fromStdString(card.username) : nick);

    QString mood = QString::fromStdString(card.signature);
    // Line breaks are removed, not replaced by a space, so two lines run together. This precedes
    // the shortening, so they do not count towards its length.
    mood.remove(QLatin1Char('\n'));
    ui->lbMood->setText(kw::getSomeChar(mood, 35));

    QString small, large;
    ZKPeerDirectory::instance()->localHpPath(QString::fromStdString(card.avatar), small, large);
    // Kept without any presence mark, as the base for each redraw. It has to be loaded before
    // slotUserStatus() below, which paints from it.
    m_headPixmap = ZKHeadPhoto::load(large);

    const std::string &name = m_peer.name;
    bool listedService = false;
    const QList<UserData> service = friends->getUsersOfGroup(kw::LORVA_NORMAL_SERVICE);
    for (const UserData &user : service)
        listedService = listedService || user.name == name;
    // Members of the service group, and peers whose record is in the "stranger" group, use the
    // status carried by the record. For anyone else the friend list is asked by name. The service
    // test goes by the group's current members, not by `m_isService`, which comes from the
    // record's own groups.
    if (listedService)
        slotUserStatus(name, m_peer.status);
    else if (!m_peer.groups.contains(QStringLiteral("stranger")))
        slotUserStatus(name, friends->getUserStatus(name));
    else
        slotUserStatus(name, m_peer.status);
}

void ZKChatFrame::fillServicePanel(const zkVCard &card)
{
    ui->customWidget->show();
    ui->lbCusNick->setText(QString::fromStdString(card.nick_name));
    // Only "2" selects the woman's picture; any other value, an empty one included, gives the
    // man's.
    ui->lbXingbie->setPixmap(QPixmap(card.sex == "2" ? QStringLiteral(":/img/add/sex_woman.png")
                                                      : QStringLiteral(":/img/add/sex_man.png")));
    // A birthday not given leaves the labels with the text they had.
    const ZKCardBirth birth = ZKCardBirth::fromCard(card.birthday);
    if (birth.isGiven()) {
        ui->lbCusAge->setText(birth.ageText());
        ui->lbCusxingzuo->setText(birth.constellation());
    }
    ui->lbCusjibie->setText(QString::fromStdString(card.level_name));
    ui->lbTousuPhoto->setPixmap(QPixmap(QStringLiteral(":/img/chat/ico_messagebox_complain.png")));

    const QString address = QString::fromStdString(card.service_photo);
    const QString file = kw::getNameByUrl(address);
    // A picture already on disk is shown at once. Otherwise it is requested, and slotLoadImgurl()
    // sets it when it arrives. With no address the label keeps what it had.
    if (!address.isEmpty() && QFileInfo::exists(file))
        ui->lbCustomPhoto->setPixmap(kw::outsidePicture(file, ui->lbCustomPhoto->maximumSize()));
    else if (!address.isEmpty())
        m_imgLoader->setImgList(QStringList{address});
}

void ZKChatFrame::showStatusBar(const QString &picture, const QString &text)
{
    ui->widgetStatus->show();
    ui->lbStatus->setPixmap(QPixmap(picture));
    ui->lbStatusText->setText(text);
}

void ZKChatFrame::followConnection()
{
    // The unique connection keeps a repeated call from delivering each presence twice.
    connect(ZKXmppThread::xmppInstance(), &ZKXmppThread::signalRosterStatus, this, &ZKChatFrame::slotUserStatus,
            Qt::UniqueConnection);
}

// Draws the peer's presence: greyed photo when offline or hidden, a corner mark and notice for the
// three states in the table, and the plain photo without a bar for anything else. The signal
// reports all users, so other names are dropped first. setUserData() and updateHeadImg() call it
// directly to redraw after a change of photo.
void ZKChatFrame::slotUserStatus(std::string user, std::string status)
{
    if (user != m_peer.name)
        return;
    // Stored before the test for the form, so that updateHeadImg() can redraw with the latest
    // status in either case.
    m_shownStatus = status;
    if (!ui) {
        // A presence sets the photo and the status bar whole.
        m_pending->hasStatus = true;
        m_pending->status = status;
        m_pending->headImage = false;
        m_pending->webNotice = false;
        return;
    }
    const QString text = QString::fromStdString(status);
    if (text == QLatin1String("Unavailable") || text == kw::codec("隐身")) {
        ui->lbPhoto->setPixmap(m_headPixmap);
        auto *grey = new QGraphicsColorizeEffect(this);
        grey->setColor(Qt::darkGray);
        ui->lbPhoto->setGraphicsEffect(grey); // deletes the former one
        showStatusBar(QStringLiteral(":/img/chat/msg-offline.png"), kw::codec(" 对方离线或者隐身,可能无法立即回复"));
        return;
    }
    static const struct {
        const char *status;
        const char *picture;
        const char *notice;
    } marked[] = {
        {"离开", ":/img/main/status_leave.png", " 对方离开,可能无法立即回复"},
        {"忙碌", ":/img/main/status_busy.png", " 对方忙碌,可能无法立即回复"},
        {"游戏中", ":/img/main/status_game.png", " 对方游戏中,可能无法立即回复"},
    };
    // Takes off the grey left by an earlier offline state, both for the marked states and for the
    // plain photo below.
    ui->lbPhoto->setGraphicsEffect(nullptr);
    for (const auto &entry : marked) {
        if (text != kw::codec(entry.status))
            continue;
        // The mark goes on a copy, so `m_headPixmap` stays plain for the next status. On a 100x100
        // photo it is drawn at (84, 84). A null photo is skipped, since a painter cannot work on
        // it.
        QPixmap photo = m_headPixmap.copy();
        if (!photo.isNull()) {
            QPainter painter(&photo);
            painter.drawPixmap(photo.width() - 16, photo.height() - 16, QPixmap(QLatin1String(entry.picture)));
        }
        ui->lbPhoto->setPixmap(photo);
        showStatusBar(QLatin1String(entry.picture), kw::codec(entry.notice));
        return;
    }
    ui->lbPhoto->setPixmap(m_headPixmap);
    // This also removes a web version notice, which uses the same bar.
    ui->widgetStatus->hide();
}

void ZKChatFrame::slotStrangerCard(std::string user)
{
    // Cards are filed by roster key, the friend's on its roster entry and
    // anyone else's among the strangers.
    const QString key = QString::fromStdString(user);
    if (key != zkFriendsDatas::rosterKey(QString::fromStdString(m_peer.name)))
        return;
    ZKPeerDirectory *directory = ZKPeerDirectory::instance();
    // The roster is searched first, then the strangers. An empty name means nothing was found, and
    // then the window stays as it is.
    UserData record = directory->getUserData(key);
    if (record.name.empty())
        record = directory->getStrangerUserData(key);
    if (record.name.empty())
        return;
    // The card is shown beside the window's photo.
    ensureForm();
    ZKUIManager *manager = ZKUIManager::instance();
    manager->downloadHeadPhotos();
    manager->updateHeadImg(m_peer.name);
    // A stranger stays a stranger: the card is shown, never put into the roster.
    m_peer.card = record.card;
    // Only the card was replaced, so the name, groups and recorded status of the peer are retained
    // through the refill.
    setUserData(m_peer);
    // Cards also arrive unasked (the roster's at a reconnect, other windows'
    // requests): the card window opens for the click that asked.
    if (!m_cardRequested)
        return;
    // Reset so that one click opens the card window once; later unasked cards just refresh the
    // chat.
    m_cardRequested = false;
    // The photo as set on the label, with a corner mark if there is one. The offline grey is an
    // effect on the label and not part of this pixmap.
    const QPixmap shown = ui->lbPhoto->pixmap();
    m_cardWidget->setCard(&shown, m_peer.card);
    m_cardWidget->show();
}

void ZKChatFrame::slotLoadImgurl(QString src, QString dest)
{
    ensureForm();
    // A download can finish after the card has changed, so the picture is used only if its source
    // is still the address on the current card.
    if (src == QString::fromStdString(m_peer.card.service_photo))
        ui->lbCustomPhoto->setPixmap(kw::outsidePicture(dest, ui->lbCustomPhoto->maximumSize()));
}

void ZKChatFrame::updateHeadImg()
{
    if (!ui) {
        // Only the request is noted; the photo file is looked up when buildForm() replays it.
        m_pending->headImage = true;
        return;
    }
    QString small, large;
    ZKPeerDirectory::instance()->localHpPath(QString::fromStdString(m_peer.card.avatar), small, large);
    m_headPixmap = ZKHeadPhoto::load(large);
    // The fresh photo with the peer's presence on it, as before.
    slotUserStatus(m_peer.name, m_shownStatus);
}

bool ZKChatFrame::inputHasFocus() const
{
    return ui && ui->textEdit->hasFocus();
}

void ZKChatFrame::appendMessage(ZKMessage msg)
{
    // Kept for every message, the web version notice included, although that one returns below
    // without being counted.
    m_lastMessage = msg;
    // The pictures are in their files already; the record keeps their names
    // only, so a long conversation costs no picture bytes here.
    for (auto &picture : m_lastMessage.filenames)
        std::string().swap(picture.second);
    if (msg.msgformat == WebVersionNotice) {
        if (ui)
            showWebVersionNotice();
        else
            m_pending->webNotice = true;
        return;
    }
    // A message that waits for the form is stored without its picture bytes, so showing it later
    // depends on the files in the message manager's temporary directory.
    ++m_shownCount;
    if (ui)
        showMessage(msg);
    else
        m_pending->messages.append(m_lastMessage);
}

void ZKChatFrame::showWebVersionNotice()
{
    showStatusBar(QStringLiteral(":/img/chat/msg-offline.png"), kw::codec(" 对方正在使用网页版，无法查看/回复您的消息。"));
}

void ZKChatFrame::showMessage(const ZKMessage &msg)
{
    const std::string &sender = msg.nick.empty() ? msg.msgfrom : msg.nick;
    // The last argument is the message id that a failure tip refers to. Received messages have no
    // such tip, hence -1, as in slotCurrentPage().
    ui->teMsg->appendMsgHeader(QString::fromStdString(sender), QString::fromStdString(msg.msgtime), 1, -1);
    // The message manager already wrote the pictures when the message came;
    // writing them again from a record reloaded from the store (which carries
    // no picture data) would empty the files.
    ui->teMsg->appendMsgBody(msg, kw::picturePaths(msg, ZKMessageManager::mmInstance()->tempDir()));
}

void ZKChatFrame::on_tbMsgHistory_toggled(bool checked)
{
    ensureForm();
    // Read before the minimum width is raised, because that can itself widen the window and the
    // panel's width would then be added twice. If the window is 600 wide and the panel adds 300,
    // the result is 900.
    const int w = width();
    const int extra = m_isService ? HistoryWidthService : HistoryWidthOther;
    if (checked) {
        ui->customWidget->hide();
        ui->histroyWidget->show();
        setMinimumWidth(m_isService ? MinimumWidthService : MinimumWidthOther);
        resize(w + extra, height());
        ZKSizeableWidgetFilter::setWidgetBorder(this);
        // Loaded afresh each time the panel opens. The last page is shown first; with no pages the
        // view is left empty of history.
        m_history.load(QString::fromStdString(m_peer.name));
        const int pages = m_history.pageCount();
        ui->pageWidget->setMaximumPage(pages);
        if (pages != 0)
            slotCurrentPage(pages);
    } else {
        ui->histroyWidget->hide();
        if (m_isService)
            ui->customWidget->show();
        // The minimum is lowered before the resize; a window cannot be made narrower than its
        // minimum, so the reverse order could leave it at the open panel's width.
        setMinimumWidth(MinimumWidthClosed);
        resize(w - extra, height());
        ZKSizeableWidgetFilter::setWidgetBorder(this);
        ui->teMsgHistory->clear();
    }
}

void ZKChatFrame::slotCurrentPage(int page)
{
    ensureForm();
    ui->teMsgHistory->clear();
    const zkVCard self = ZKPeerDirectory::instance()->getSelfCard();
    const QString ownName = QString::fromStdString(self.nick_name.empty() ? self.username : self.nick_name);
    const zkVCard &card = m_peer.card;
    const QString peerName = QString::fromStdString(card.nick_name.empty() ? card.username : card.nick_name);
    // Failure tips are collected and put on after the loop, when all messages of the page have
    // been appended. showSendFailedTip() finds a message by the id given in its header, which only
    // sent messages carry.
    QList<int> unconfirmed;
    for (const ZKChatHistoryPages::Entry &entry : m_history.page(page)) {
        const ZKMessage &msg = entry.msg;
        const bool sent = msg.type == ZKMessage::Sent;
        ui->teMsgHistory->appendMsgHeader(sent ? ownName : peerName, QString::fromStdString(msg.msgtime), msg.type,
                                          sent ? int(msg.id) : -1);
        ui->teMsgHistory->appendMsgBody(msg, entry.picturePaths);
        if (entry.unconfirmed)
            unconfirmed.append(int(msg.id));
    }
    for (int id : std::as_const(unconfirmed))
        ui->teMsgHistory->showSendFailedTip(id);
}

void ZKChatFrame::slotMaxOrNormal()
{
    ensureForm();
    // Decided by the window's own state: Qt no longer reports the window as
    // maximised once the resize filter has laid it on the work area.
    if (m_showState == QLatin1String("max")) {
        ui->maximize->setStyleSheet(ZKChatFormStyle::maximizeButton(false));
        m_showState = QStringLiteral("normal");
        // The native window still counts as maximised: the window manager
        // is told, then the window takes back its place and size.
        if (QWindow *native = windowHandle())
            native->setWindowStates(Qt::WindowNoState);
        showNormal();
        if (m_normalGeometry.isValid())
            setGeometry(m_normalGeometry);
    } else {
        ui->maximize->setStyleSheet(ZKChatFormStyle::maximizeButton(true));
        // Taken before showMaximized(), otherwise the maximised rectangle would be saved and there
        // would be no place to return to.
        m_normalGeometry = geometry();
        m_showState = QStringLiteral("max");
        showMaximized();
    }
    activateWindow();
}

void ZKChatFrame::changeEvent(QEvent *event)
{
    KWWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    // Only a step from minimised to not minimised passes. The showMaximized() or showNormal() call
    // below causes a further state change, but its old state is no longer minimised, so it returns
    // here and does not loop.
    if (!change->oldState().testFlag(Qt::WindowMinimized) || isMinimized())
        return;
    // Restored from the taskbar: back to the state the window had, not to
    // whatever the window manager chose.
    if (m_showState == QLatin1String("max") && !isMaximized())
        showMaximized();
    else if (m_showState == QLatin1String("normal") && isMaximized())
        showNormal();
}

void ZKChatFrame::keyPressEvent(QKeyEvent *event)
{
    // Serves focus outside the input; Alt+C typed in the input is taken by eventFilter() first.
    if (isAltC(event)) {
        close();
        event->accept();
        return;
    }
    KWWidget::keyPressEvent(event);
}

// Handles events of single form widgets: the send key menu, keys in the input, clicks on photo and
// name, the history panel's border and the complaint link. Returning true keeps the event from the
// widget, returning false lets the widget handle it as usual.
bool ZKChatFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (!ui)
        return KWWidget::eventFilter(watched, event);
    if (watched == ui->pbSelect) {
        if (!isLeftPress(event))
            return false;
        // The menu opens at the button's lower left corner, and exec() returns only when it is
        // closed. The press is then swallowed, so the button itself never sees it.
        m_sendKeyMenu->exec(ui->pbSelect->mapToGlobal(QPoint(0, ui->pbSelect->height())));
        return true;
    }
    if (watched == ui->textEdit) {
        if (event->type() == QEvent::KeyPress && isAltC(static_cast<QKeyEvent *>(event))) {
            close();
            return true;
        }
        // The result decides whether the input still receives the key, so handleSendKey() must
        // return false for ordinary typing.
        if (event->type() == QEvent::KeyPress)
            return handleSendKey(static_cast<QKeyEvent *>(event));
        return false;
    }
    if (watched == ui->lbPhoto || watched == ui->lbName) {
        if (!isLeftPress(event))
            return false;
        // Set before the request, so that a card arriving at once already finds it and opens the
        // card window.
        m_cardRequested = true;
        ZKPeerDirectory::instance()->fetchCard(m_peer.name);
        return true;
    }
    if (watched == ui->histroyWidget && event->type() == QEvent::Paint) {
        // The panel paints its background first; its left border goes on top.
        static_cast<QObject *>(ui->histroyWidget)->event(event);
        QPainter painter(ui->histroyWidget);
        painter.setPen(QPen(QColor(QStringLiteral("#d3e2ef")), 3));
        painter.drawLine(0, 0, 0, ui->histroyWidget->height());
        return true;
    }
    if (watched == ui->lbTousu) {
        switch (event->type()) {
        case QEvent::Enter:
            ui->lbTousu->setCursor(Qt::PointingHandCursor);
            return true;
        case QEvent::Leave:
            ui->lbTousu->setCursor(Qt::ArrowCursor);
            return true;
        case QEvent::MouseButtonPress:
            if (!isLeftPress(event))
                break;
            {
                ZKPeerDirectory *directory = ZKPeerDirectory::instance();
                kw::openUrl(kw::tokenPageAddress(kw::URL_COMPLAINT,
                                                 QString::fromStdString(directory->getSelfCard().uid),
                                                 directory->getToken()));
            }
            return true;
        default:
            break;
        }
    }
    return KWWidget::eventFilter(watched, event);
}

void ZKChatFrame::closeEvent(QCloseEvent *event)
{
    unregister();
    // A window can get more than one close event; the flag makes sure it is taken off the count,
    // and its font written, just once.
    if (!m_closed) {
        m_closed = true;
        --g_openChatCount;
        // A window never built has no typing font of its own to keep.
        if (ui)
            ZKTypingFont::write(ownSettingsDir() + QStringLiteral("font.ini"), m_inputFont, m_inputColor);
    }
    event->accept();
}

void ZKChatFrame::on_pbClose_clicked()
{
    close();
}

void ZKChatFrame::unregister()
{
    // Removed by pointer: the window may have been registered under a name
    // other than the one its record carries (a stranger's record has none).
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    // A local list is walked, because removing entries changes the manager's own registry during
    // the loop. The loop goes on after a hit, so a window registered under two names loses both.
    const QList<QString> peers = mm->chatFrameList();
    for (const QString &peer : peers) {
        if (mm->getChatFrame(peer) == this)
            mm->romoveChatFrame(peer);
    }
}

namespace {

void warnPicturesTooLarge(QWidget *parent)
{
    // The limit is shown in whole megabytes, rounded down: 2621440 bytes would read as 2.
    QMessageBox::warning(parent, kw::codec("系统消息"),
                         kw::codec("图片太大，无法发送：每条消息的图片合计不能超过 %1 MB。")
                             .arg(kw::MaxPictureBytes / (1024 * 1024)));
}

void warnTooManyPictures(QWidget *parent)
{
    QMessageBox::warning(parent, kw::codec("系统消息"),
                         kw::codec("图片太多，无法发送：每条消息最多 %1 张图片。")
                             .arg(kw::MaxPicturesPerMessage));
}

} // namespace

// Sends what the input holds. The message is checked first, and each refusal returns before an id
// is taken or the input is cleared. After that the order is fixed: hand over decoded pictures,
// clear the input, show the message, queue it.
void ZKChatFrame::on_pbSend_clicked()
{
    ensureForm();
    ZKOutgoingMessage out =
        ZKOutgoingMessage::scan(ui->textEdit->document(), ui->teMsg->getEmotionMap(), kw::MaxPictureBytes);
    if (out.status == ZKOutgoingMessage::Empty)
        return;
    if (out.status == ZKOutgoingMessage::TooLarge) {
        // The input stays as it is, so the user can take a picture out.
        warnPicturesTooLarge(this);
        return;
    }
    if (out.status == ZKOutgoingMessage::TooManyPictures) {
        warnTooManyPictures(this);
        return;
    }
    const zkVCard self = ZKPeerDirectory::instance()->getSelfCard();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    ZKMessage msg;
    // The same id goes into the shown header and the queued message, which is how a later
    // confirmation or failure finds its entry in the view.
    msg.id = ZKMessageManager::mmInstance()->produceMessageId();
    msg.type = ZKMessage::Sent;
    msg.msgbody = out.body.toStdString();
    msg.nick = m_peer.card.nick_name;
    msg.msgformat = out.format.toStdString();
    msg.msgtime = stamp.toStdString();
    msg.color = m_inputColor.name().toStdString();
    msg.font = ui->textEdit->font();
    msg.msgfrom = self.username;
    msg.msgto = m_peer.name;
    // A staff account's survey request goes out but is neither shown nor kept.
    const bool survey = zkFriendsDatas::datasInstance()->isCustomerLogined() && out.body == kw::LV_SatisfactionSurvey;

    // The view shows the pictures the input has already decoded, where they
    // fit it; others it reads itself.
    for (const QString &path : std::as_const(out.picturePaths)) {
        if (path.isEmpty())
            continue;
        // Pictures are handed over under the name derived from their path, before appendMsgBody()
        // needs them and before the input is cleared.
        const QString name = kw::chatImageName(path);
        ui->teMsg->adoptPicture(name, ui->textEdit->decodedPicture(name));
    }
    ui->textEdit->clear();
    if (!survey) {
        ui->teMsg->appendMsgHeader(QString::fromStdString(self.nick_name.empty() ? self.username : self.nick_name),
                                   stamp, 0, int(msg.id));
        ui->teMsg->appendMsgBody(msg, out.picturePaths);
    }
    // This must stay last: `msg` and `out` are moved away, so the view has to have read the body
    // and the picture paths by now.
    m_sendQueue->send(std::move(msg), std::move(out), self.nick_name, survey);
}

void ZKChatFrame::slotHandleMsgId(int msgId)
{
    m_sendQueue->checkMessage(msgId);
}

void ZKChatFrame::showSendCheck(int msgId, bool confirmed)
{
    ensureForm();
    if (confirmed) {
        qCInfo(lvUi).noquote() << "confirmed:" << msgId;
        // A confirmation can come after the message was already marked as failed, so the tip is
        // taken off again.
        ui->teMsg->removeSendFailedTip(msgId);
    } else if (ui->teMsg->showSendFailedTip(msgId)) {
        qCInfo(lvUi).noquote() << "failed:" << msgId;
    }
}

void ZKChatFrame::showSendTooLarge(int msgId)
{
    // A picture grew past the limit after it was measured: the view shows
    // the message, so it shows it as not sent.
    ensureForm();
    // Comes before the tip, so that a message the view has yet to append is present when the tip
    // looks for its id.
    ui->teMsg->appendPendingNow();
    ui->teMsg->showSendFailedTip(msgId);
    warnPicturesTooLarge(this);
}

void ZKChatFrame::on_pbSurvey_clicked()
{
    ensureForm();
    ui->textEdit->clear();
    // The request travels through the input so that on_pbSend_clicked() can send it in the usual
    // way and recognise it by its text. It replaces any draft, and answering No leaves the input
    // empty.
    ui->textEdit->insertPlainText(kw::LV_SatisfactionSurvey);
    const auto answer = QMessageBox::warning(nullptr, kw::codec("系统消息"), kw::codec("确定发送满意度调查消息？"),
                                             QMessageBox::Yes | QMessageBox::No);
    // Closing the box or pressing Escape also counts as No, because that is its only rejecting
    // button.
    if (answer == QMessageBox::No)
        ui->textEdit->clear();
    else
        on_pbSend_clicked();
}
