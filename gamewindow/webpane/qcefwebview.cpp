#include "qcefwebview.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "lvpaths.h"
#include "zkwebpanepage.h"

QWebEngineProfile *QCefWebView::profile()
{
    static QPointer<QWebEngineProfile> game;
    if (!game) {
        // A child of the application, so it outlives every page of the process.
        game = new QWebEngineProfile(QStringLiteral("lorvanetgame"), qApp);
        const QString dir = lv::browserCacheDir();
        QDir().mkpath(dir);
        game->setCachePath(dir);
        game->setPersistentStoragePath(dir + QStringLiteral("storage"));
        game->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        game->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        QWebEngineSettings *settings = game->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    }
    return game;
}

QCefWebView::QCefWebView(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_stopped(new QWidget(this))
    , m_view(new QWebEngineView(this))
    , m_page(new ZKWebPanePage(profile(), m_view))
{
    m_view->setPage(m_page);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_view);

    // What stands in place of a page whose renderer ended.
    m_stopped->setObjectName(QStringLiteral("pageStopped"));
    m_stopped->setAutoFillBackground(true);
    auto *stoppedLayout = new QVBoxLayout(m_stopped);
    auto *word = new QLabel(stoppedText(), m_stopped);
    word->setObjectName(QStringLiteral("pageStoppedText"));
    word->setTextFormat(Qt::PlainText);
    word->setAlignment(Qt::AlignCenter);
    auto *again = new QPushButton(QString::fromUtf8("刷新"), m_stopped);
    again->setObjectName(QStringLiteral("pageStoppedReload"));
    again->setAutoDefault(true);
    stoppedLayout->addStretch();
    stoppedLayout->addWidget(word);
    stoppedLayout->addWidget(again, 0, Qt::AlignHCenter);
    stoppedLayout->addStretch();
    m_stack->addWidget(m_stopped);
    m_stack->setCurrentWidget(m_view);
    connect(again, &QPushButton::clicked, this, &QCefWebView::reload);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                switch (status) {
                case QWebEnginePage::NormalTerminationStatus:
                    showStopped(QStringLiteral("ended"), exitCode);
                    break;
                case QWebEnginePage::AbnormalTerminationStatus:
                    showStopped(QStringLiteral("ended abnormally"), exitCode);
                    break;
                case QWebEnginePage::CrashedTerminationStatus:
                    showStopped(QStringLiteral("crashed"), exitCode);
                    break;
                case QWebEnginePage::KilledTerminationStatus:
                    showStopped(QStringLiteral("killed"), exitCode);
                    break;
                }
            });
    // A new renderer runs the page again.
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_stack->setCurrentWidget(m_view); });

    connect(m_page, &QWebEnginePage::loadFinished, this, &QCefWebView::loadFinished);
    connect(m_page, &ZKWebPanePage::linkClicked, this, &QCefWebView::linkClicked);
    connect(m_page, &ZKWebPanePage::dialogShown, this, &QCefWebView::dialogShown);
    connect(m_page, &ZKWebPanePage::dialogsStopped, this, &QCefWebView::dialogsStopped);
    connect(m_page, &ZKWebPanePage::dialogRefused, this, &QCefWebView::dialogRefused);
    connect(m_page, &ZKWebPanePage::dialogEnded, this, &QCefWebView::dialogEnded);
}

QString QCefWebView::stoppedText()
{
    return QString::fromUtf8("游戏页面已停止运行。");
}

bool QCefWebView::pageStopped() const
{
    return m_stack->currentWidget() == m_stopped;
}

void QCefWebView::showStopped(const QString &status, int exitCode)
{
    // The page's question has no page left to answer to.
    m_page->cancelDialog();
    m_stack->setCurrentWidget(m_stopped);
    // Enter or the space bar reloads at once.
    if (auto *again = m_stopped->findChild<QPushButton *>(QStringLiteral("pageStoppedReload")))
        again->setFocus();
    Q_EMIT pageStoppedRunning(status, exitCode);
}

bool QCefWebView::dialogOpen() const
{
    return m_page->dialogOpen();
}

void QCefWebView::endDialogs()
{
    m_page->endDialogs();
}

QCefWebView::~QCefWebView()
{
    // A page going away answers its pending source requests (empty) on its
    // way out: by then the window that asked is going too, and hears none.
    m_sourceCallback = nullptr;
    m_sourceContext = nullptr;
    // The page is a child of the view and goes with it, before the profile.
    delete m_view;
}

QUrl QCefWebView::url() const
{
    return m_page->url();
}

void QCefWebView::setUrl(const QUrl &url)
{
    load(url);
}

void QCefWebView::load(const QUrl &url)
{
    m_page->load(url);
}

void QCefWebView::reload()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

void QCefWebView::getSource()
{
    QPointer<QCefWebView> self(this);
    const QUrl asked = m_page->url();
    m_page->toHtml([self, asked](const QString &source) {
        if (!self || !self->m_sourceCallback)
            return;
        // The page may have moved on between the question and the answer:
        // the source counts as of an address only when both agree.
        self->m_sourceUrl = asked == self->m_page->url() ? asked : QUrl();
        self->m_sourceCallback(self->m_sourceContext, source.constData());
        self->m_sourceUrl = QUrl();
    });
}

QUrl QCefWebView::sourceUrl() const
{
    return m_sourceUrl;
}

QVariant QCefWebView::evaluateJavaScript(const QString &script)
{
    m_page->runJavaScript(script);
    return QVariant();
}

void QCefWebView::setRecSrcData(SourceCallback callback, ZKGameWebWidget *context)
{
    m_sourceCallback = callback;
    m_sourceContext = context;
}

void QCefWebView::clearCache(const std::function<void()> &whileLetGo)
{
    QWebEngineProfile *game = profile();
    // The browser lets go of its files while they are deleted and opens its
    // cache and cookie store anew afterwards: files deleted under a running
    // disk cache leave later page loads hanging.
    game->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    game->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    whileLetGo();
    game->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    game->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
}

#ifdef __SANITIZE_ADDRESS__
// Chromium, inside libQt6WebEngineCore, frees some objects of a page with a
// size other than the one they were made with when the page is destroyed.
// That code is not ours and AddressSanitizer has no suppression rule for this
// kind of report, so the check is off in the programs that hold a browser
// view (this file is in each of them), and on everywhere else.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// Mesa's GL driver, loaded under the browser view, keeps a block it made at
// start-up and is unloaded before the leak check runs, which then cannot
// name the library (the suppression file names it). No library is unloaded
// in these programs, so every report can name its library.
extern "C" int dlclose(void *)
{
    return 0;
}
#endif
