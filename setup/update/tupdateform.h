#pragma once

#include <QWidget>

#include "updatefrontend.h"

class QMessageBox;
class QSystemTrayIcon;
class TUpdateFormUI;

namespace Ui {
class TUpdateForm;
}

// The updater's main window, never shown. It owns the tray icon and the
// progress window, answers the update steps' boxes and turns the download's
// progress into the window's figures and the tray hint. FormCreate runs the
// whole update once.
class TUpdateForm : public QWidget, public UpdateFrontend
{
    Q_OBJECT
public:
    explicit TUpdateForm(QWidget *parent = nullptr);
    ~TUpdateForm() override;

    // What the program sets on its application before the form exists:
    // closing the progress window hides it, and the download and the boxes
    // go on, so the last window closing must not end the program.
    static void configureApplication();

    // Creates the progress window, then the login background and the version
    // check inside one handler: a failure that escapes the first skips the
    // second; neither is shown.
    void FormCreate(QObject *Sender);

    bool askYesNo(const QString &text) override;
    void showMessage(const QString &text) override;
    void showTrayIcon() override;
    void workBegin(qint64 AWorkCountMax) override;
    void work(qint64 AWorkCount) override;
    void workEnd() override;

    TUpdateFormUI *progressWindowForTesting() const { return m_updateFormUI; }
    QSystemTrayIcon *trayIconForTesting() const { return trycn1; }

private:
    TUpdateFormUI *progressWindow();
    int execBox(QMessageBox &box);

    Ui::TUpdateForm *ui;
    QSystemTrayIcon *trycn1;
    qint64 m_workCountMax = 0;
    qint64 m_workCount = 0;
    TUpdateFormUI *m_updateFormUI = nullptr;
};
