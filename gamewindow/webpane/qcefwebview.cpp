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
}

// The page is a child of the view and goes with it, before the profile.
QCefWebView::~QCefWebView() = default;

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
    m_page->toHtml([self](const QString &source) {
        if (self && self->m_sourceCallback)
            self->m_sourceCallback(self->m_sourceContext, source.constData());
    });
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

void QCefWebView::clearHttpCacheAndCookies()
{
    profile()->clearHttpCache();
    profile()->cookieStore()->deleteAllCookies();
}
