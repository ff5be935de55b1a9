/*
 * Shows the installer's pages, stores the confirmed folder and the start-up choice, and answers
 * the engine's requests. Button clicks and engine requests both end in hiding, moving and showing
 * panels of the same window, with showBackground setting the matching height. InstallClick writes
 * the ini file and then sets FSaved, closeEvent sets FClosed, and WndProc reports the two flags,
 * which is how the engine learns what the user did. Progress runs from WndProc through
 * m_trackBar1, whose change signal makes TrackBar1Change resize the bar. FormCreate must run after
 * setupUi, since it reads and connects the generated widgets.
 */
#include "tformzkinstaller.h"

#include <memory>

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include "cutwindow.h"
#include "iniprofile.h"
#include "lvpaths.h"
#include "rtfreader.h"
#include "ui_tformzkinstaller.h"

// What the window shows, for the end-to-end checks that drive the real
// program: off unless QT_LOGGING_RULES="lorvanet.installer.info=true".
Q_LOGGING_CATEGORY(lvInstaller, "lorvanet.installer", QtWarningMsg)

namespace {

const QString ParameterFile = QStringLiteral("zkinstallparameters.ini");
const QString LicenceFile = QStringLiteral("license.rtf");
const QString SetupGroup = QStringLiteral("setup");
// The folder box shows this when the engine proposed nothing.
const QString NoProposal = QStringLiteral("ddd");
// Panel rows of the agreement line in the short and the expanded form.
constexpr int LicenceRowShort = 160;
constexpr int LicenceRowExpanded = 265;
constexpr int PanelTop = 109;
constexpr int LicencePanelTop = 40;

// Both hooks are shared by every window of the process; while one is empty, the real dialog or
// message box is used.
TFormZKInstaller::FolderChooser g_folderChooser;
TFormZKInstaller::MessageShower g_messageShower;

} // namespace

TFormZKInstaller::TFormZKInstaller(QWidget *parent, const QString &programFolder)
    : QWidget(parent)
    , ui(new Ui::TFormZKInstaller)
    , m_programFolder(programFolder.isEmpty() ? lv::appDir() : programFolder)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    FormCreate();
}

// Defined here because the header only forward-declares Ui::TFormZKInstaller, and unique_ptr needs
// the complete type to delete it.
TFormZKInstaller::~TFormZKInstaller() = default;

void TFormZKInstaller::setFolderChooserForTesting(FolderChooser chooser)
{
    g_folderChooser = std::move(chooser);
}

void TFormZKInstaller::setMessageShowerForTesting(MessageShower shower)
{
    g_messageShower = std::move(shower);
}

QString TFormZKInstaller::parameterFilePath() const
{
    return m_programFolder + QLatin1Char('/') + ParameterFile;
}

QString TFormZKInstaller::licenceFilePath() const
{
    return m_programFolder + QLatin1Char('/') + LicenceFile;
}

void TFormZKInstaller::FormCreate()
{
    FFolded = true;
    setWindowHeight(SmallHeight);
    cutWindow(this, CornerSize);
    // The fallback text is a relative path, so leaving it in the box makes InstallClick refuse it
    // and the folder dialog open at home.
    ui->Edit1->setText(IniProfile::readString(parameterFilePath(), SetupGroup, QStringLiteral("InstallDir"), NoProposal));

    m_timerClose.setInterval(CloseIntervalMs);
    connect(&m_timerClose, &QTimer::timeout, this, &TFormZKInstaller::TimerCloseTimer);
    connect(&m_trackBar1, &TTrackBar::signalChange, this, &TFormZKInstaller::TrackBar1Change);

    connect(ui->ButtonClose, &TImageButton::signalClick, this, &TFormZKInstaller::ButtonCloseClick);
    connect(ui->CheckLicence, &TImgCheckBox::signalChange, this, &TFormZKInstaller::CheckLicenceChange);
    connect(ui->Customize, &TImageButton::signalClick, this, &TFormZKInstaller::CustomizeClick);
    connect(ui->ImageButton1, &TImageButton::signalClick, this, &TFormZKInstaller::CustomizeClick);
    connect(ui->ViewDir, &TImageButton::signalClick, this, &TFormZKInstaller::ViewDirClick);
    connect(ui->Install, &TImageButton::signalClick, this, &TFormZKInstaller::InstallClick);
    connect(ui->AcceptLicence, &TImageButton::signalClick, this, &TFormZKInstaller::InstallClick);
    connect(ui->RunApp, &TImageButton::signalClick, this, &TFormZKInstaller::RunAppClick);
    // The text link and the moving surfaces are plain pictures and labels.
    ui->ViewLicence->installEventFilter(this);
    ui->ImageBGSmall->installEventFilter(this);
    ui->ImageBGBig->installEventFilter(this);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    qCInfo(lvInstaller) << "page: first";
}

void TFormZKInstaller::setWindowHeight(int height)
{
    setFixedSize(width(), height);
}

void TFormZKInstaller::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TFormZKInstaller::FormResize()
{
    cutWindow(this, CornerSize);
}

// Handles the widgets registered in FormCreate. Returning true stops the event there; everything
// else goes on to the base class.
bool TFormZKInstaller::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && (watched == ui->ImageBGSmall || watched == ui->ImageBGBig)) {
        FormMouseDown();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched == ui->ViewLicence
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        ViewLicenceClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormZKInstaller::FormMouseDown()
{
    // The window manager moves the window while the button is held.
    if (QWindow *window = windowHandle())
        window->startSystemMove();
}

void TFormZKInstaller::ButtonCloseClick()
{
    close();
}

// Runs only when the user toggles the box: setChecked() emits no signal, so ticking it from code
// would leave Install as it was.
void TFormZKInstaller::CheckLicenceChange()
{
    ui->Install->setEnabled(ui->CheckLicence->checked());
}

void TFormZKInstaller::showBackground(bool big)
{
    setWindowHeight(big ? BigHeight : SmallHeight);
    ui->ImageBGBig->setVisible(big);
    ui->ImageBGSmall->setVisible(!big);
}

// Toggles the folder part, except that from the licence page it always expands. Starting folded,
// the first click gives height 412, the agreement line at row 265 with its link at 264, and
// FFolded false; the second gives 312, 160 and 159, and FFolded true.
void TFormZKInstaller::CustomizeClick()
{
    const bool expand = FFolded || ui->PanelLicence->isVisible();
    showBackground(expand);
    const int row = expand ? LicenceRowExpanded : LicenceRowShort;
    ui->CheckLicence->move(ui->CheckLicence->x(), row);
    ui->ViewLicence->move(ui->ViewLicence->x(), row - 1);
    for (QWidget *folderPart : {static_cast<QWidget *>(ui->Edit1), static_cast<QWidget *>(ui->ImageInputBG),
                                static_cast<QWidget *>(ui->Label2), static_cast<QWidget *>(ui->ViewDir)})
        folderPart->setVisible(expand);
    // Collapsing happens only while PanelLicence is not visible, so just the expanding branch has
    // to swap the panels.
    if (expand) {
        ui->PanelLicence->hide();
        ui->PanelInit->show();
    }
    FFolded = !expand;
    qCInfo(lvInstaller) << (expand ? "page: expanded" : "page: first");
    update();
}

// Leaves FFolded alone, since CustomizeClick recognises this page by the panel's visibility. The
// file is read again on each click.
void TFormZKInstaller::ViewLicenceClick()
{
    showBackground(true);
    ui->PanelInit->hide();
    ui->PanelLicence->move(0, LicencePanelTop);
    ui->PanelLicence->show();
    // A missing or unreadable file leaves what the view showed before.
    RtfReader::readFile(licenceFilePath(), ui->RichEdit1->document());
    qCInfo(lvInstaller) << "page: licence";
}

QString TFormZKInstaller::dialogStartFolder(const QString &folderText)
{
    // Never the working folder (the unpacked package, whose files a user
    // could pick): the proposed folder, else its nearest existing parent,
    // else the home folder.
    if (QDir::isAbsolutePath(folderText)) {
        // For "/opt/a/b" with only "/opt" present, this tries "/opt/a/b" and "/opt/a", then
        // returns "/opt".
        for (QString f = QDir::cleanPath(folderText);; f = QFileInfo(f).path()) {
            if (QFileInfo(f).isDir())
                return f;
            // The root is its own parent, so without this test a root that is not a directory,
            // such as an absent drive, would loop forever.
            if (f == QFileInfo(f).path())
                break;
        }
    }
    return QDir::homePath();
}

QFileDialog *TFormZKInstaller::makeFolderDialog(QWidget *parent, const QString &start)
{
    auto *dialog = new QFileDialog(parent, QString(), start);
    // Files show beside the folders (no folders-only option), as the user may
    // look for an older installation; the dialog has a new-folder button.
    dialog->setFileMode(QFileDialog::Directory);
    // Qt's own dialog, whose label above the folder view carries the prompt;
    // the title stays the dialog's own.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("选择安装目录："));
    return dialog;
}

void TFormZKInstaller::ViewDirClick()
{
    const QString start = dialogStartFolder(ui->Edit1->text());
    QString chosen;
    if (g_folderChooser) {
        chosen = g_folderChooser(this, start);
    } else {
        const std::unique_ptr<QFileDialog> dialog(makeFolderDialog(this, start));
        if (dialog->exec() == QDialog::Accepted)
            chosen = dialog->selectedFiles().value(0);
    }
    // A cancelled dialog leaves chosen empty, and the box keeps its text.
    if (!chosen.isEmpty())
        ui->Edit1->setText(QFileInfo(chosen).absoluteFilePath());
}

void TFormZKInstaller::showMessage(const QString &caption, const QString &text)
{
    qCInfo(lvInstaller).noquote() << "message:" << caption << text;
    if (g_messageShower)
        g_messageShower(caption, text);
    else
        QMessageBox::warning(this, caption, text, QMessageBox::Ok);
}

// Checks the folder, creates it if needed, and writes both settings. The tests stop at the first
// failure, so mkpath() runs only for a non-blank absolute path; a folder it creates stays even if
// the writes then fail. The text is stored as typed, not trimmed.
void TFormZKInstaller::InstallClick()
{
    const QString folder = ui->Edit1->text();
    // The engine copies into an absolute folder; a relative text has no fixed place.
    const bool valid = !folder.trimmed().isEmpty() && QDir::isAbsolutePath(folder) && QDir().mkpath(folder)
        && QFileInfo(folder).isDir();
    if (!valid) {
        showMessage(QStringLiteral("目录无效"), QStringLiteral("请重新指定目录"));
        return;
    }
    const QString path = parameterFilePath();
    const bool written = IniProfile::writeString(path, SetupGroup, QStringLiteral("InstallDir"), folder)
        && IniProfile::writeString(path, SetupGroup, QStringLiteral("SetAutoRun"),
                                   ui->CheckStartupRun->checked() ? QStringLiteral("1") : QStringLiteral("0"));
    if (!written) {
        showMessage(windowTitle(), QStringLiteral("Unable to write to %1").arg(path));
        return;
    }
    // Set after both writes, so a query answers 1 only once the values are stored.
    FSaved = true;
    qCInfo(lvInstaller).noquote() << "saved:" << folder;
}

void TFormZKInstaller::RunAppClick()
{
    close();
}

void TFormZKInstaller::TimerCloseTimer()
{
    close();
}

void TFormZKInstaller::closeEvent(QCloseEvent *event)
{
    // Closing is never refused; the program ends with its main window.
    FClosed = true;
    // The timer is not single-shot: it calls close() again after each interval, and a further
    // close event restarts the interval.
    m_timerClose.start();
    event->accept();
    qCInfo(lvInstaller) << "closed";
}

void TFormZKInstaller::TrackBar1Change()
{
    // The width of ImageProgressBG stands for the whole range: position 200 of 500 on a 300 pixel
    // background gives 120.
    const int width = m_trackBar1.barWidth(ui->ImageProgressBG->width());
    ui->ImageProgress->resize(width, ui->ImageProgress->height());
    qCInfo(lvInstaller) << "progress:" << width;
}

void TFormZKInstaller::showProgressPage()
{
    ui->PanelInit->hide();
    ui->PanelLicence->hide();
    showBackground(false);
    ui->PanelProgress->move(0, PanelTop);
    ui->PanelProgress->show();
    qCInfo(lvInstaller) << "page: progress";
}

void TFormZKInstaller::showFinishPage()
{
    m_trackBar1.setPosition(m_trackBar1.max());
    ui->PanelProgress->hide();
    // PanelInit may be hidden by now, but a hidden widget keeps its position.
    ui->PanelFinish->move(0, ui->PanelInit->y());
    ui->PanelFinish->show();
    qCInfo(lvInstaller) << "page: finish";
}

// The maximum has to be set before the position, which is clamped to the range in force: from the
// initial 0 to 10, a position of 200 set ahead of a maximum of 500 would stay at 10. A negative
// maximum is ignored, leaving the old one.
void TFormZKInstaller::setProgress(qint64 maximum, qint64 position)
{
    m_trackBar1.setMin(0);
    m_trackBar1.setMax(maximum);
    m_trackBar1.setPosition(position);
}

qint64 TFormZKInstaller::WndProc(const lvinstaller::Request &request)
{
    using namespace lvinstaller;
    switch (request.message) {
    case WM_INSTALLER_QUERY:
        // The answer is 0 for closed, 1 for saved and -1 while neither has happened. FClosed is
        // tested first, so closing after a save still answers 0.
        return FClosed ? 0 : FSaved ? 1 : -1;
    case WM_INSTALLER_SHOWPROGRESS:
        showProgressPage();
        return 0;
    case WM_INSTALLER_SHOWFINISH:
        showFinishPage();
        return 0;
    case WM_INSTALLER_CLOSE:
        // Refused with -1 until the window has had a close event, so this request cannot close it
        // ahead of the user.
        if (!FClosed)
            return -1;
        close();
        return 0;
    case WM_INSTALLER_PROGRESS:
        setProgress(request.wParam, request.lParam);
        return 0;
    default:
        return 0;
    }
}
