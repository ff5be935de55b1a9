/*
 * Shows a download's progress as a text and a bar drawn over a track. OnBegin must come before
 * OnWork, because it stores the maximum from which the label and the bar width are worked out. The
 * window can be hidden and shown again without losing its figures.
 */
#include "tupdateformui.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

#include "ui_tupdateformui.h"
#include "updateprogress.h"

TUpdateFormUI::TUpdateFormUI(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    , ui(new Ui::TUpdateFormUI)
{
    ui->setupUi(this);
    setFixedSize(376, 90);
    // The three buttons exist for the form's sake and are never shown.
    ui->ButtonCancel->hide();
    ui->ButtonHide->hide();
    ui->ButtonInstall->hide();
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &TUpdateFormUI::ButtonCancelClick);
    connect(ui->ButtonHide, &QPushButton::clicked, this, &TUpdateFormUI::ButtonHideClick);
    FormCreate();
}

TUpdateFormUI::~TUpdateFormUI()
{
    delete ui;
}

void TUpdateFormUI::FormCreate()
{
    // The bar starts at the track's corner, as OnWork changes only its width.
    ui->ImageProgress->move(ui->ImageProgressBG->pos());
    ui->Label1->clear();
    // Recorded before setLabel first moves the label.
    m_labelGeometry = ui->Label1->geometry();
}

void TUpdateFormUI::OnBegin(qint64 AWorkCountMax)
{
    FProgressMax = AWorkCountMax;
    setLabel(UpdateProgress::beginLabel(FProgressMax));
}

void TUpdateFormUI::OnWork(qint64 AWorkCount)
{
    FProgress = AWorkCount;
    setLabel(UpdateProgress::workLabel(FProgress, FProgressMax));
    ui->ImageProgress->resize(UpdateProgress::barWidth(FProgress, FProgressMax, ui->ImageProgressBG->width()),
                              ui->ImageProgress->height());
}

void TUpdateFormUI::setLabel(const QString &text)
{
    // Large packages give longer figures than the label's 95 pixels: it grows
    // to the left, its right edge staying in line with the track's.
    ui->Label1->setText(text);
    // Measured from the recorded geometry, so the label can also shrink back. With a left edge of
    // 270 and a width of 95, right is 364; a text 120 wide then starts at 364 - 120 + 1 = 245.
    const int right = m_labelGeometry.right();
    const int width = std::max(m_labelGeometry.width(), ui->Label1->sizeHint().width());
    ui->Label1->setGeometry(right - width + 1, m_labelGeometry.top(), width, m_labelGeometry.height());
}

void TUpdateFormUI::showCentred()
{
    // A window already visible stays where the player moved it.
    if (!isVisible())
        centreOnScreen(this);
    show();
}

void TUpdateFormUI::centreOnScreen(QWidget *w)
{
    // Without a screen the widget is not moved.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().center() - w->rect().center());
}

QString TUpdateFormUI::labelTextForTesting() const
{
    return ui->Label1->text();
}

int TUpdateFormUI::barWidthForTesting() const
{
    return ui->ImageProgress->width();
}

void TUpdateFormUI::ButtonCancelClick()
{
    close();
}

void TUpdateFormUI::ButtonHideClick()
{
    hide();
}
