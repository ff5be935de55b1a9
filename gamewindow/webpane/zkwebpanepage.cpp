#include "zkwebpanepage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMimeDatabase>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

ZKWebPanePage::ZKWebPanePage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // A link that asks for a new window is a followed link as well; pages
    // open no windows of their own.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (request.isUserInitiated())
            Q_EMIT linkClicked(request.requestedUrl());
    });
    // A new load starts over: its first dialog has no stop box, and a stop
    // ticked on the former page goes with it.
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        m_dialogsShown = 0;
        m_dialogsStopped = false;
        m_refusedInARow = 0;
        m_choosersInARow = 0;
        m_choosersRefusedInARow = 0;
    });
}

bool ZKWebPanePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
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

void ZKWebPanePage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin);
    ask(ZKWebPaneDialog::Alert, msg, QString(), nullptr);
}

bool ZKWebPanePage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin);
    // The browser asks before a page that wants it is left with this text.
    const QString leaving = QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
    if (msg == leaving)
        return ask(ZKWebPaneDialog::LeavePage, QString::fromUtf8("确定要离开此页吗？所做的更改可能不会保存。"), QString(),
                   nullptr);
    return ask(ZKWebPaneDialog::Confirm, msg, QString(), nullptr);
}

bool ZKWebPanePage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                                   QString *result)
{
    Q_UNUSED(securityOrigin);
    return ask(ZKWebPaneDialog::Prompt, msg, defaultValue, result);
}

void ZKWebPanePage::endDialogs()
{
    m_dialogsEnded = true;
    cancelDialog();
}

void ZKWebPanePage::cancelDialog()
{
    if (m_dialog)
        m_dialog->reject();
    if (m_chooser)
        m_chooser->reject();
}

QString ZKWebPanePage::kindName(ZKWebPaneDialog::Kind kind)
{
    switch (kind) {
    case ZKWebPaneDialog::Alert:
        return QStringLiteral("alert");
    case ZKWebPaneDialog::Confirm:
        return QStringLiteral("confirm");
    case ZKWebPaneDialog::Prompt:
        return QStringLiteral("prompt");
    case ZKWebPaneDialog::LeavePage:
        return QStringLiteral("leave page");
    }
    return QString();
}

bool ZKWebPanePage::waitFor(QDialog *dialog)
{
    QPointer<ZKWebPanePage> self(this);
    // The page waits for the answer, so a loop runs here; the dialog is not
    // modal and the window stays usable. Closing the window ends the dialog
    // first (endDialogs), so nothing is deleted under this call.
    QEventLoop loop;
    connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    dialog->show();
    loop.exec();
    return !self.isNull();
}

bool ZKWebPanePage::ask(ZKWebPaneDialog::Kind kind, const QString &text, const QString &defaultValue, QString *value)
{
    // One at a time: a page's frame may ask while another one waits.
    if (m_dialogsEnded || m_dialogsStopped || dialogOpen()) {
        // A page asking in a loop is told of once per run.
        if (m_refusedInARow++ == 0)
            Q_EMIT dialogRefused(kindName(kind));
        return false;
    }
    m_refusedInARow = 0;
    const bool offerStop = m_dialogsShown++ > 0;
    QWebEngineView *view = QWebEngineView::forPage(this);
    QWidget *window = view ? view->window() : nullptr;
    auto *dialog = new ZKWebPaneDialog(kind, text, defaultValue, window, offerStop);
    m_dialog = dialog;
    Q_EMIT dialogShown(kindName(kind), offerStop);
    if (!waitFor(dialog))
        return false;
    bool accepted = false;
    if (m_dialog) {
        accepted = !m_dialogsEnded && m_dialog->result() == QDialog::Accepted;
        if (accepted && value)
            *value = m_dialog->value();
        if (m_dialog->stopAsked() && !m_dialogsStopped) {
            m_dialogsStopped = true;
            Q_EMIT dialogsStopped();
        }
        delete m_dialog.data();
    }
    QMetaObject::invokeMethod(this, &ZKWebPanePage::dialogEnded, Qt::QueuedConnection);
    return accepted;
}

QStringList ZKWebPanePage::nameFilters(const QStringList &acceptedMimeTypes)
{
    // The page's "accept": suffixes (".png") and media types ("image/png",
    // "image/*"), as the browser hands them on.
    QStringList patterns;
    const QMimeDatabase types;
    for (const QString &accepted : acceptedMimeTypes) {
        if (accepted.startsWith(QLatin1Char('.'))) {
            patterns << QLatin1Char('*') + accepted;
        } else if (accepted.endsWith(QLatin1String("/*"))) {
            const QString group = accepted.chopped(1);
            for (const QMimeType &type : types.allMimeTypes())
                if (type.name().startsWith(group))
                    patterns << type.globPatterns();
        } else {
            patterns << types.mimeTypeForName(accepted).globPatterns();
        }
    }
    patterns.removeDuplicates();
    QStringList filters;
    if (!patterns.isEmpty())
        filters << patterns.join(QLatin1Char(' '));
    filters << QStringLiteral("* (*)");
    return filters;
}

QStringList ZKWebPanePage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                     const QStringList &acceptedMimeTypes)
{
    Q_UNUSED(oldFiles);
    if (m_sinceLastChooser.isValid() && m_sinceLastChooser.elapsed() > ChooserGapMs) {
        m_choosersInARow = 0;
        m_choosersRefusedInARow = 0;
    }
    m_sinceLastChooser.start();
    if (m_dialogsEnded || dialogOpen() || m_choosersInARow >= MaxChoosersInARow) {
        if (m_choosersRefusedInARow++ == 0)
            Q_EMIT dialogRefused(QStringLiteral("file chooser"));
        return {};
    }
    ++m_choosersInARow;
    QWebEngineView *view = QWebEngineView::forPage(this);
    QWidget *window = view ? view->window() : nullptr;
    // Qt's own chooser, not the desktop's (which would keep the page's
    // choices in the desktop's recent files), and not modal.
    auto *chooser = new QFileDialog(window, QString::fromUtf8("打开"));
    chooser->setObjectName(QStringLiteral("pageFileChooser"));
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setWindowModality(Qt::NonModal);
    switch (mode) {
    case FileSelectOpen:
        chooser->setFileMode(QFileDialog::ExistingFile);
        break;
    case FileSelectOpenMultiple:
        chooser->setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileSelectUploadFolder:
        chooser->setFileMode(QFileDialog::Directory);
        break;
    case FileSelectSave:
        chooser->setFileMode(QFileDialog::AnyFile);
        chooser->setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    if (mode != FileSelectUploadFolder)
        chooser->setNameFilters(nameFilters(acceptedMimeTypes));
    new ZKWebPaneFollower(chooser, window);
    m_chooser = chooser;
    Q_EMIT dialogShown(QStringLiteral("file chooser"), false);
    if (!waitFor(chooser))
        return {};
    QStringList chosen;
    if (m_chooser) {
        if (!m_dialogsEnded && m_chooser->result() == QDialog::Accepted)
            chosen = m_chooser->selectedFiles();
        delete m_chooser.data();
    }
    m_sinceLastChooser.start();
    QMetaObject::invokeMethod(this, &ZKWebPanePage::dialogEnded, Qt::QueuedConnection);
    return chosen;
}
