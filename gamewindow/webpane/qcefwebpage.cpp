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
    if (type == NavigationTypeLinkClicked && isMainFrame) {
        Q_EMIT linkClicked(url);
        return false;
    }
    return true;
}
