#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QTimer>
#include <QWidget>

#include "installermessages.h"
#include "ttrackbar.h"

class QFileDialog;

namespace Ui {
class TFormZKInstaller;
}

// The installer's one window: the first page (short, or with the folder
// part), the licence page, the progress page and the finish page. The setup
// engine proposes a folder in "zkinstallparameters.ini", reads back the
// confirmed folder and the start-at-login choice, and drives the pages with
// the five messages handled by WndProc.
class TFormZKInstaller : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CornerSize = 7;
    static constexpr int CloseIntervalMs = 1000;
    static constexpr int SmallHeight = 312;
    static constexpr int BigHeight = 412;

    // `programFolder` holds "zkinstallparameters.ini" and "license.rtf"; the
    // running program's folder unless given.
    explicit TFormZKInstaller(QWidget *parent = nullptr, const QString &programFolder = QString());
    ~TFormZKInstaller() override;

    // One of the engine's five messages; the result is what the engine reads.
    qint64 WndProc(const lvinstaller::Request &request);

    bool saved() const { return FSaved; }
    bool closed() const { return FClosed; }
    bool folded() const { return FFolded; }
    QString parameterFilePath() const;
    QString licenceFilePath() const;

    // Tests answer the folder dialog and see message boxes instead of a person.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &start)>;
    using MessageShower = std::function<void(const QString &caption, const QString &text)>;
    static void setFolderChooserForTesting(FolderChooser chooser);
    // Where the folder dialog opens for the folder box's text.
    static QString dialogStartFolder(const QString &folderText);
    // The folder dialog, not yet shown: Qt's own, with the prompt above the
    // folder view; the caller owns it.
    static QFileDialog *makeFolderDialog(QWidget *parent, const QString &start);
    static void setMessageShowerForTesting(MessageShower shower);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormResize();
    void FormMouseDown();
    void ButtonCloseClick();
    void CheckLicenceChange();
    void CustomizeClick();
    void ViewLicenceClick();
    void ViewDirClick();
    void InstallClick();
    void RunAppClick();
    void TimerCloseTimer();
    void TrackBar1Change();

    void showProgressPage();
    void showFinishPage();
    void setProgress(qint64 maximum, qint64 position);
    void setWindowHeight(int height);
    // The large background and its height, or the small one.
    void showBackground(bool big);
    void showMessage(const QString &caption, const QString &text);

    std::unique_ptr<Ui::TFormZKInstaller> ui;
    QString m_programFolder;
    QTimer m_timerClose;
    TTrackBar m_trackBar1;
    bool FSaved = false;
    bool FClosed = false;
    bool FFolded = false;
};
