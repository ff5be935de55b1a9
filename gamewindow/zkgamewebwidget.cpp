#include "zkgamewebwidget.h"

#include <algorithm>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QGridLayout>
#include <QKeySequence>
#include <QDateTime>
#include <QLocalSocket>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QtMath>
#include <QWindowStateChangeEvent>

#include "kwgameregistry.h"
#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "lvlocalserver.h"
#include "lvpaths.h"
#include "lvweb.h"
#include "qcefwebview.h"
#include "qxtglobalshortcut.h"
#include "ui_zkgamewebwidget.h"
#include "zkgameaddress.h"
#include "zkgameadvert.h"
#include "zkgamelaunch.h"
#include "zkgamepagemeta.h"
#include "zkgamepagesize.h"
#include "zkgameuilog.h"
#include "zkgamewindowcommand.h"
#include "zkgamewindowmessenger.h"
#include "zksmallitemwidget.h"
#include "zkmsgnoticedlg.h"
#include "zkplaintooltip.h"
#include "zksizeablewidgetfilter.h"
#include "zkaccountcalls.h"
#include "zksmallmanagerwidget.h"

namespace {

const QString StateNormal = QStringLiteral("normal");
const QString StateMax = QStringLiteral("max");
// Around the view once a page has loaded: left, top, right, bottom.
const QMargins FrameMargins(3, 0, 3, 3);

QString buttonStyle(const QString &normal, const QString &hover, const QString &pressed)
{
    return QStringLiteral("QToolButton{border:none;border-image:url(:/img/game/%1);}"
                          "QToolButton:hover{border:none;border-image:url(:/img/game/%2);}"
                          "QToolButton:pressed{border:none;border-image:url(:/img/game/%3);}")
        .arg(normal, hover, pressed);
}

// An address as it may be logged: without the query that carries the token.
QString withoutQuery(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace

// Registered with the view: the source of each loaded page, copied here.
void onPageSource(ZKGameWebWidget *window, const QChar *source)
{
    if (window && source)
        window->applyPageSource(QString(source));
}

ZKGameWebWidget::ZKGameWebWidget(QWidget *parent)
    : KWWidget(parent)
    , m_ui(new Ui::ZKGameWebWidget)
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::FramelessWindowHint);

    m_sizeFilter = new ZKSizeableWidgetFilter(this);
    installEventFilter(m_sizeFilter);
    ZKSizeableWidgetFilter::setWidgetBorder(this);
    m_sizeFilter->setNinePara(30, 2, 2, 2, QStringLiteral(":/img/game/game_back.png"));

    connect(m_ui->minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(m_ui->maximize, &QToolButton::clicked, this, &ZKGameWebWidget::slotMaxOrNormal);
    connect(m_ui->close, &QToolButton::clicked, this, &QWidget::close);
    m_smallManager = new ZKSmallManagerWidget(nullptr);
    connect(m_ui->close, &QToolButton::clicked, m_smallManager, &QWidget::close);
    // A closed assistant stays closed when hide-all brings the game back.
    m_smallManager->installEventFilter(this);
    setButtonStyles();
    connect(m_ui->webView, &QCefWebView::loadFinished, this, &ZKGameWebWidget::slotLoadFinish);

    m_ui->lbMore->hide();
    m_ui->lbCharge->hide();
    for (QLabel *label : { m_ui->lbCharge, m_ui->lbMore, m_ui->lbRefresh, m_ui->lbAnnounce, m_ui->lbClearCache })
        label->installEventFilter(this);
    m_ui->lbSmall->installEventFilter(this);
    m_ui->lbSmall->hide();
    m_ui->widget->installEventFilter(this);

    m_isSubAccount = false;
    m_windowState = StateNormal;
    activateWindow();
    connect(m_ui->webView, &QCefWebView::linkClicked, this, &ZKGameWebWidget::slotLinkClicked);
    connect(m_ui->webView, &QCefWebView::dialogShown, this, [](const QString &kind, bool offersStop) {
        qCInfo(lvGameUi, "page dialog: %s%s", qUtf8Printable(kind), offersStop ? ", with the stop box" : "");
    });
    connect(m_ui->webView, &QCefWebView::dialogsStopped, this,
            [] { qCInfo(lvGameUi, "page dialogs stopped by the player"); });
    connect(m_ui->webView, &QCefWebView::pageStoppedRunning, this, [](const QString &status, int exitCode) {
        qWarning("The game page's renderer %s (exit code %d)", qUtf8Printable(status), exitCode);
        qCInfo(lvGameUi, "page stopped: %s, exit code %d", qUtf8Printable(status), exitCode);
    });
    connect(m_ui->webView, &QCefWebView::dialogRefused, this,
            [](const QString &kind) { qCInfo(lvGameUi, "page dialog refused: %s", qUtf8Printable(kind)); });
    connect(m_ui->webView, &QCefWebView::dialogEnded, this, [this] {
        if (m_closeAfterDialog)
            close();
    });

    m_pid = QCoreApplication::applicationPid();
    listen();

    m_fullScreenKey = new QxtGlobalShortcut(this);
    connect(m_fullScreenKey, &QxtGlobalShortcut::activated, this, &ZKGameWebWidget::slotFullScreen);
    m_gameEntered = false;

    m_ui->webView->setRecSrcData(onPageSource, this);
    m_cacheDir = lv::browserCacheDir();
}

ZKGameWebWidget::~ZKGameWebWidget()
{
    kw::removeAlmanac(m_pid);
    // Connections still open would end while the window is half gone, and
    // their messages would reach it: they go first, unheard.
    delete m_localServer;
    m_localServer = nullptr;
    m_smallManager->removeEventFilter(this);
    delete m_smallManager;
    delete m_ui;
}

void ZKGameWebWidget::setGameTitle(QString name, QString iconPath)
{
    // Read no larger than this (the window icon's size too), then shown at 22.
    constexpr int TitleIconReadSide = 64;
    QString path = iconPath;
    QPixmap picture = kw::outsidePicture(path, QSize(TitleIconReadSide, TitleIconReadSide));
    // Only local pictures: an address is never fetched for the icon.
    if (path.contains(QLatin1String("http://"))) {
        path = QStringLiteral(":/img/game/gameicon-default.png");
        picture = kw::outsidePicture(path, QSize(TitleIconReadSide, TitleIconReadSide));
    }
    m_ui->lbPhoto->setPixmap(picture.isNull() ? picture
                                              : picture.scaled(22, 22, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_ui->lbName->setText(name);
    m_iconPath = path;
    setWindowTitle(name);
    setWindowIcon(QIcon(picture));
}

void ZKGameWebWidget::initGame(QString gameUrl, QString uid, QString token, int accountKind, QString serverName,
                               QString subDisplayName)
{
    parseWindowParams(gameUrl, m_pageWidth, m_pageHeight, m_pageSizeable, m_pageFull);
    m_token = token;
    m_uid = uid;
    m_gameUrl = gameUrl;
    if (accountKind == ZKGameLaunch::MainAccount) {
        m_subuid.clear();
        m_ui->webView->load(QUrl(ZKGameAddress::mainAccountPage(gameUrl, uid, token)));
        m_isSubAccount = false;
        m_serverName = serverName;
        m_smallManager->setServerName(serverName);
        return;
    }
    m_subuid = serverName;
    m_ui->webView->load(QUrl(ZKGameAddress::subAccountPage(gameUrl, uid, m_subuid, token)));
    m_ui->lbSmall->hide();
    const QString title = subDisplayName + QLatin1Char(' ') + m_ui->lbName->text();
    setWindowTitle(title);
    m_ui->lbName->setText(title);
    m_isSubAccount = true;
    m_ui->lbCharge->hide();
}

void ZKGameWebWidget::slotLoadFinish(bool bFinished)
{
    if (!bFinished)
        return;
    qCInfo(lvGameUi, "page loaded: %s", qUtf8Printable(withoutQuery(m_ui->webView->url())));
    if (m_pageSizeable) {
        m_sizeFilter->setCanModify(-1);
        m_ui->maximize->setEnabled(true);
        setMinimumSize(size());
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_sizeLimitLifted = false;
    } else {
        m_sizeFilter->setCanModify(1);
        m_ui->maximize->setEnabled(false);
    }
    m_framed = true;
    if (!isFullScreen())
        m_ui->gridLayout_3->setContentsMargins(FrameMargins);
    if (m_pageFull) {
        m_windowState = StateMax;
        // A page reloaded while the window is maximised keeps it so: the
        // maximise step toggles, and would make it normal again.
        if (!m_maximised)
            slotMaxOrNormal();
    } else {
        m_windowState = StateNormal;
        m_maximised = false;
        m_sizeLimitLifted = false;
        setMaximizeStyle(false);
        const bool recentre = m_keepCentred && pos() == m_centredAt;
        setFixedSize(ZKGamePageSize::fixedSize(m_pageWidth, m_pageHeight));
        if (recentre) {
            if (const QScreen *where = screen())
                move(m_centredAt = centredPosition(where->availableGeometry(), size()));
        }
    }
    m_keepCentred = false;
    update();
    m_ui->webView->getSource();
}

void ZKGameWebWidget::slotLinkClicked(const QUrl &url)
{
    // The view would load anything it is handed, local files included.
    if (!lv::isWebAddress(url)) {
        qCInfo(lvGameUi, "link refused: not a web address");
        return;
    }
    const QString address = url.toString();
    const QString gid = queryValue(address, QStringLiteral("gid"));
    const QString sid = queryValue(address, QStringLiteral("sid"));
    if (!gid.isEmpty() || !sid.isEmpty()) {
        const QString game = m_ui->lbName->text();
        const QList<kw::Game> open = kw::getAlmanacByUidAndSubUid(game, m_uid, m_subuid);
        for (const kw::Game &other : open) {
            if (other.gid == gid && other.sid == sid) {
                qCInfo(lvGameUi, "warning: server already open");
                QMessageBox::warning(this, tr("Warning"), kw::codec("您已经打开相同区服的游戏!"),
                                     QMessageBox::Ok);
                return;
            }
        }
        kw::Game entry;
        entry.pid = int(m_pid);
        entry.id = game;
        entry.uid = m_uid;
        entry.subuid = m_subuid;
        entry.gid = gid;
        entry.sid = sid;
        kw::writeAlmanac(entry);
    }
    qCInfo(lvGameUi, "link followed: %s", qUtf8Printable(withoutQuery(url)));
    m_ui->webView->load(url);
    parseWindowParams(address, m_pageWidth, m_pageHeight, m_pageSizeable, m_pageFull);
    m_gameEntered = true;
}

void ZKGameWebWidget::slotFullScreen()
{
    if (!m_gameEntered)
        return;
    const QScreen *where = screen();
    const QSize screenSize = where ? where->geometry().size() : size();
    if (width() >= screenSize.width() && height() >= screenSize.height()) {
        if (size() == screenSize) {
            restoreNormal();
            m_sizeFilter->setCanModify(-1);
            qCInfo(lvGameUi, "full screen: off");
        }
        return;
    }
    m_ui->widget->hide();
    // The game fills the screen: no frame around the view.
    m_ui->gridLayout_3->setContentsMargins(0, 0, 0, 0);
    m_maximised = false;
    liftSizeLimit();
    showFullScreen();
    m_sizeFilter->setCanModify(0);
    qCInfo(lvGameUi, "full screen: on");
    ZKGameWindowMessenger::sendToOthers(m_pid, QByteArrayLiteral("show:normal"));
}

void ZKGameWebWidget::socketReadyRead(const QByteArray &message)
{
    // A connection that says nothing only checked that the window lives.
    if (!message.isEmpty())
        handleMessage(QString::fromLocal8Bit(message));
}

void ZKGameWebWidget::handleMessage(const QString &text)
{
    const ZKGameWindowCommand command = ZKGameWindowCommand::parse(text, m_pid);
    if (command.bringForward)
        showInWindowState();
    if (command.token)
        m_token = *command.token;
    if (command.unregisterF11) {
        // Taken again the next time the mouse enters the window.
        if (m_fullScreenKey->unsetShortcut())
            qCInfo(lvGameUi, "hot key F11: given up");
    }
    if (command.showNormal) {
        restoreNormal();
        m_sizeFilter->setCanModify(-1);
        qCInfo(lvGameUi, "restored to normal");
    }
    if (command.hideAll)
        hideAll(*command.hideAll);
    qCInfo(lvGameUi, "message: %s", qUtf8Printable(command.summary()));
}

void ZKGameWebWidget::showInWindowState()
{
    // Shown again, though still without its taskbar button.
    m_hiddenByHideAll = false;
    if (m_windowState == StateMax)
        showMaximisedTwice();
    else
        showNormal();
    raise();
    activateWindow();
}

void ZKGameWebWidget::hideAll(bool show)
{
    if (show) {
        const bool wasHidden = m_hiddenByHideAll;
        const QPoint place = wasHidden ? m_hiddenPos : pos();
        m_hiddenByHideAll = false;
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
        // Each window comes back where it was: the new native window would
        // otherwise start at 0,0 (or wherever a window manager puts it). A
        // maximised or full-screen window has its place from its state.
        const bool placed = !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
        if (placed)
            move(place);
        this->show();
        if (placed)
            move(place);
        if (m_assistantHidden) {
            m_assistantHidden = false;
            m_smallManager->move(m_assistantPos);
            m_smallManager->show();
            m_smallManager->move(m_assistantPos);
        }
        activateWindow();
        return;
    }
    if (m_hiddenByHideAll)
        return;
    m_hiddenByHideAll = true;
    m_hiddenPos = pos();
    // The assistant is one of the game's windows: it goes and comes with it.
    m_assistantHidden = m_smallManager->isVisible();
    if (m_assistantHidden) {
        m_assistantPos = m_smallManager->pos();
        m_smallManager->hide();
    }
    // A tool window has no taskbar button.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    hide();
}

void ZKGameWebWidget::slotMaxOrNormal()
{
    if (m_maximised) {
        setMaximizeStyle(false);
        showNormal();
        restoreSizeLimit();
        // Without a window manager nobody else puts the window back.
        if (m_normalGeometry.isValid())
            setGeometry(m_normalGeometry);
        m_windowState = StateNormal;
        m_maximised = false;
        qCInfo(lvGameUi, "window: normal");
    } else {
        setMaximizeStyle(true);
        m_normalGeometry = geometry();
        liftSizeLimit();
        showMaximisedTwice();
        m_windowState = StateMax;
        m_maximised = true;
        qCInfo(lvGameUi, "window: maximised");
    }
    activateWindow();
}

bool ZKGameWebWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The strip's width, or a part of it shown, hidden or renamed.
    if (watched == m_ui->widget && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        layOutAnnouncement();
    if (watched == m_smallManager && event->type() == QEvent::Close) {
        m_assistantHidden = false;
        qCInfo(lvGameUi, "assistant: closed");
        return KWWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::MouseButtonPress
        || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return KWWidget::eventFilter(watched, event);
    if (watched == m_ui->lbCharge) {
        kw::openUrl(ZKGameAddress::chargePage(m_chargeUrl, m_gameUrl, m_uid, m_token));
    } else if (watched == m_ui->lbMore) {
        kw::openUrl(m_moreUrl);
    } else if (watched == m_ui->lbAnnounce) {
        kw::openUrl(m_announcementUrl);
    } else if (watched == m_ui->lbRefresh) {
        m_ui->webView->reload();
    } else if (watched == m_ui->lbClearCache) {
        clearCache();
    } else if (watched == m_ui->lbSmall) {
        openSmallManager();
    } else {
        return KWWidget::eventFilter(watched, event);
    }
    return true;
}

void ZKGameWebWidget::enterEvent(QEnterEvent *event)
{
    takeFullScreenKey();
    KWWidget::enterEvent(event);
}

void ZKGameWebWidget::closeEvent(QCloseEvent *event)
{
    // The page waits for its dialog's answer inside the browser's call:
    // the dialog ends first and the window closes once that call is over,
    // so nothing is freed under it.
    if (m_ui->webView->dialogOpen()) {
        m_closeAfterDialog = true;
        m_ui->webView->endDialogs();
        event->ignore();
        return;
    }
    // Closing frees the window (its group leaves the file), and with it the
    // program ends.
    event->accept();
}

void ZKGameWebWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) {
            if (m_windowState == StateMax)
                showMaximisedTwice();
            else
                showNormal();
        }
    }
    KWWidget::changeEvent(event);
}

void ZKGameWebWidget::setButtonStyles()
{
    m_ui->close->setStyleSheet(buttonStyle(QStringLiteral("button_close_normal.png"),
                                           QStringLiteral("button_close_hover.png"),
                                           QStringLiteral("button_close_active.png")));
    m_ui->minimize->setStyleSheet(buttonStyle(QStringLiteral("button_mini_normal.png"),
                                              QStringLiteral("button_mini_hover.png"),
                                              QStringLiteral("button_mini_active.png")));
    setMaximizeStyle(m_maximised);
    QPalette palette = m_ui->lbName->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    for (QLabel *label : { m_ui->lbName, m_ui->lbAnnounce, m_ui->lbCharge, m_ui->lbMore, m_ui->lbRefresh,
                           m_ui->lbClearCache, m_ui->lbSmall })
        label->setPalette(palette);
}

void ZKGameWebWidget::setMaximizeStyle(bool maximised)
{
    const QString stem = maximised ? QStringLiteral("button_restore_all2normal")
                                   : QStringLiteral("button_restore_normal2all");
    m_ui->maximize->setStyleSheet(buttonStyle(stem + QStringLiteral(".png"), stem + QStringLiteral("_hover.png"),
                                              stem + QStringLiteral("_active.png")));
}

QPoint ZKGameWebWidget::centredPosition(const QRect &area, const QSize &size)
{
    return {std::max(area.left(), area.left() + (area.width() - size.width()) / 2),
            std::max(area.top(), area.top() + (area.height() - size.height()) / 2)};
}

void ZKGameWebWidget::showCentred()
{
    if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        m_centredAt = centredPosition(primary->availableGeometry(), size());
        m_keepCentred = true;
        move(m_centredAt);
    }
    show();
}

void ZKGameWebWidget::restoreNormal()
{
    m_ui->widget->show();
    if (m_framed)
        m_ui->gridLayout_3->setContentsMargins(FrameMargins);
    setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
    m_maximised = false;
    setMaximizeStyle(false);
    restoreSizeLimit();
    const QSize least = minimumSize();
    const QScreen *where = screen();
    const QSize screenSize = where ? where->geometry().size() : least;
    setGeometry((screenSize.width() - least.width()) / 2, (screenSize.height() - least.height()) / 2,
                least.width(), least.height());
}

void ZKGameWebWidget::parseWindowParams(const QString &address, int &width, int &height, bool &sizeable,
                                        bool &full)
{
    ZKGamePageSize::parseWindowParams(address, width, height, sizeable, full);
}

QString ZKGameWebWidget::queryValue(const QString &address, const QString &key)
{
    return ZKGameAddress::queryValue(address, key);
}

void ZKGameWebWidget::applyPageSource(const QString &source)
{
    // Every page may dress the strip (a game's servers often live on other
    // hosts of the operator): its texts are shown as plain text and its
    // links opened bare; only addresses on a trusted origin get uid and token.
    const QUrl game(m_gameUrl);
    const ZKGamePageMeta meta = ZKGamePageMeta::parse(source);
    if (!meta.found) {
        qCInfo(lvGameUi, "page contract: no meta tags");
        return;
    }
    if (meta.winBar && !meta.winBar->isEmpty()) {
        const ZKGameWinBar bar = ZKGameWinBar::parse(*meta.winBar);
        setAnnouncement(bar.serverName + kw::codec("  公告:") + bar.announcement);
        m_announcementUrl = bar.announcementUrl;
        m_moreUrl = bar.moreUrl;
        // Opened with uid and token only on a trusted origin (chargePage).
        m_chargeUrl = bar.chargeUrl;
    }
    m_ui->lbMore->setVisible(!m_moreUrl.isEmpty());
    m_ui->lbCharge->setVisible(!m_chargeUrl.isEmpty() && !m_isSubAccount);
    // The assistant is offered whenever the page names a sub-servers page;
    // an alternate's window opens it with uid and token, so one on another
    // host is not handed on and the client opens the games list instead.
    QString subServers = meta.subServers.value_or(QString());
    subServers.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (!m_isSubAccount)
        m_ui->lbSmall->setVisible(!subServers.isEmpty());
    if (!ZKGameAddress::isTrustedOrigin(QUrl(subServers), game))
        subServers.clear();
    m_subServersUrl = subServers;
    qCInfo(lvGameUi, "title strip: %s", qUtf8Printable(m_announcement.left(MaxLoggedAnnouncement)));

    const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch() / 1000);
    if (ZKGameAdvert::shouldOpen(m_uid, meta.aid, meta.timeout, now)) {
        m_ui->webView->evaluateJavaScript(QStringLiteral("openAdTag()"));
        qCInfo(lvGameUi, "advertisement: opened");
    } else {
        qCInfo(lvGameUi, "advertisement: not opened");
    }
}

void ZKGameWebWidget::openSmallManager()
{
    const QString uid = m_uid, token = m_token;
    // The list is fetched off the GUI thread; the window opens with it.
    ZKAccountCalls::run(
        m_smallManager, [uid, token] { return ZKAccountCalls::fetch(uid, token); },
        [this](const AccountListAnswer &answer) {
            m_smallManager->setGameTitle(m_ui->lbName->text(), m_iconPath);
            m_smallManager->setAccounts(m_subServersUrl, m_uid, m_token, answer.list);
            // Hidden with the game meanwhile: it shows when the game does.
            if (m_hiddenByHideAll) {
                m_assistantHidden = true;
                m_assistantPos = m_smallManager->pos();
                qCInfo(lvGameUi, "assistant: kept hidden with the game");
                return;
            }
            m_smallManager->show();
            m_smallManager->activateWindow();
            qCInfo(lvGameUi, "assistant: opened with %d accounts", int(answer.list.size()));
        });
}

void ZKGameWebWidget::enterAlternateForTesting(const QString &user)
{
    // How often the test hook looks for the row, until it is there.
    constexpr int RowPollMs = 100;
    auto *poll = new QTimer(this);
    // As the player would: once the page has shown the assistant's label.
    connect(poll, &QTimer::timeout, this, [this, poll, user, opened = false]() mutable {
        if (!opened) {
            if (m_ui->lbSmall->isHidden())
                return;
            opened = true;
            openSmallManager();
        }
        for (ZKSmallItemWidget *row : m_smallManager->rowsForTesting()) {
            auto *enter = row->findChild<QAbstractButton *>(QStringLiteral("pbBegin"));
            if (row->entry().username != user || !enter)
                continue;
            poll->stop();
            poll->deleteLater();
            enter->click();
            return;
        }
    });
    poll->start(RowPollMs);
}

void ZKGameWebWidget::setAnnouncement(const QString &text)
{
    m_announcement = text;
    // The whole text on hover.
    m_ui->lbAnnounce->setToolTip(zkPlainToolTip(text, MaxAnnouncementToolTip));
    layOutAnnouncement();
}

void ZKGameWebWidget::layOutAnnouncement()
{
    // The announcement takes what the strip's other parts leave, before the
    // stretching gap does, and is cut with "…" where it does not fit.
    QGridLayout *strip = m_ui->gridLayout;
    int others = 0;
    for (int i = 0; i < strip->count(); ++i) {
        QLayoutItem *item = strip->itemAt(i);
        if (item->widget() != m_ui->lbAnnounce)
            others += item->minimumSize().width();
    }
    const QMargins margins = strip->contentsMargins();
    const int room = qMax(0, m_ui->widget->width() - others - margins.left() - margins.right());
    const QFontMetricsF metrics(m_ui->lbAnnounce->font());
    // No strip is wider than this many characters: the rest is never measured.
    const QString shown = m_announcement.left(MaxAnnouncementLaidOut);
    // Measured unrounded: a text of fractional width (a digit among Chinese)
    // rounded down would be cut although it fits.
    const int wanted = qCeil(metrics.horizontalAdvance(shown));
    const int width = qMin(wanted, room);
    m_ui->lbAnnounce->setText(wanted <= room ? shown : metrics.elidedText(shown, Qt::ElideRight, width));
    m_ui->lbAnnounce->setMinimumWidth(width);
}

void ZKGameWebWidget::clearCache()
{
    // Every game window keeps its cache in the one folder: emptied under
    // another window, that window's browser would lose its files mid-use.
    for (qint64 other : kw::openGamePids()) {
        if (other != m_pid && kw::getWindowHandleByPid(static_cast<unsigned long>(other)) != 0) {
            qCInfo(lvGameUi, "warning: cache not cleared, another game window is open");
            QMessageBox::warning(this, kw::codec("警告"), kw::codec("请关闭所有游戏窗口，以彻底清空缓存"),
                                 QMessageBox::Ok);
            return;
        }
    }
    m_ui->webView->clearCache([this] {
        // Its path ends in "/": the folder's contents go, links as links.
        // The disk cache lets go on the browser's own thread and may still
        // write its index as it closes, so the folder is cleared again until
        // it stays empty (for a second at most).
        const QDir folder(m_cacheDir);
        const QDir::Filters everything = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
        for (int round = 0, quiet = 0; round < CacheSettleRounds && quiet < 2; ++round) {
            kw::deleteDir(QFileInfo(m_cacheDir));
            QEventLoop pause;
            QTimer::singleShot(CacheSettleStepMs, &pause, &QEventLoop::quit);
            pause.exec();
            quiet = folder.isEmpty(everything) ? quiet + 1 : 0;
        }
        if (!folder.isEmpty(everything))
            kw::deleteDir(QFileInfo(m_cacheDir));
        // Told before the browser takes its folder again, so the folder is
        // empty while the notice says so.
        QPointer<ZKMsgNoticeDlg> notice = new ZKMsgNoticeDlg(nullptr);
        qCInfo(lvGameUi, "notice: cache cleared");
        notice->exec();
    });
    m_ui->webView->reload();
}

void ZKGameWebWidget::listen()
{
    m_localServer = new lv::LocalServer(lv::LocalServer::OneMessage, this);
    connect(m_localServer, &lv::LocalServer::messageReceived, this, &ZKGameWebWidget::socketReadyRead);
    auto *drops = new lv::DropTally(
        [](const QString &reason) { qCInfo(lvGameUi, "local connection dropped: %s", qUtf8Printable(reason)); },
        [](int count) { qCInfo(lvGameUi, "local connections dropped: %d more in that burst", count); }, this);
    connect(m_localServer, &lv::LocalServer::connectionDropped, drops, &lv::DropTally::add);
    const QString name = lv::localServerPath(QString::number(m_pid));
    if (!m_localServer->listen(name))
        qWarning("game window: cannot listen at %s: %s", qUtf8Printable(name),
                 qUtf8Printable(m_localServer->errorString()));
}

void ZKGameWebWidget::takeFullScreenKey()
{
    const QKeySequence f11(Qt::Key_F11);
    if (m_fullScreenKey->setShortcut(f11)) {
        qCInfo(lvGameUi, "hot key F11: taken");
        return;
    }
    qCInfo(lvGameUi, "hot key F11: held elsewhere");
    ZKGameWindowMessenger::sendToOthers(m_pid, QByteArrayLiteral("unregister:f11"));
    QTimer::singleShot(FullScreenKeyRetryMs, this, [this, f11] {
        const bool taken = m_fullScreenKey->setShortcut(f11);
        qCInfo(lvGameUi, taken ? "hot key F11: taken at the second try" : "hot key F11: still held elsewhere");
    });
}

void ZKGameWebWidget::showMaximisedTwice()
{
    showMaximized();
    showMaximized();
}

void ZKGameWebWidget::liftSizeLimit()
{
    if (m_sizeLimitLifted)
        return;
    m_heldMaximumSize = maximumSize();
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_sizeLimitLifted = true;
}

void ZKGameWebWidget::restoreSizeLimit()
{
    if (!m_sizeLimitLifted)
        return;
    setMaximumSize(m_heldMaximumSize);
    m_sizeLimitLifted = false;
}
