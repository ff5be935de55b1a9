#include "qcefwebpage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

QCefWebPage::QCefWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // A link that asks for a new window is a followed link as well; pages
    // open no windows of their own.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (request.isUserInitiated())
            Q_EMIT linkClicked(request.requestedUrl());
    });
    // Each page load may ask a few again.
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        m_dialogsInARow = 0;
        m_refusedInARow = 0;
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

void QCefWebPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin);
    ask(QCefPageDialog::Alert, msg, QString(), nullptr);
}

bool QCefWebPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin);
    // The browser asks before a page that wants it is left with this text.
    const QString leaving = QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
    if (msg == leaving)
        return ask(QCefPageDialog::LeavePage, QString::fromUtf8("确定要离开此页吗？所做的更改可能不会保存。"), QString(),
                   nullptr);
    return ask(QCefPageDialog::Confirm, msg, QString(), nullptr);
}

bool QCefWebPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                                   QString *result)
{
    Q_UNUSED(securityOrigin);
    return ask(QCefPageDialog::Prompt, msg, defaultValue, result);
}

void QCefWebPage::endDialogs()
{
    m_dialogsEnded = true;
    if (m_dialog)
        m_dialog->reject();
}

QString QCefWebPage::kindName(QCefPageDialog::Kind kind)
{
    switch (kind) {
    case QCefPageDialog::Alert:
        return QStringLiteral("alert");
    case QCefPageDialog::Confirm:
        return QStringLiteral("confirm");
    case QCefPageDialog::Prompt:
        return QStringLiteral("prompt");
    case QCefPageDialog::LeavePage:
        return QStringLiteral("leave page");
    }
    return QString();
}

bool QCefWebPage::ask(QCefPageDialog::Kind kind, const QString &text, const QString &defaultValue, QString *value)
{
    if (m_sinceLastDialog.isValid() && m_sinceLastDialog.elapsed() > DialogGapMs) {
        m_dialogsInARow = 0;
        m_refusedInARow = 0;
    }
    m_sinceLastDialog.start();
    // One at a time: a page's frame may ask while another one waits.
    if (m_dialogsEnded || m_dialog || m_dialogsInARow >= MaxDialogsInARow) {
        // A page asking in a loop is told of once per run.
        if (m_refusedInARow++ == 0)
            Q_EMIT dialogRefused(kindName(kind));
        return false;
    }
    ++m_dialogsInARow;
    QWebEngineView *view = QWebEngineView::forPage(this);
    QWidget *window = view ? view->window() : nullptr;
    QPointer<QCefWebPage> self(this);
    auto *dialog = new QCefPageDialog(kind, text, defaultValue, window);
    m_dialog = dialog;
    // The page waits for the answer, so a loop runs here; the dialog is not
    // modal and the window stays usable. Closing the window ends the dialog
    // first (endDialogs), so nothing is deleted under this call.
    QEventLoop loop;
    connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    dialog->show();
    Q_EMIT dialogShown(kindName(kind));
    loop.exec();
    if (!self)
        return false;
    bool accepted = false;
    if (m_dialog) {
        accepted = !m_dialogsEnded && m_dialog->result() == QDialog::Accepted;
        if (accepted && value)
            *value = m_dialog->value();
        delete m_dialog.data();
    }
    m_sinceLastDialog.start();
    QMetaObject::invokeMethod(this, &QCefWebPage::dialogEnded, Qt::QueuedConnection);
    return accepted;
}
