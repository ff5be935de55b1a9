#pragma once

#include <QWebEnginePage>

// The game page: a link the user follows, in the page or in any of its
// frames, is reported, not followed, so the game window decides whether and
// where it loads.
class QCefWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    QCefWebPage(QWebEngineProfile *profile, QObject *parent);

Q_SIGNALS:
    void linkClicked(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
};
