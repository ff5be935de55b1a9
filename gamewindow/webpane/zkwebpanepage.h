#pragma once

#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QWebEnginePage>

#include "zkwebpanedialog.h"

// The game page: a link the user follows, in the page or in any of its
// frames, is reported, not followed, so the game window decides whether and
// where it loads. The page's dialogs and file choosers are asked in windows
// of ours (see ZKWebPaneDialog), one at a time and never modal.
class ZKWebPanePage : public QWebEnginePage
{
    Q_OBJECT
public:
    // File choosers a page may open one right after the other (each asked
    // within ChooserGapMs of the previous one's end) in one page load; later
    // ones are answered as cancelled at once. A quiet gap or a new load
    // starts over.
    static constexpr int MaxChoosersInARow = 3;
    static constexpr int ChooserGapMs = 2000;

    ZKWebPanePage(QWebEngineProfile *profile, QObject *parent);

    // A dialog or file chooser of the page is open (the page waits for its answer).
    bool dialogOpen() const { return !m_dialog.isNull() || !m_chooser.isNull(); }
    // Ends an open dialog as cancelled and refuses every later one: the
    // window is closing. dialogEnded() follows once the page's call is over.
    void endDialogs();
    // Ends an open dialog as cancelled; later ones are asked as usual.
    void cancelDialog();

Q_SIGNALS:
    void linkClicked(const QUrl &url);
    // `offersStop`: it carries the box that stops the page's dialogs.
    void dialogShown(const QString &kind, bool offersStop);
    // The player ticked that box.
    void dialogsStopped();
    // The first dialog (or file chooser: kind "file chooser") refused of a run of them.
    void dialogRefused(const QString &kind);
    // Queued: the page's call that showed a dialog has returned.
    void dialogEnded();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

private:
    bool ask(ZKWebPaneDialog::Kind kind, const QString &text, const QString &defaultValue, QString *value);
    // Runs the event loop until `dialog` is answered or gone; false when
    // this page went meanwhile.
    bool waitFor(QDialog *dialog);
    static QString kindName(ZKWebPaneDialog::Kind kind);
    static QStringList nameFilters(const QStringList &acceptedMimeTypes);

    QPointer<ZKWebPaneDialog> m_dialog;
    QPointer<QFileDialog> m_chooser;
    bool m_dialogsEnded = false;
    // Dialogs shown in this page load; from the second on they offer the stop box.
    int m_dialogsShown = 0;
    bool m_dialogsStopped = false;
    int m_refusedInARow = 0;
    int m_choosersInARow = 0;
    int m_choosersRefusedInARow = 0;
    QElapsedTimer m_sinceLastChooser;
};
