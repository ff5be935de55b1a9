#pragma once

#include <QString>

// What the update steps need of the program's windows: the two kinds of
// message box and the download's tray icon and progress. The hidden main
// window implements it; tests put a recording fake in its place.
class UpdateFrontend
{
public:
    virtual ~UpdateFrontend() = default;

    // A Yes/No box; true for Yes.
    virtual bool askYesNo(const QString &text) = 0;
    // A box with the single button OK; returns once it is closed.
    virtual void showMessage(const QString &text) = 0;

    // The tray icon appears once a package download starts.
    virtual void showTrayIcon() = 0;
    // Progress of the package download (see UpdateHttpClient::setProgress).
    virtual void workBegin(qint64 workCountMax) = 0;
    virtual void work(qint64 workCount) = 0;
    virtual void workEnd() = 0;
};
