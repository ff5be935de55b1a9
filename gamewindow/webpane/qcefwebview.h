#pragma once

#include <functional>

#include <QUrl>
#include <QVariant>
#include <QWidget>

class ZKWebPanePage;
class QStackedLayout;
class QWebEngineProfile;
class QWebEngineView;
class ZKGameWebWidget;

// The game window's browser view: one Qt WebEngine view on the game profile,
// whose cache and storage lie in the browser cache folder. When the page's
// renderer ends, the view says so in place of the page, with a button that
// loads the page again.
class QCefWebView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl)
public:
    // Receives the page source (NUL-terminated UTF-16), to be copied during the call.
    using SourceCallback = void (*)(ZKGameWebWidget *, const QChar *);

    explicit QCefWebView(QWidget *parent = nullptr);
    ~QCefWebView() override;

    QUrl url() const;
    void setUrl(const QUrl &url);
    void load(const QUrl &url);
    // Also brings a page whose renderer ended back.
    void reload();
    // The answer goes to the callback given to setRecSrcData.
    void getSource();
    // During the source callback: the address of the page whose source it
    // is; empty when the page changed address while the source was read.
    QUrl sourceUrl() const;
    // Runs `script` in the page; the result is not waited for.
    QVariant evaluateJavaScript(const QString &script);
    void setRecSrcData(SourceCallback callback, ZKGameWebWidget *context);

    // Empties the browser's HTTP cache and deletes every cookie of the game
    // profile, and runs `whileLetGo` (which empties the cache folder and
    // tells the player) while the browser holds none of its files and makes
    // none; the view keeps running.
    void clearCache(const std::function<void()> &whileLetGo);

    // The one on-disk profile of the game pages, made on first use: cache and
    // storage in lv::browserCacheDir(); pages reach no local files.
    static QWebEngineProfile *profile();

    // The page's dialogs (ZKWebPanePage): whether one is open, and ending it
    // for good as the window closes (dialogEnded follows).
    bool dialogOpen() const;
    void endDialogs();

    // The word shown in place of a page whose renderer ended.
    static QString stoppedText();
    // The renderer ended and the view shows that word.
    bool pageStopped() const;

Q_SIGNALS:
    void loadFinished(bool ok);
    void linkClicked(const QUrl &url);
    void dialogShown(const QString &kind, bool offersStop);
    void dialogsStopped();
    void dialogRefused(const QString &kind);
    void dialogEnded();
    // The page's renderer ended: how ("crashed", "killed", "ended
    // abnormally", "ended") and its exit code.
    void pageStoppedRunning(const QString &status, int exitCode);

private:
    void showStopped(const QString &status, int exitCode);

    QStackedLayout *m_stack;
    QWidget *m_stopped;
    QWebEngineView *m_view;
    ZKWebPanePage *m_page;
    SourceCallback m_sourceCallback = nullptr;
    ZKGameWebWidget *m_sourceContext = nullptr;
    QUrl m_sourceUrl;
};
