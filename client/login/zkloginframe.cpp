#include "zkloginframe.h"
#include "ui_zkloginframe.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QWhatsThis>

#include "kwglobal.h"
#include "kwpicturereader.h"
#include "kwpresence.h"
#include "kwwidgethelpers.h"
#include "lvconfig.h"
#include "lvsettingsfile.h"
#include "lvuilog.h"
#include "zkaccountlock.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkheadlabelanimation.h"
#include "zklabelhead.h"
#include "zklastphotofile.h"
#include "zkmessagemanager.h"
#include "zkstorenotice.h"
#include "zktitlefilter.h"
#include "zktrayicon.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

const QString ZKLoginFrame::WindowTitle = QStringLiteral("Lorvanet游戏中心");
const QString ZKLoginFrame::AccountPlaceholder = QStringLiteral("Lorvanet账号");
const QString ZKLoginFrame::PasswordPlaceholder = QStringLiteral("密码");

namespace {

const QColor FieldTextColour(0x93, 0xa7, 0xb2);

// The scheduled background at its own size; one past the pixel budget
// decoded scaled, its aspect kept, just covering the window (and never past
// the budget either). A null pixmap when it cannot be read.
QPixmap scheduledBackground(const QString &file)
{
    const QByteArray bytes = kw::readPictureFileBytes(file);
    const kw::PictureHeader header = kw::readPictureHeader(bytes);
    if (!header.ok())
        return QPixmap();
    QSize box; // none: decoded whole
    if (header.pixels() > kw::MaxLoginBackgroundPixels) {
        const double w = header.size.width();
        const double h = header.size.height();
        double scale = std::max(kw::LoginBackgroundWidth / w, kw::LoginBackgroundHeight / h);
        scale = std::min(scale, std::sqrt(kw::MaxLoginBackgroundPixels / (w * h)));
        // Up to a whole pixel, so that the window is covered; the small
        // allowance keeps an exact product (3000 × 0.44) from rounding up.
        auto side = [scale](double length) { return std::max(1, int(std::ceil(length * scale - 1e-6))); };
        box = QSize(side(w), side(h));
        if (qint64(box.width()) * box.height() > kw::MaxLoginBackgroundPixels)
            box = QSize(std::max(1, int(w * scale)), std::max(1, int(h * scale)));
    }
    const kw::DecodedPicture picture = kw::decodePicture(bytes, box, kw::PictureFit::Fill);
    return picture.ok() ? QPixmap::fromImage(picture.image) : QPixmap();
}

// Where the head label rests while the fields are shown.
const QPoint HeadHome(183, 311);
const QString TitleSuffix = QStringLiteral("lorvanet");
const QString OpenMainPanel = QStringLiteral("打开主面板");
const QString QuitText = QStringLiteral("退出");

std::function<QDateTime()> &clockOverride()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime now()
{
    return clockOverride() ? clockOverride()() : QDateTime::currentDateTimeUtc();
}

const char *const LoginStyle = R"(
QToolButton#minimize { border: none; border-image: url(:/img/login/minimize-default.png); }
QToolButton#minimize:hover { border-image: url(:/img/login/minimize-hover.png); }
QToolButton#minimize:pressed { border-image: url(:/img/login/minimize-check.png); }
QToolButton#close { border: none; border-image: url(:/img/login/close-default.png); }
QToolButton#close:hover { border-image: url(:/img/login/close-hover.png); }
QToolButton#close:pressed { border-image: url(:/img/login/close-check.png); }
QPushButton#pbLogin { border: none; border-image: url(:/img/login/login-default.png); }
QPushButton#pbLogin:hover { border-image: url(:/img/login/login-hover.png); }
QPushButton#pbLogin:pressed { border-image: url(:/img/login/login-clicked.png); }
QPushButton#pbCancel { border: none; border-image: url(:/img/login/cancel-default.png); }
QPushButton#pbCancel:hover { border-image: url(:/img/login/cancel-hover.png); }
QPushButton#pbCancel:pressed { border-image: url(:/img/login/cancel-check.png); }
QLineEdit#leUser, QLineEdit#lePass { border: none; border-image: url(:/img/login/input-default.png);
    selection-background-color: darkgray; }
QLineEdit#leUser:hover, QLineEdit#lePass:hover { border-image: url(:/img/login/input-hover.png); }
QLineEdit#leUser:focus, QLineEdit#lePass:focus { border-image: url(:/img/login/input-check.png); }
QCheckBox::indicator:unchecked { image: url(:/img/login/checkbox-not-default.png); }
QCheckBox::indicator:unchecked:hover { image: url(:/img/login/checkbox-not-hover.png); }
QCheckBox::indicator:checked { image: url(:/img/login/checkbox-select-default.png); }
QCheckBox::indicator:checked:hover { image: url(:/img/login/checkbox-select-hover.png); }
)";

} // namespace

void ZKLoginFrame::setClockForTesting(std::function<QDateTime()> clock)
{
    clockOverride() = std::move(clock);
}

ZKLoginFrame::ZKLoginFrame(QWidget *parent, bool noAutoLogin)
    : KWWidget(parent), ui(new Ui::ZKLoginFrame), m_noAutoLogin(noAutoLogin)
{
    ui->setupUi(this);
    kw::decorate(this, 2.5);
    setStyleSheet(QString::fromUtf8(LoginStyle));
    ZKMessageManager::mmInstance();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    // The tray icon brings it back when it is hidden.
    kw::keepOffTaskbar(this);
    setWindowTitle(WindowTitle);

    for (QWidget *w : {static_cast<QWidget *>(ui->cbAuto), static_cast<QWidget *>(ui->cbPass),
                       static_cast<QWidget *>(ui->lbFindPass), static_cast<QWidget *>(ui->lbRegUser),
                       static_cast<QWidget *>(ui->lbLoginInfo)})
        kw::setTextColor(Qt::white, w);

    ui->lbRegUser->installEventFilter(this);
    ui->lbFindPass->installEventFilter(this);
    ui->leUser->installEventFilter(this);
    ui->lePass->installEventFilter(this);
    ui->leUser->setTextMargins(5, 0, 0, 0);
    ui->lePass->setTextMargins(5, 0, 0, 0);
    // Typed text and hints alike in the fields' pale grey.
    for (QLineEdit *field : {ui->leUser, ui->lePass}) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, FieldTextColour);
        palette.setColor(QPalette::PlaceholderText, FieldTextColour);
        field->setPalette(palette);
    }

    initTrayIcon();
    init();
    // The desktop's focus-stealing settings have no counterpart here: nothing to set.
    zkFriendsDatas::datasInstance();
    qCInfo(lvUi).noquote() << "window:" << windowTitle();
}

ZKLoginFrame::~ZKLoginFrame()
{
    delete ui;
}

void ZKLoginFrame::initTrayIcon()
{
    m_tray = ZKUIManager::instance()->trayIcon();
    connect(m_tray, &QSystemTrayIcon::activated, this, &ZKLoginFrame::slotTrayiconActivated);
    m_tray->setToolTip(WindowTitle);
    m_tray->setIcon(QIcon(QStringLiteral(":/img/zkicon/icon-offline.ico")));
    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(OpenMainPanel);
    m_trayMenu->addAction(QuitText);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_trayMenu, &QMenu::triggered, this, &ZKLoginFrame::slotActionTriggered);
    m_tray->show();
}

void ZKLoginFrame::init()
{
    ui->leUser->setFocus();
    ui->leUser->selectAll();
    new ZKTitleFilter(this, false);
    loadBackground();

    m_headLabel = new ZKLabelHead(this);
    m_headLabel->setGeometry(QRect(HeadHome, QSize(60, 60)));
    m_headLabel->raise();
    m_headAnimation = new ZKHeadLabelAnimation(this);

    m_pendingError = -1;
    m_animationFinished = false;

    connect(ui->minimize, &QToolButton::clicked, this, &QWidget::hide);
    connect(ui->close, &QToolButton::clicked, this, &ZKLoginFrame::quit);
    connect(m_headAnimation, &QAbstractAnimation::finished, this, &ZKLoginFrame::slotAnimationFinished);

    QString account, password;
    int remember = -1;
    int autoLogin = -1;
    const bool read = ZKMessageManager::mmInstance()->loadLoginInfo(account, password, remember, autoLogin);
    m_headLabel->setPhoto(lastPhotoPath(account));
    if (read) {
        ui->leUser->setText(account);
        if (remember == Qt::Checked)
            ui->lePass->setText(password);
        ui->cbPass->setCheckState(Qt::CheckState(remember));
        ui->cbAuto->setCheckState(Qt::CheckState(autoLogin));
    }
    if (read && !m_noAutoLogin && autoLogin == Qt::Checked)
        on_pbLogin_clicked();
}

void ZKLoginFrame::loadBackground()
{
    qint64 begin = 0;
    qint64 end = 1;
    QString file;
    lv::SettingsFile record(ZKMessageManager::mmInstance()->updateDir() + QStringLiteral("login.ini"));
    QSettings &ini = record.ini();
    ini.beginGroup(QStringLiteral("loginBK"));
    const QStringList keys = ini.childKeys();
    for (const QString &key : keys) {
        if (key == QLatin1String("beginTime"))
            begin = ini.value(key).toString().toLongLong();
        else if (key == QLatin1String("endTime"))
            end = ini.value(key).toString().toLongLong();
        else if (key == QLatin1String("file"))
            file = ini.value(key).toString();
    }
    ini.endGroup();

    const qint64 seconds = now().toMSecsSinceEpoch() / 1000;
    // The pictures go with this window: none stays in the pixmap cache
    // after the login.
    if (begin <= seconds && seconds <= end && !file.isEmpty() && QFileInfo::exists(file)
        && !(m_background = scheduledBackground(file)).isNull()) {
        m_backgroundPath = file;
    } else {
        // A damaged picture falls back like a missing one.
        m_backgroundPath = kw::DefaulLoginBackground;
        m_background = kw::ownPicture(m_backgroundPath);
    }
    qCInfo(lvUi).noquote() << "background:" << m_backgroundPath;
}

QString ZKLoginFrame::lastPhotoPath(QString account)
{
    QString path = kw::DefaultHeadPhotoPath60;
    const QString stored = ZKLastPhotoFile::photoOf(account);
    if (!stored.isEmpty() && QFileInfo::exists(stored))
        path = stored;
    m_photoPath = path;
    return path;
}

void ZKLoginFrame::setUserAndPass(QString user, QString password)
{
    m_user = user;
    m_password = password;
    ui->leUser->setText(user);
    ui->lePass->setText(password);
    qCInfo(lvUi).noquote() << "filled:" << user;
}

void ZKLoginFrame::showTip(QString text)
{
    if (text.isEmpty())
        text = QStringLiteral("此帐号出现异常，请更换帐号联系客服咨询。");
    showTipUnder(ui->lePass, text);
}

void ZKLoginFrame::showTipUnder(QWidget *field, const QString &text)
{
    // The bubble guesses rich text; the server's text must show as it is.
    QWhatsThis::showText(field->mapToGlobal(QPoint(field->width() / 2, field->height())),
                         kw::plainForRichSurface(text));
    qCInfo(lvUi).noquote() << "tip:" << text;
}

void ZKLoginFrame::quit()
{
    close();
    QCoreApplication::quit();
}

// ---- fields, boxes, keys and links

// The hints are placeholders, so whatever the user types stays as typed, even
// when it holds the hint's words.
void ZKLoginFrame::on_leUser_textChanged(QString)
{
}

void ZKLoginFrame::on_lePass_textChanged(QString)
{
    ui->lePass->setEchoMode(QLineEdit::Password);
}

void ZKLoginFrame::on_cbPass_stateChanged(int state)
{
    if (state == Qt::Unchecked)
        ui->cbAuto->setCheckState(Qt::Unchecked);
}

void ZKLoginFrame::on_cbAuto_stateChanged(int state)
{
    if (state == Qt::Checked)
        ui->cbPass->setCheckState(Qt::Checked);
}

void ZKLoginFrame::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return)
        on_pbLogin_clicked();
}

bool ZKLoginFrame::eventFilter(QObject *watched, QEvent *event)
{
    QString page;
    if (watched == ui->lbRegUser)
        page = lv::setting(QLatin1String(lv::keys::RegisterHost)) + QStringLiteral("/register.html?client=1.0.1");
    else if (watched == ui->lbFindPass)
        page = lv::setting(QLatin1String(lv::keys::AccountHost)) + QStringLiteral("/index/forget.html");

    if (!page.isEmpty()) {
        auto *label = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
                return false;
            kw::openUrl(page);
            return true;
        case QEvent::Enter:
            kw::setTextColor(QColor(QStringLiteral("#0071ff")), label);
            return true;
        case QEvent::Leave:
            kw::setTextColor(Qt::white, label);
            return true;
        default:
            return false;
        }
    }
    if (watched == ui->leUser || watched == ui->lePass)
        return false;
    return KWWidget::eventFilter(watched, event);
}

void ZKLoginFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.save();
    painter.setPen(Qt::transparent);
    if (m_backPicture.isNull())
        m_backPicture = kw::ownPicture(QStringLiteral(":/img/login/login-back.png"));
    if (m_basePicture.isNull())
        m_basePicture = kw::ownPicture(QStringLiteral(":/img/login/base.png"));
    painter.drawPixmap(0, 0, m_background);
    painter.drawPixmap(QRect(0, 280, width(), 121), m_backPicture);
    painter.drawPixmap(m_background.width() - m_basePicture.width(), 0, m_basePicture);
    painter.restore();
}

// ---- tray

void ZKLoginFrame::slotTrayiconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    show();
    activateWindow();
}

void ZKLoginFrame::slotActionTriggered(QAction *action)
{
    if (action->text() == OpenMainPanel) {
        show();
        activateWindow();
    } else if (action->text() == QuitText) {
        quit();
    }
}

// ---- the login attempt

void ZKLoginFrame::setAttemptTitle(bool attempting)
{
    setWindowTitle(attempting ? m_user + TitleSuffix : WindowTitle);
    qCInfo(lvUi).noquote() << "window:" << windowTitle();
}

void ZKLoginFrame::on_pbLogin_clicked()
{
    m_retryCount = 0;
    m_user = ui->leUser->text();
    m_password = ui->lePass->text();
    if (m_user.isEmpty()) {
        showTipUnder(ui->leUser, QStringLiteral("请输入用户名"));
        return;
    }
    if (m_password.isEmpty()) {
        showTipUnder(ui->lePass, QStringLiteral("请输入密码"));
        return;
    }

    // One login per account for this user, whichever process holds it. While
    // this window's own attempt runs (its title carries the account) the
    // account counts as taken; while it only retries in the background the
    // lock is still ours and a new attempt of the same account reuses it.
    const bool attempting = windowTitle() != WindowTitle;
    if (m_accountLock
        && (attempting || kw::accountFolderName(m_accountLock->account()) != kw::accountFolderName(m_user))) {
        if (attempting) {
            showTipUnder(ui->leUser, QStringLiteral("禁止使用相同用户名登录"));
            return;
        }
        delete m_accountLock;
    }
    if (!m_accountLock) {
        m_accountLock = ZKAccountLock::tryTake(m_user, this);
        if (!m_accountLock) {
            showTipUnder(ui->leUser, QStringLiteral("禁止使用相同用户名登录"));
            return;
        }
    }

    m_pendingError = -1;
    m_animationFinished = false;
    m_headAnimation->prepare(m_headLabel);
    m_headAnimation->start(QAbstractAnimation::KeepWhenStopped);
    ui->loginWidget->hide();
    setAttemptTitle(true);

    zkFriendsDatas::datasInstance()->clear();
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    mm->clear(true);
    // Checking and reading a large store takes seconds: it runs on a thread
    // of its own while the window goes on answering, and the connection
    // starts once the history is in memory.
    const quint64 attempt = ++m_attempt;
    mm->loadMessageSqliteLater(m_user, this, [this, attempt] { storeLoaded(attempt); });
    mm->saveLoginInfo(m_user, m_password, ui->cbPass->checkState(), ui->cbAuto->checkState());
}

void ZKLoginFrame::storeLoaded(quint64 attempt)
{
    // Cancelled meanwhile, or another attempt began.
    if (attempt != m_attempt)
        return;
    qCDebug(lvUi).noquote() << "store loaded:" << m_user;
    const ZKMessageManager::StoreNotice notice = ZKMessageManager::mmInstance()->takeStoreNotice();
    if (!notice.isEmpty())
        showStoreNotice(int(notice.trouble), notice.path);

    connectXmppSignals();
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    xmpp->setUserAndPass(kw::replaceStr(m_user, ReplaceAt), m_password);
    // The session's first presence is the chosen one: an invisible player
    // never shows online, not even until the friends window is up.
    for (const kw::PresenceState &state : kw::presenceStates()) {
        if (state.iconName() == m_headLabel->status())
            xmpp->setPresence(state.text.toStdString());
    }
    startConnection();
}

void ZKLoginFrame::connectXmppSignals()
{
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    connect(xmpp, &ZKXmppThread::signalCardDataFinished, this, &ZKLoginFrame::slotGetFriendsList,
            Qt::UniqueConnection);
    connect(xmpp, &ZKXmppThread::signalErrorNum, this, &ZKLoginFrame::slotErrorNum, Qt::UniqueConnection);
    connect(xmpp, &QThread::finished, this, &ZKLoginFrame::slotConnectionFinished, Qt::UniqueConnection);
}

// The error arrives from inside the thread's run, before the thread has ended,
// and starting a thread that still runs does nothing: such a start waits for
// the thread's end instead of being lost.
void ZKLoginFrame::startConnection()
{
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    if (xmpp->isRunning()) {
        m_restartPending = true;
        return;
    }
    m_restartPending = false;
    xmpp->start(QThread::InheritPriority);
}

void ZKLoginFrame::slotConnectionFinished()
{
    if (!m_restartPending)
        return;
    m_restartPending = false;
    // start() itself waits when the thread is still in its last steps.
    ZKXmppThread::xmppInstance()->start(QThread::InheritPriority);
}

void ZKLoginFrame::slotAnimationFinished()
{
    ui->stackedWidget->setCurrentIndex(1);
    ui->lbLoginInfo->setText(QStringLiteral("   正在登陆 ") + m_user + QStringLiteral(" "));
    qCInfo(lvUi).noquote() << "waiting:" << ui->lbLoginInfo->text();
    m_animationFinished = true;
    if (m_pendingError == -1)
        return;
    handleError(m_pendingError);
}

void ZKLoginFrame::slotErrorNum(gloox::ConnectionError e)
{
    if (!m_animationFinished) {
        m_pendingError = int(e);
        return;
    }
    handleError(int(e));
}

void ZKLoginFrame::handleError(int e)
{
    ui->stackedWidget->setCurrentIndex(0);
    ui->loginWidget->show();
    m_headLabel->move(HeadHome);
    zkFriendsDatas::datasInstance()->clear();

    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    const bool failed = e == AuthenticationFailed || m_retryCount >= MaxRestarts;
    if (failed) {
        m_pendingError = e;
        QObject::disconnect(xmpp, nullptr, nullptr, nullptr);
        // Only the wait for the thread's end comes back, for a later attempt.
        connect(xmpp, &QThread::finished, this, &ZKLoginFrame::slotConnectionFinished, Qt::UniqueConnection);
        delete m_accountLock;
        showTipUnder(ui->lePass, e == AuthenticationFailed ? QStringLiteral("用户名或密码错误")
                                                          : QStringLiteral("错误:用户已断开连接"));
    } else {
        ++m_retryCount;
        qCDebug(lvUi) << "restart:" << m_retryCount << "after error" << e;
        startConnection();
    }
    setAttemptTitle(false);
}

void ZKLoginFrame::slotGetFriendsList()
{
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    QObject::disconnect(m_tray, nullptr, nullptr, nullptr);
    QObject::disconnect(ZKXmppThread::xmppInstance(), nullptr, nullptr, nullptr);
    m_restartPending = false;

    ZKLastPhotoFile::setPhoto(m_user, m_headLabel->photoPath());

    auto *friends = new zkFriendsFrame(nullptr);
    friends->setSelfStatus(m_headLabel->status());
    friends->initAfterLogin(m_user, m_password);
    // The account stays taken for as long as its friends window lives.
    if (m_accountLock)
        m_accountLock->setParent(friends);
    QApplication::setActiveWindow(friends);
    friends->show();
    friends->activateWindow();
    qCInfo(lvUi).noquote() << "handover:" << m_user;
    if (!friends->isLoginPending()) {
        close();
        return;
    }
    // This window stays until the friends window shows; nothing in it acts
    // meanwhile, and the account's title is the friends window's alone.
    setEnabled(false);
    setAttemptTitle(false);
    connect(friends, &zkFriendsFrame::signalLoginDone, this, &QWidget::close);
    connect(friends, &QObject::destroyed, this, &QWidget::close);
}

void ZKLoginFrame::on_pbCancel_clicked()
{
    ++m_attempt; // a store still loading starts no connection
    QObject::disconnect(ZKXmppThread::xmppInstance(), nullptr, nullptr, nullptr);
    ZKXmppThread::clearInstance();
    m_restartPending = false;
    delete m_accountLock;
    setAttemptTitle(false);
    ui->loginWidget->show();
    ui->stackedWidget->setCurrentIndex(0);
    m_headLabel->move(HeadHome);
}
