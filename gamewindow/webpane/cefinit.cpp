/*
 * Lets main carry on with every run and turns plugins and the PDF viewer off for the whole game
 * profile.
 */
#include "cefinit.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "qcefwebview.h"

int CefInit(int &argc, char **argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return -1;
}

void CefLoadPlugins(bool wow64)
{
    Q_UNUSED(wow64);
    // The first call of profile() makes the profile as a child of qApp, so the application must
    // exist by now.
    QWebEngineSettings *settings = QCefWebView::profile()->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
}
