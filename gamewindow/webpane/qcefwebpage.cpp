#include "qcefwebpage.h"

#include <QWebEngineNewWindowRequest>

QCefWebPage::QCefWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // A link that asks for a new window is a followed link as well; pages
    // open no windows of their own.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (request.isUserInitiated())
            Q_EMIT linkClicked(request.requestedUrl());
    });
}

bool QCefWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame);
    // A link followed in any frame, a server list inside an iframe included:
    // the window decides, and loads it in the view itself.
    if (type == NavigationTypeLinkClicked) {
        // Told once the browser's own call has returned: the window may ask
        // the player (a message box and its event loop) before it decides.
        QMetaObject::invokeMethod(this, [this, url] { Q_EMIT linkClicked(url); }, Qt::QueuedConnection);
        return false;
    }
    return true;
}
