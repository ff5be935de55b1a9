/*
 * Lets the user type a reason for a refusal and stores the choice about later requests under the
 * sender's name. The owner passes the request to setAddInfo first, runs the dialog and reads
 * rejectInfo once it was accepted. Both buttons end in on_close_clicked, which copies the reason,
 * writes the choice through writeRejectAgain and closes. Outline and white ground are painted by
 * hand, since the window has no system frame.
 */
#include "zkrejectaddinfowidget.h"
#include "lvsettingsfile.h"
#include "ui_zkrejectaddinfowidget.h"

#include <QPainter>

#include "zkmessagemanager.h"
#include "zktitlefilter.h"

ZKRejectAddinfoWidget::ZKRejectAddinfoWidget(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ZKRejectAddinfoWidget)
{
    ui->setupUi(this);
    // Dragged by its body; no docking for a dialog.
    new ZKTitleFilter(this, false);
    ui->close->setStyleSheet(QStringLiteral(
        "QToolButton{border:none;border-image:url(:/img/login/close-default.png)}"
        "QToolButton:hover{border:none;border-image:url(:/img/login/close-hover.png)}"
        "QToolButton:pressed{border:none;border-image:url(:/img/login/close-check.png)}"));
    ui->pbOk->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;color:white;border-image:url(:/img/pub_btn/button_bottom_default.png)}"
        "QPushButton:hover{border:none;border-image:url(:/img/pub_btn/button_bottom_hover.png)}"
        "QPushButton:pressed{border:none;border-image:url(:/img/pub_btn/button_bottom_click.png)}"));
    setWindowFlags(Qt::FramelessWindowHint);
}

ZKRejectAddinfoWidget::~ZKRejectAddinfoWidget()
{
    delete ui;
}

void ZKRejectAddinfoWidget::setAddInfo(ZKMessage request)
{
    m_request = request;
}

QString ZKRejectAddinfoWidget::rejectInfo()
{
    return m_reason;
}

QString ZKRejectAddinfoWidget::rejectFilePath()
{
    return ZKMessageManager::mmInstance()->loginInfoDir() + QStringLiteral("reject.ini");
}

// The title strip's close button confirms the refusal just like OK; only
// Escape or a close from the system leaves without writing.
void ZKRejectAddinfoWidget::on_pbOk_clicked()
{
    on_close_clicked();
}

void ZKRejectAddinfoWidget::on_close_clicked()
{
    m_reason = ui->leRejectInfo->text();
    // An unticked box is written too, as false, so it replaces a true left by an earlier refusal
    // of the same sender.
    writeRejectAgain(ui->cbReject->isChecked());
    accept();
}

void ZKRejectAddinfoWidget::writeRejectAgain(bool refuseAgain)
{
    lv::SettingsFile settingsFile(rejectFilePath());
    QSettings &settings = settingsFile.ini();
    settings.setValue(QString::fromStdString(m_request.msgfrom), refuseAgain);
}

void ZKRejectAddinfoWidget::paintEvent(QPaintEvent *)
{
    QPixmap face(size());
    face.fill(Qt::transparent);
    {
        QPainter p(&face);
        p.setPen(QColor(QStringLiteral("#c0c0c0")));
        // The outline of a rectangle covers one pixel more than its width, hence the minus one: at
        // width 300 it takes columns 0 to 299, and the white picture, 298 wide, fills columns 1 to
        // 298 inside it.
        p.drawRect(0, 0, width() - 1, height() - 1);
        QPixmap white(width() - 2, height() - 2);
        white.fill(Qt::white);
        p.drawPixmap(1, 1, white);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, face);
}
