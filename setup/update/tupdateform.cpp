/*
 * Connects the update steps to what the player sees: message boxes, a tray icon and a progress
 * window. FormCreate runs the steps in turn, and they call back through the UpdateFrontend methods
 * while it is still running. During a download workBegin comes first, as it stores the maximum
 * that work needs for its hint.
 */
#include "tupdateform.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include "autoupdate.h"
#include "tupdateformui.h"
#include "ui_tupdateform.h"
#include "updatelog.h"
#include "updateprogress.h"

TUpdateForm::TUpdateForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , ui(new Ui::TUpdateForm)
    , trycn1(new QSystemTrayIcon(this))
{
    ui->setupUi(this);
    trycn1->setIcon(QIcon(QStringLiteral(":/update/update.ico")));
    trycn1->setToolTip(UpdateProgress::startHint());
}

TUpdateForm::~TUpdateForm()
{
    // The generated Ui class is no QObject, so it is deleted by hand; the tray icon and progress
    // window are children and go with the form.
    delete ui;
}

void TUpdateForm::configureApplication()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

// Made on first use and kept, so boxes and progress share one owner window.
TUpdateFormUI *TUpdateForm::progressWindow()
{
    if (!m_updateFormUI)
        m_updateFormUI = new TUpdateFormUI(this);
    return m_updateFormUI;
}

void TUpdateForm::FormCreate(QObject *Sender)
{
    progressWindow();
    try {
        AutoUpdate::RefreshLoginBackground();
        AutoUpdate::CheckForUpdate(*this);
    } catch (...) {
        // Nothing is shown or logged: the updater simply ends.
    }
}

bool TUpdateForm::askYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(AutoUpdate::Caption), text,
                    QMessageBox::Yes | QMessageBox::No, progressWindow());
    box.setDefaultButton(QMessageBox::Yes);
    qCInfo(lvUpdateUi).noquote() << "question:" << text;
    // Closing the box without a choice counts as "no", although Yes is the default button.
    const bool yes = execBox(box) == QMessageBox::Yes;
    qCInfo(lvUpdateUi).noquote() << "answer:" << (yes ? "yes" : "no");
    return yes;
}

void TUpdateForm::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(AutoUpdate::Caption), text, QMessageBox::Ok,
                    progressWindow());
    qCInfo(lvUpdateUi).noquote() << "message:" << text;
    execBox(box);
}

int TUpdateForm::execBox(QMessageBox &box)
{
    // A box follows its owner; while the progress window is hidden (always
    // before a download) it would sit in a corner, so it goes to the middle
    // once it has its size.
    if (!progressWindow()->isVisible())
        QTimer::singleShot(0, &box, [&box] { TUpdateFormUI::centreOnScreen(&box); });
    return box.exec();
}

void TUpdateForm::showTrayIcon()
{
    trycn1->show();
    qCInfo(lvUpdateUi).noquote() << "tray:" << trycn1->toolTip();
}

void TUpdateForm::workBegin(qint64 AWorkCountMax)
{
    m_workCountMax = AWorkCountMax;
    progressWindow()->showCentred();
    m_updateFormUI->OnBegin(AWorkCountMax);
    qCInfo(lvUpdateUi).noquote() << "progress:" << AWorkCountMax;
}

// Does not show the window again, so one the player has closed stays closed while the tray hint
// goes on.
void TUpdateForm::work(qint64 AWorkCount)
{
    m_workCount = AWorkCount;
    trycn1->setToolTip(UpdateProgress::workHint(m_workCount, m_workCountMax));
    progressWindow()->OnWork(AWorkCount);
}

void TUpdateForm::workEnd()
{
    trycn1->setToolTip(UpdateProgress::endHint());
    qCInfo(lvUpdateUi).noquote() << "tray:" << trycn1->toolTip();
}
