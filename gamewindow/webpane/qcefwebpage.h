#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWebEnginePage>

#include "qcefpagedialog.h"

// The game page: a link the user follows, in the page or in any of its
// frames, is reported, not followed, so the game window decides whether and
// where it loads. The page's dialogs are asked in windows of ours (see
// QCefPageDialog), a few in a row at most.
class QCefWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // Dialogs a page may ask one right after the other (each asked within
    // DialogGapMs of the previous one's end) in one page load; later ones are
    // answered as cancelled at once. A quiet gap or a new load starts over.
    static constexpr int MaxDialogsInARow = 3;
    static constexpr int DialogGapMs = 2000;

    QCefWebPage(QWebEngineProfile *profile, QObject *parent);

    // A dialog of the page is open (the page waits for its answer).
    bool dialogOpen() const { return !m_dialog.isNull(); }
    // Ends an open dialog as cancelled and refuses every later one: the
    // window is closing. dialogEnded() follows once the page's call is over.
    void endDialogs();

Q_SIGNALS:
    void linkClicked(const QUrl &url);
    void dialogShown(const QString &kind);
    // The first dialog refused of a run of them.
    void dialogRefused(const QString &kind);
    // Queued: the page's call that showed a dialog has returned.
    void dialogEnded();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;

private:
    bool ask(QCefPageDialog::Kind kind, const QString &text, const QString &defaultValue, QString *value);
    static QString kindName(QCefPageDialog::Kind kind);

    QPointer<QCefPageDialog> m_dialog;
    bool m_dialogsEnded = false;
    int m_dialogsInARow = 0;
    int m_refusedInARow = 0;
    QElapsedTimer m_sinceLastDialog;
};
