#include "qcefwebview.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "lvpaths.h"
#include "qcefwebpage.h"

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
    , m_view(new QWebEngineView(this))
    , m_page(new QCefWebPage(profile(), m_view))
{
    m_view->setPage(m_page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    connect(m_page, &QWebEnginePage::loadFinished, this, &QCefWebView::loadFinished);
    connect(m_page, &QCefWebPage::linkClicked, this, &QCefWebView::linkClicked);
    connect(m_page, &QCefWebPage::dialogShown, this, &QCefWebView::dialogShown);
    connect(m_page, &QCefWebPage::dialogRefused, this, &QCefWebView::dialogRefused);
    connect(m_page, &QCefWebPage::dialogEnded, this, &QCefWebView::dialogEnded);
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
