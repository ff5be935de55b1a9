#include "zkchatframe.h"
#include "ui_zkchatframe.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCursor>
#include <QWindow>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFontDatabase>
#include <QFileInfo>
#include <QGraphicsColorizeEffect>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QTextDocument>
#include <QThreadPool>
#include <QtAlgorithms>
#include <QPointer>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextImageFormat>

#include "kwchatpictures.h"
#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "zkheadphoto.h"
#include "lvconfig.h"
#include "lvsettingsfile.h"
#include "lvuilog.h"
#include "zkcardwidget.h"
#include "zkfriendsdatas.h"
#include "zkloadimgfromurl.h"
#include "zkmessagemanager.h"
#include "zkmessagepictures.h"
#include "zkmoviefactory.h"
#include "zkpeerdirectory.h"
#include "zkquickreplyfile.h"
#include "zkscreenshotlabel.h"
#include "zksizeablewidgetfilter.h"
#include "zktypingfont.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"
#include "msgsendedstatus.h"
#include "zkchatelements.h"
#include <gloox/tag.h>
#include "zkoutgoingmessage.h"

const char *const ZKChatFrame::WebVersionNotice = "系统消息：对方正在使用网页版，无法查看/回复您的消息。";

namespace {

int g_openChatCount = 0;

std::function<QString()> g_openFileNameProvider;
std::function<QColor(const QColor &)> g_colorProvider;
std::function<void(ZKScreenshotLabel *)> g_screenshotPreparer;

// A button drawn by three pictures: `rest`, `hover` and `down` in the state
// `downState` ("pressed" or "checked").
QString pictureButtonStyle(const char *type, const QString &rest, const QString &hover, const QString &down,
                           const char *downState = "pressed")
{
    return QStringLiteral("%1{border:none;border-image:url(%2);}%1:hover{border:none;border-image:url(%3);}"
                          "%1:%5{border:none;border-image:url(%4);}")
        .arg(QLatin1String(type), rest, hover, down, QLatin1String(downState));
}

QString maximizeStyle(const QString &kind)
{
    const QString stem = QStringLiteral(":/img/chat/button_%1_").arg(kind);
    return pictureButtonStyle("QToolButton", stem + QLatin1String("normal.png"), stem + QLatin1String("hover.png"),
                              stem + QLatin1String("active.png"));
}

// A picture's file name comes from the sender: only its last part names a
// file in the temporary folder.
QString pictureFileName(const std::string &name)
{
    QString text = QString::fromStdString(name);
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString base = QFileInfo(text).fileName();
    if (base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    return base;
}

QStringList picturePaths(const ZKMessage &msg)
{
    const QString folder = ZKMessageManager::mmInstance()->tempDir();
    QStringList paths;
    // A name that is no file name (the place of a picture that never came)
    // gives no path: the view shows the placeholder.
    for (const auto &picture : msg.filenames) {
        const QString name = pictureFileName(picture.first);
        paths << (name.isEmpty() ? QString() : folder + name);
    }
    return paths;
}

bool isLeftPress(QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
}

bool isAltC(QKeyEvent *event)
{
    return event->modifiers() == Qt::AltModifier && event->key() == Qt::Key_C;
}

} // namespace

ZKChatFrame::ZKChatFrame(QWidget *parent)
    : KWWidget(parent)
    , m_pending(std::make_unique<Pending>())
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
    connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this, &ZKChatFrame::slotStrangerCard);
    placeInCascade();
}

QSize ZKChatFrame::formSize()
{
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
    if (!ui)
        const_cast<ZKChatFrame *>(this)->buildForm();
}

void ZKChatFrame::setVisible(bool visible)
{
    if (visible)
        ensureForm();
    KWWidget::setVisible(visible);
}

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

    const lv::SettingsFile shortcut(ownSettingsDir() + QStringLiteral("sendshortcut.ini"));
    if (shortcut->value(QStringLiteral("SendShortcut")).toString() == QLatin1String("ctrlenter"))
        slotCtrlTrigger();
    else
        slotEnterTrigger();

    connect(ui->pageWidget, &ZKPageWidget::currentPage, this, &ZKChatFrame::slotCurrentPage);

    initFontBar();

    ui->textEdit->setFocus();
    m_showState = QStringLiteral("normal");
    ui->textEdit->ensureCursorVisible();
    connect(ui->textEdit, &QTextEdit::currentCharFormatChanged, this, &ZKChatFrame::formatChanged);

    // What the window was given before, in the order that shows it as it
    // would have looked.
    const std::unique_ptr<Pending> pending = std::move(m_pending);
    for (const UserData &user : std::as_const(pending->users))
        setUserData(user);
    if (pending->hasStatus)
        slotUserStatus(m_peer.name, pending->status);
    if (pending->headImage)
        updateHeadImg();
    if (pending->webNotice)
        showWebVersionNotice();
    for (const ZKMessage &msg : std::as_const(pending->messages))
        showMessage(msg);
}

ZKChatFrame::~ZKChatFrame()
{
    sendWaitingOnClose();
    // A capture that outlives its window still turns the global key back on.
    if (m_screenshot)
        connect(m_screenshot.data(), &ZKScreenshotLabel::signalEnd, ZKUIManager::instance(),
                [] { ZKUIManager::instance()->setScreenshotShortcutEnabled(true); });
    unregister();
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
    ui->close->setStyleSheet(pictureButtonStyle("QToolButton", QStringLiteral(":/img/pub_btn/button_close_normal.png"),
                                                QStringLiteral(":/img/pub_btn/button_close_hover.png"),
                                                QStringLiteral(":/img/pub_btn/button_close_active.png")));
    ui->minimize->setStyleSheet(pictureButtonStyle("QToolButton", QStringLiteral(":/img/pub_btn/button_min_normal.png"),
                                                   QStringLiteral(":/img/pub_btn/button_min_hover.png"),
                                                   QStringLiteral(":/img/pub_btn/button_min_active.png")));
    ui->maximize->setStyleSheet(maximizeStyle(QStringLiteral("max")));

    const QList<QToolButton *> tools = {ui->tbFont, ui->tbExpress, ui->tbTrans, ui->tbPrintScreen};
    for (int i = 0; i < tools.size(); ++i) {
        const QString stem = QStringLiteral(":/img/chat/icon-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        tools[i]->setStyleSheet(pictureButtonStyle("QToolButton", stem + QLatin1String(".png"),
                                                   stem + QLatin1String("-hover.png"),
                                                   stem + QLatin1String("-click.png"), "checked"));
    }
    ui->tbMsgHistory->setStyleSheet(pictureButtonStyle("QToolButton",
                                                       QStringLiteral(":/img/chat/icon-07-msghis-default.png"),
                                                       QStringLiteral(":/img/chat/icon-07-msghis-hover.png"),
                                                       QStringLiteral(":/img/chat/icon-07-msghis-click.png"),
                                                       "checked"));
    const QString plain = pictureButtonStyle("QPushButton", QStringLiteral(":/img/chat/button-01.png"),
                                             QStringLiteral(":/img/chat/button-01-hover.png"),
                                             QStringLiteral(":/img/chat/button-01-click.png"));
    for (QPushButton *button : {ui->tbQuickReply, ui->pbClose, ui->pbSurvey})
        button->setStyleSheet(plain);
    ui->pbSend->setStyleSheet(pictureButtonStyle("QPushButton", QStringLiteral(":/img/chat/button-02-left.png"),
                                                 QStringLiteral(":/img/chat/button-02-left_hover.png"),
                                                 QStringLiteral(":/img/chat/button-02-left_click.png")));
    ui->pbSelect->setStyleSheet(pictureButtonStyle("QPushButton", QStringLiteral(":/img/chat/button-02-right.png"),
                                                   QStringLiteral(":/img/chat/button-02-right_hover.png"),
                                                   QStringLiteral(":/img/chat/button-02-right_click.png")));
    ui->histroyWidget->setStyleSheet(QStringLiteral("border-style:none;background-color:#f0f7fa;"));
    ui->pageWidget->setStyleSheet(QStringLiteral("border-style:none;background-color:transparent;"));
    ui->textEdit->setStyleSheet(QStringLiteral("QTextEdit{border-style:none;}"));
    ui->textEdit->horizontalScrollBar()->setStyleSheet(scrollBarHorStyle);
    ui->textEdit->verticalScrollBar()->setStyleSheet(scrollBarVerStyle);
    ui->teMsg->setStyleSheet(QStringLiteral("margin-left:3px;border-style:none;"));
    for (QTextEdit *view : {static_cast<QTextEdit *>(ui->teMsg), static_cast<QTextEdit *>(ui->teMsgHistory)}) {
        view->horizontalScrollBar()->setStyleSheet(scrollBarHorStyle);
        view->verticalScrollBar()->setStyleSheet(scrollBarVerStyleForTextEdit);
    }
    ui->teMsgHistory->horizontalScrollBar()->setMouseTracking(true);
    ui->teMsgHistory->verticalScrollBar()->setMouseTracking(true);
    ui->customWidget->setStyleSheet(QStringLiteral("background-color:#d3e2ef"));

    const QList<QPair<QToolButton *, const char *>> fontButtons = {
        {ui->tbBold, "bold"}, {ui->tbItalic, "italic"}, {ui->tbUnderline, "overline"}, {ui->tbColor, "color"}};
    for (const auto &[button, stem] : fontButtons) {
        const QString base = QStringLiteral(":/img/chat/%1-").arg(QLatin1String(stem));
        button->setStyleSheet(pictureButtonStyle("QToolButton", base + QLatin1String("default.png"),
                                                 base + QLatin1String("hover.png"), base + QLatin1String("click.png"),
                                                 "checked"));
    }
    for (QComboBox *box : {static_cast<QComboBox *>(ui->cbFontType), ui->cbFontSize}) {
        box->setStyleSheet(comboxStyle);
        box->view()->verticalScrollBar()->setStyleSheet(scrollBarVerStyleForComboBox);
    }
}

void ZKChatFrame::initSendKey()
{
    m_sendKeyMenu = new QMenu(this);
    m_enterAction = m_sendKeyMenu->addAction(QStringLiteral("按Enter键发送"));
    m_enterAction->setData(QStringLiteral("enter"));
    m_enterAction->setCheckable(true);
    m_enterAction->setChecked(true);
    connect(m_enterAction, &QAction::triggered, this, &ZKChatFrame::slotEnterTrigger);
    m_ctrlEnterAction = m_sendKeyMenu->addAction(QStringLiteral("按Ctrl+Enter键发送"));
    m_ctrlEnterAction->setData(QStringLiteral("ctrlenter"));
    m_ctrlEnterAction->setCheckable(true);
    connect(m_ctrlEnterAction, &QAction::triggered, this, &ZKChatFrame::slotCtrlTrigger);
}

void ZKChatFrame::initFontBar()
{
    ui->widgetFont->hide();
    ui->cbFontType->setWritingSystem(QFontDatabase::Any);
    const ZKTypingFont typing = ZKTypingFont::read(ownSettingsDir() + QStringLiteral("font.ini"), ui->textEdit->font());
    m_inputFont = typing.font;
    m_inputColor = typing.color;
    // Setting a control runs its slot, which re-sets the (empty) input box.
    ui->cbFontType->setCurrentFont(m_inputFont);
    const int sizeIndex = m_inputFont.pointSize() - 8;
    if (sizeIndex >= 0 && sizeIndex < ui->cbFontSize->count())
        ui->cbFontSize->setCurrentIndex(sizeIndex);
    ui->tbBold->setChecked(m_inputFont.bold());
    ui->tbItalic->setChecked(m_inputFont.italic());
    ui->tbUnderline->setChecked(m_inputFont.underline());
    if (typing.colorChosen)
        ui->tbColor->setChecked(true);
    ui->textEdit->setCurrentFont(m_inputFont);
    ui->textEdit->setFont(m_inputFont);
    ui->textEdit->setTextColor(m_inputColor);
}

void ZKChatFrame::placeInCascade()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int offset = CascadeStep * g_openChatCount;
    move(area.x() + (area.width() - width()) / 2 + offset, area.y() + (area.height() - height()) / 2 + offset);
    ++g_openChatCount;
}

QString ZKChatFrame::ownSettingsDir() const
{
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const zkVCard self = ZKPeerDirectory::instance()->getSelfCard();
    return mm->settingsDir(mm->ownAccount(QString::fromStdString(self.username)));
}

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
        users.erase(std::remove_if(users.begin(), users.end(),
                                   [](const UserData &u) { return !u.groups.contains(kw::LORVA_NORMAL_SERVICE); }),
                    users.end());
        users.append(data);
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
    setWindowTitle(nick.isEmpty() ? QString::fromStdString(card.username) : nick);

    QString mood = QString::fromStdString(card.signature);
    mood.remove(QLatin1Char('\n'));
    ui->lbMood->setText(kw::getSomeChar(mood, 35));

    QString small, large;
    ZKPeerDirectory::instance()->localHpPath(QString::fromStdString(card.avatar), small, large);
    m_headPixmap = ZKHeadPhoto::load(large);

    const std::string &name = m_peer.name;
    bool listedService = false;
    const QList<UserData> service = friends->getUsersOfGroup(kw::LORVA_NORMAL_SERVICE);
    for (const UserData &user : service)
        listedService = listedService || user.name == name;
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
    ui->lbXingbie->setPixmap(QPixmap(card.sex == "2" ? QStringLiteral(":/img/add/sex_woman.png")
                                                      : QStringLiteral(":/img/add/sex_man.png")));
    bool ok = false;
    qint64 seconds = QString::fromStdString(card.birthday).trimmed().toLongLong(&ok);
    if (!ok)
        seconds = 0;
    if (seconds != 0) {
        const kw::Birth birth = kw::dateToBirth(seconds);
        const kw::Birth now = kw::dateToBirth(QDateTime::currentMSecsSinceEpoch() / 1000);
        // A date outside the calendar gives no birth; the labels keep their text.
        if (birth.year != -1 && birth.month > 0 && birth.day > 0) {
            ui->lbCusAge->setText(QString::number(now.year - birth.year));
            ui->lbCusxingzuo->setText(kw::GetConstellation(birth.month, birth.day));
        }
    }
    ui->lbCusjibie->setText(QString::fromStdString(card.level_name));
    ui->lbTousuPhoto->setPixmap(QPixmap(QStringLiteral(":/img/chat/ico_messagebox_complain.png")));

    const QString address = QString::fromStdString(card.service_photo);
    const QString file = kw::getNameByUrl(address);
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
    connect(ZKXmppThread::xmppInstance(), &ZKXmppThread::signalRosterStatus, this, &ZKChatFrame::slotUserStatus,
            Qt::UniqueConnection);
}

void ZKChatFrame::slotUserStatus(std::string user, std::string status)
{
    if (user != m_peer.name)
        return;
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
    ui->lbPhoto->setGraphicsEffect(nullptr);
    for (const auto &entry : marked) {
        if (text != kw::codec(entry.status))
            continue;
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
    setUserData(m_peer);
    // Cards also arrive unasked (the roster's at a reconnect, other windows'
    // requests): the card window opens for the click that asked.
    if (!m_cardRequested)
        return;
    m_cardRequested = false;
    const QPixmap shown = ui->lbPhoto->pixmap();
    m_cardWidget->setCard(&shown, m_peer.card);
    m_cardWidget->show();
}

void ZKChatFrame::slotLoadImgurl(QString src, QString dest)
{
    ensureForm();
    if (src == QString::fromStdString(m_peer.card.service_photo))
        ui->lbCustomPhoto->setPixmap(kw::outsidePicture(dest, ui->lbCustomPhoto->maximumSize()));
}

void ZKChatFrame::updateHeadImg()
{
    if (!ui) {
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
    ui->teMsg->appendMsgHeader(QString::fromStdString(sender), QString::fromStdString(msg.msgtime), 1, -1);
    // The message manager already wrote the pictures when the message came;
    // writing them again from a record reloaded from the store (which carries
    // no picture data) would empty the files.
    ui->teMsg->appendMsgBody(msg, picturePaths(msg));
}

void ZKChatFrame::on_tbMsgHistory_toggled(bool checked)
{
    ensureForm();
    const int w = width();
    const int extra = m_isService ? HistoryWidthService : HistoryWidthOther;
    if (checked) {
        ui->customWidget->hide();
        ui->histroyWidget->show();
        setMinimumWidth(m_isService ? MinimumWidthService : MinimumWidthOther);
        resize(w + extra, height());
        ZKSizeableWidgetFilter::setWidgetBorder(this);
        m_historyMessages = ZKMessageManager::mmInstance()->historyOfUser(QString::fromStdString(m_peer.name));
        const int pages = (m_historyMessages.size() + HistoryPageSize - 1) / HistoryPageSize;
        ui->pageWidget->setMaximumPage(pages);
        if (pages != 0)
            slotCurrentPage(pages);
    } else {
        ui->histroyWidget->hide();
        if (m_isService)
            ui->customWidget->show();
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
    if (page < 1)
        return;
    const zkVCard self = ZKPeerDirectory::instance()->getSelfCard();
    const QString ownName = QString::fromStdString(self.nick_name.empty() ? self.username : self.nick_name);
    const zkVCard &card = m_peer.card;
    const QString peerName = QString::fromStdString(card.nick_name.empty() ? card.username : card.nick_name);
    const int first = (page - 1) * HistoryPageSize;
    const int last = qMin(page * HistoryPageSize - 1, int(m_historyMessages.size()) - 1);
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    QList<int> unconfirmed;
    for (int i = first; i <= last; ++i) {
        const int type = m_historyMessages.typeAt(i);
        if (type != ZKMessage::Sent && type != ZKMessage::Received)
            continue;
        const ZKMessage msg = m_historyMessages.at(i);
        const bool sent = msg.type == ZKMessage::Sent;
        ui->teMsgHistory->appendMsgHeader(sent ? ownName : peerName, QString::fromStdString(msg.msgtime), msg.type,
                                          sent ? int(msg.id) : -1);
        ui->teMsgHistory->appendMsgBody(msg, picturePaths(msg));
        // A message whose receipt never came, in this session or an earlier
        // one, shows as not delivered, with its resend link.
        if (sent && mm->isSendedMsgPending(std::to_string(msg.id)))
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
        ui->maximize->setStyleSheet(maximizeStyle(QStringLiteral("max")));
        m_showState = QStringLiteral("normal");
        // The native window still counts as maximised: the window manager
        // is told, then the window takes back its place and size.
        if (QWindow *native = windowHandle())
            native->setWindowStates(Qt::WindowNoState);
        showNormal();
        if (m_normalGeometry.isValid())
            setGeometry(m_normalGeometry);
    } else {
        ui->maximize->setStyleSheet(maximizeStyle(QStringLiteral("restore")));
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
    if (isAltC(event)) {
        close();
        event->accept();
        return;
    }
    KWWidget::keyPressEvent(event);
}

bool ZKChatFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (!ui)
        return KWWidget::eventFilter(watched, event);
    if (watched == m_emotionTable)
        return emotionTableFilter(event);
    if (watched == ui->pbSelect) {
        if (!isLeftPress(event))
            return false;
        m_sendKeyMenu->exec(ui->pbSelect->mapToGlobal(QPoint(0, ui->pbSelect->height())));
        return true;
    }
    if (watched == ui->textEdit) {
        if (event->type() == QEvent::KeyPress && isAltC(static_cast<QKeyEvent *>(event))) {
            close();
            return true;
        }
        if (event->type() == QEvent::KeyPress)
            return handleSendKey(static_cast<QKeyEvent *>(event));
        return false;
    }
    if (watched == ui->lbPhoto || watched == ui->lbName) {
        if (!isLeftPress(event))
            return false;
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

void ZKChatFrame::on_tbFont_toggled(bool checked)
{
    ensureForm();
    ui->widgetFont->setVisible(checked);
    kw::setWidgetPalette(ui->widgetFont, checked ? QColor(QStringLiteral("#dfeaf3")) : QColor(Qt::transparent));
}

// The new font (and colour) is merged over everything the box holds, so its
// pictures and emoticons stay and typed text that looks like markup stays text.
void ZKChatFrame::resetInput(bool withColour)
{
    QTextCharFormat format;
    format.setFont(m_inputFont, QTextCharFormat::FontPropertiesAll);
    if (withColour)
        format.setForeground(m_inputColor);
    ui->textEdit->setFont(m_inputFont);
    QTextCursor all(ui->textEdit->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    ui->textEdit->mergeCurrentCharFormat(format);
}

void ZKChatFrame::on_tbBold_toggled(bool checked)
{
    ensureForm();
    m_inputFont.setBold(checked);
    resetInput(false);
}

void ZKChatFrame::on_tbItalic_toggled(bool checked)
{
    ensureForm();
    m_inputFont.setItalic(checked);
    resetInput(false);
}

void ZKChatFrame::on_tbUnderline_toggled(bool checked)
{
    ensureForm();
    m_inputFont.setUnderline(checked);
    resetInput(false);
}

void ZKChatFrame::on_tbColor_clicked()
{
    ensureForm();
    ui->tbColor->setChecked(true);
    const QColor chosen = g_colorProvider ? g_colorProvider(m_inputColor) : QColorDialog::getColor(m_inputColor, this);
    // A cancelled dialog keeps the colour the user had.
    if (chosen.isValid())
        m_inputColor = chosen;
    resetInput(true);
}

void ZKChatFrame::on_cbFontType_currentIndexChanged(int)
{
    ensureForm();
    m_inputFont.setFamily(ui->cbFontType->currentText());
    resetInput(true);
}

void ZKChatFrame::on_cbFontSize_currentIndexChanged(int)
{
    ensureForm();
    const int size = ui->cbFontSize->currentText().toInt();
    if (size > 0)
        m_inputFont.setPointSize(size);
    resetInput(true);
}

void ZKChatFrame::formatChanged()
{
    ensureForm();
    const QSignalBlocker block(ui->textEdit);
    ui->textEdit->setTextColor(m_inputColor);
}

void ZKChatFrame::slotEnterTrigger()
{
    ensureForm();
    m_sendShortcut = QStringLiteral("enter");
    m_enterAction->setChecked(true);
    m_ctrlEnterAction->setChecked(false);
    saveSendShortcut();
}

void ZKChatFrame::slotCtrlTrigger()
{
    ensureForm();
    m_sendShortcut = QStringLiteral("ctrlenter");
    m_ctrlEnterAction->setChecked(true);
    m_enterAction->setChecked(false);
    saveSendShortcut();
}

void ZKChatFrame::saveSendShortcut()
{
    lv::SettingsFile ini(ownSettingsDir() + QStringLiteral("sendshortcut.ini"));
    ini->setValue(QStringLiteral("SendShortcut"), m_sendShortcut);
}

void ZKChatFrame::unregister()
{
    // Removed by pointer: the window may have been registered under a name
    // other than the one its record carries (a stranger's record has none).
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const QList<QString> peers = mm->chatFrameList();
    for (const QString &peer : peers) {
        if (mm->getChatFrame(peer) == this)
            mm->romoveChatFrame(peer);
    }
}

// ---- Sending and the send watchdog

namespace {

std::function<void(int)> g_sentHook;

} // namespace

void ZKChatFrame::setSentHookForTesting(std::function<void(int msgId)> hook)
{
    g_sentHook = std::move(hook);
}

QList<int> ZKChatFrame::watchedIdsForTesting() const
{
    QList<int> ids;
    for (const MsgSendedStatus *watchdog : findChildren<MsgSendedStatus *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (watchdog->isActive())
            ids << watchdog->msgId();
    }
    return ids;
}

struct ZKChatFrame::SendJob
{
    ZKMessage msg; // its pictures go in when they have been read
    std::string ownNick;
    bool survey = false;
    bool ready = true;
    ZKOutgoingMessage content;
    // The message's elements once built; owned until they are sent.
    std::list<gloox::Tag *> tags;

    ~SendJob() { qDeleteAll(tags); }

    // Reads the pictures into the message and builds its elements (any thread).
    void prepare()
    {
        content.readPictures(kw::MaxPictureBytes);
        if (content.status != ZKOutgoingMessage::Ready)
            return;
        msg.filenames = std::move(content.pictures);
        tags = kw::chatMessageElements(msg, ownNick);
    }

    // Keeps the record and hands the message to the connection. The record
    // goes first: a receipt that comes at once then finds it and stores it.
    void keepAndSend()
    {
        if (tags.empty())
            tags = kw::chatMessageElements(msg, ownNick);
        const int msgId = int(msg.id);
        const std::string id = std::to_string(msgId);
        const std::string to = msg.msgto;
        const std::string body = msg.msgbody;
        const std::string stamp = msg.msgtime;
        if (!survey)
            ZKMessageManager::mmInstance()->setMessageStazan(std::move(msg), -1);
        ZKXmppThread::xmppInstance()->sendMsg(&tags, to, body, stamp, id);
        tags.clear(); // the stanza owns them now
        if (g_sentHook)
            g_sentHook(msgId);
    }
};

namespace {

void warnPicturesTooLarge(QWidget *parent)
{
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
    auto job = std::make_shared<SendJob>();
    ZKMessage &msg = job->msg;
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
    job->ownNick = self.nick_name;
    // A staff account's survey request goes out but is neither shown nor kept.
    job->survey = zkFriendsDatas::datasInstance()->isCustomerLogined() && out.body == kw::LV_SatisfactionSurvey;

    // The view shows the pictures the input has already decoded, where they
    // fit it; others it reads itself.
    for (const QString &path : std::as_const(out.picturePaths)) {
        if (path.isEmpty())
            continue;
        const QString name = kw::chatImageName(path);
        ui->teMsg->adoptPicture(name, ui->textEdit->decodedPicture(name));
    }
    ui->textEdit->clear();
    if (!job->survey) {
        ui->teMsg->appendMsgHeader(QString::fromStdString(self.nick_name.empty() ? self.username : self.nick_name),
                                   stamp, 0, int(msg.id));
        ui->teMsg->appendMsgBody(msg, out.picturePaths);
    }

    job->content = std::move(out);
    m_sendQueue.push_back(job);
    if (job->content.hasPictureFiles()) {
        // Reading and encoding a large picture would stall the window.
        job->ready = false;
        QPointer<ZKChatFrame> frame(this);
        QThreadPool::globalInstance()->start([job, frame]() mutable {
            job->prepare();
            QMetaObject::invokeMethod(
                qApp,
                [job, frame = std::move(frame)] {
                    job->ready = true;
                    if (frame)
                        frame->dispatchSends();
                    else if (job->content.status == ZKOutgoingMessage::Ready)
                        job->keepAndSend(); // the window closed meanwhile: still sent and kept
                },
                Qt::QueuedConnection);
        });
    }
    dispatchSends();
}

void ZKChatFrame::dispatchSends()
{
    while (!m_sendQueue.empty() && m_sendQueue.front()->ready) {
        const std::shared_ptr<SendJob> job = m_sendQueue.front();
        m_sendQueue.pop_front();
        if (job->content.status == ZKOutgoingMessage::TooLarge) {
            // A picture grew past the limit after it was measured: the view
            // shows the message, so it shows it as not sent.
            ui->teMsg->appendPendingNow();
            ui->teMsg->showSendFailedTip(int(job->msg.id));
            warnPicturesTooLarge(this);
            continue;
        }
        const int id = int(job->msg.id);
        job->keepAndSend();
        qCInfo(lvUi).noquote() << "sent:" << id;
        auto *watchdog = new MsgSendedStatus(this);
        connect(watchdog, &MsgSendedStatus::signalMsgId, this, &ZKChatFrame::slotHandleMsgId);
        watchdog->start(id);
    }
}

void ZKChatFrame::slotHandleMsgId(int msgId)
{
    ensureForm();
    if (msgId == -1)
        return;
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const std::string id = std::to_string(msgId);
    if (!mm->getSendedMsgStatusById(id)) {
        if (ui->teMsg->showSendFailedTip(msgId))
            qCInfo(lvUi).noquote() << "failed:" << msgId;
        return;
    }
    qCInfo(lvUi).noquote() << "confirmed:" << msgId;
    ui->teMsg->removeSendFailedTip(msgId);
    if (auto *watchdog = qobject_cast<MsgSendedStatus *>(sender())) {
        watchdog->stop();
        watchdog->deleteLater();
    }
    mm->removeSendedMsgById(id);
}

void ZKChatFrame::on_pbSurvey_clicked()
{
    ensureForm();
    ui->textEdit->clear();
    ui->textEdit->insertPlainText(kw::LV_SatisfactionSurvey);
    const auto answer = QMessageBox::warning(nullptr, kw::codec("系统消息"), kw::codec("确定发送满意度调查消息？"),
                                             QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::No)
        ui->textEdit->clear();
    else
        on_pbSend_clicked();
}

bool ZKChatFrame::handleSendKey(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Exactly Control: the keypad Enter carries the keypad modifier too, so
    // Ctrl with it counts as no Ctrl, as do Shift and Alt.
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    const bool sends = ctrl == (m_sendShortcut == QLatin1String("ctrlenter"));
    if (sends)
        on_pbSend_clicked();
    else
        ui->textEdit->insertPlainText(QStringLiteral("\n"));
    return true;
}

void ZKChatFrame::sendWaitingOnClose()
{
    // Messages waiting behind a picture still go out; one whose pictures
    // are still being read goes out by itself when they are.
    for (const std::shared_ptr<SendJob> &job : m_sendQueue) {
        if (job->ready && job->content.status == ZKOutgoingMessage::Ready)
            job->keepAndSend();
    }
    m_sendQueue.clear();
}

void ZKChatFrame::setOpenFileNameProviderForTesting(std::function<QString()> provider)
{
    g_openFileNameProvider = std::move(provider);
}

void ZKChatFrame::setColorProviderForTesting(std::function<QColor(const QColor &)> provider)
{
    g_colorProvider = std::move(provider);
}

void ZKChatFrame::setScreenshotPreparerForTesting(std::function<void(ZKScreenshotLabel *)> preparer)
{
    g_screenshotPreparer = std::move(preparer);
}

void ZKChatFrame::buildEmotionTable()
{
    m_emotionTable = new QTableWidget(this);
    m_emotionTable->setWindowFlags(Qt::Popup);
    m_emotionTable->verticalScrollBar()->setStyleSheet(scrollBarVerStyle);
    m_emotionTable->horizontalScrollBar()->setStyleSheet(scrollBarHorStyle);
    m_emotionTable->setMouseTracking(true);
    m_emotionTable->installEventFilter(this);
    m_emotionTable->setAutoScroll(false);
    m_emotionTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_emotionTable, &QTableWidget::cellClicked, this, &ZKChatFrame::slotCellClicked);

    const QDir folder(kw::emoticonFolder());
    if (!folder.exists())
        return;
    // In name order, letter case aside, as the folder lists on the system the
    // emoticons were made for; the listing order of this file system is arbitrary.
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    m_emotionTable->setColumnCount(EmotionColumns);
    m_emotionTable->setRowCount((int(files.size()) + EmotionColumns - 1) / EmotionColumns);
    for (int row = 0; row < m_emotionTable->rowCount(); ++row)
        m_emotionTable->setRowHeight(row, EmotionCellSize);
    for (int col = 0; col < EmotionColumns; ++col)
        m_emotionTable->setColumnWidth(col, EmotionCellSize);
    m_emotionTable->horizontalHeader()->hide();
    m_emotionTable->verticalHeader()->hide();
    for (int k = 0; k < files.size(); ++k) {
        const QString path = files.at(k).absoluteFilePath();
        // Any other file leaves its cell empty; so does one the input box
        // could not send (a link, an empty or oversized file).
        if (files.at(k).suffix() != QLatin1String("gif") || !kw::isChatPicture(path))
            continue;
        auto *label = new QLabel;
        label->setAlignment(Qt::AlignCenter);
        label->setProperty(EmoticonFileProperty, path);
        // The cell plays its emoticon only while the pop-up shows it.
        QTableWidget *table = m_emotionTable;
        if (ZKMovie *movie = ZKMovieFactory::movieInstance()->createMovie(path, label, [label, table] {
                return table->isVisible() && label->isVisible() && !label->visibleRegion().isEmpty();
            })) {
            connect(movie, &ZKMovie::frameChanged, label,
                    [label, movie] { label->setPixmap(movie->currentPixmap()); });
            if (!movie->currentImage().isNull())
                label->setPixmap(movie->currentPixmap());
            m_emoticonMovies.append(movie);
        }
        m_emotionTable->setCellWidget(k / EmotionColumns, k % EmotionColumns, label);
    }
    connect(m_emotionTable->verticalScrollBar(), &QScrollBar::valueChanged, this, &ZKChatFrame::wakeEmoticons);
}

void ZKChatFrame::wakeEmoticons()
{
    for (const QPointer<ZKMovie> &movie : std::as_const(m_emoticonMovies)) {
        if (movie)
            movie->wake();
    }
}

bool ZKChatFrame::emotionTableFilter(QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // Once the cells have their places.
        QMetaObject::invokeMethod(this, &ZKChatFrame::wakeEmoticons, Qt::QueuedConnection);
        return false;
    }
    if (event->type() == QEvent::Hide) {
        // The pop-up held the mouse while it was open, so the button never
        // saw the pointer leave: without this it keeps its hover picture.
        QToolButton *button = ui->tbExpress;
        button->setAttribute(Qt::WA_UnderMouse, button->rect().contains(button->mapFromGlobal(QCursor::pos())));
        button->update();
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    const QRect area(m_emotionTable->mapToGlobal(QPoint(0, 0)), m_emotionTable->size());
    const bool inside = at.x() > area.left() && at.x() < area.left() + area.width() && at.y() > area.top()
        && at.y() < area.top() + area.height();
    if (!inside)
        m_emotionTable->hide();
    return true;
}

void ZKChatFrame::on_tbExpress_clicked()
{
    ensureForm();
    m_emotionTable->move(mapToGlobal(QPoint(2, height() - EmotionTableRise)));
    m_emotionTable->resize(EmotionTableWidth, EmotionTableHeight);
    m_emotionTable->show();
}

void ZKChatFrame::slotCellClicked(int row, int col)
{
    ensureForm();
    m_emotionTable->hide();
    auto *label = qobject_cast<QLabel *>(m_emotionTable->cellWidget(row, col));
    const QString file = label ? label->property(EmoticonFileProperty).toString() : QString();
    if (file.isEmpty())
        return;
    ui->textEdit->insertPicture(file);
}

void ZKChatFrame::on_tbQuickReply_clicked()
{
    ensureForm();
    // Only read: the file is the quick-reply editor's.
    const QStringList replies = ZKQuickReplyFile::read();
    if (replies.isEmpty())
        return;
    QMenu menu;
    connect(&menu, &QMenu::triggered, this, &ZKChatFrame::slotQuickReply);
    for (const QString &reply : replies) {
        // A menu reads "&" as a mnemonic and a tab as the start of a shortcut.
        QString shown = reply;
        shown.replace(QLatin1Char('&'), QLatin1String("&&")).replace(QLatin1Char('\t'), QLatin1Char(' '));
        menu.addAction(shown)->setData(reply);
    }
    menu.exec(QCursor::pos());
}

void ZKChatFrame::slotQuickReply(QAction *ac)
{
    ensureForm();
    const QString reply = ac->data().isValid() ? ac->data().toString() : ac->text();
    ui->textEdit->clear();
    resetInput(true);
    ui->textEdit->insertPlainText(reply);
}

void ZKChatFrame::on_tbPrintScreen_clicked()
{
    ensureForm();
    auto *label = new ZKScreenshotLabel(nullptr);
    m_screenshot = label;
    connect(label, &ZKScreenshotLabel::signalPixFile, this, &ZKChatFrame::slotGetScreenshotPix);
    connect(label, &ZKScreenshotLabel::signalEnd, this, &ZKChatFrame::slotShotEnd);
    if (g_screenshotPreparer)
        g_screenshotPreparer(label);
    ZKUIManager::instance()->setScreenshotShortcutEnabled(false);
    label->begin();
}

void ZKChatFrame::slotGetScreenshotPix(QString fileName)
{
    ensureForm();
    ui->textEdit->insertPicture(fileName);
}

void ZKChatFrame::slotShotEnd()
{
    ZKUIManager::instance()->setScreenshotShortcutEnabled(true);
}

void ZKChatFrame::on_tbTrans_clicked()
{
    ensureForm();
    const QString chosen = g_openFileNameProvider
        ? g_openFileNameProvider()
        : QFileDialog::getOpenFileName(this, tr("Select Image File"), QDir::homePath(),
                                       tr("Images (*.png *.gif *.jpg *.bmp)"));
    if (chosen.isEmpty())
        return;
    QString copied;
    QString refusal;
    switch (kw::copyPickedPicture(chosen, &copied)) {
    case kw::PickedPicture::Copied:
        ui->textEdit->insertPicture(copied);
        return;
    case kw::PickedPicture::TooLarge:
        refusal = QStringLiteral("图片太大,不能超过%1M。").arg(kw::MaxPictureBytes / (1024 * 1024));
        break;
    case kw::PickedPicture::NotAPicture:
        refusal = QStringLiteral("只能发送png、gif、jpg或bmp图片。");
        break;
    case kw::PickedPicture::Unreadable:
        refusal = QStringLiteral("无法读取这张图片。");
        break;
    case kw::PickedPicture::NotWritten:
        refusal = QStringLiteral("图片无法复制到临时文件夹。");
        break;
    }
    QMessageBox::information(this, QStringLiteral("提示"), refusal);
}
