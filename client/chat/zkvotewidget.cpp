/*
 * Shows a frameless dialog with its own background and button pictures, and ends it as accepted or
 * rejected. The constructor builds the form first, since the styles and the close button's
 * connection need its widgets.
 */
#include "zkvotewidget.h"
#include "ui_zkvotewidget.h"

#include "zkunsizeablewidgetfilter.h"

namespace {

const QString CloseStyle = QStringLiteral(
    "QToolButton{border:none;border-image:url(:/img/pub_btn/close-zhijiao-normal.png);}"
    "QToolButton:hover{border:none;border-image:url(:/img/pub_btn/close-zhijiao-hover.png);}"
    "QToolButton:pressed{border:none;border-image:url(:/img/pub_btn/close-zhijiao-clicked.png);}");

// The 4 pixel edges of the button picture keep their size while its middle stretches.
const QString ButtonStyle = QStringLiteral(
    "QPushButton{border-style:none;border-width:4px;"
    "border-image:url(:/img/pub_btn/button_bottom_default.png) 4 4 4 4 stretch stretch;}"
    "QPushButton:hover{border-image:url(:/img/pub_btn/button_bottom_hover.png) 4 4 4 4 stretch stretch;}"
    "QPushButton:pressed{border-image:url(:/img/pub_btn/button_bottom_click.png) 4 4 4 4 stretch stretch;}");

// The background's rounded border and shadow are this wide on every side.
const int BackgroundBorder = 19;

} // namespace

ZKVoteWidget::ZKVoteWidget(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ZKVoteWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    m_filter = new ZKunsizeableWidgetFilter(this, true);
    m_filter->setBackgroundPath(QStringLiteral(":/img/settings/quickreply-set.png"), BackgroundBorder,
                                BackgroundBorder, BackgroundBorder, BackgroundBorder, true);
    ui->close->setStyleSheet(CloseStyle);
    ui->pbOk->setStyleSheet(ButtonStyle);
    ui->pbCancel->setStyleSheet(ButtonStyle);
    // Lets the desktop show through wherever nothing is painted, such as outside rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ui->close, &QToolButton::clicked, this, &QDialog::close);
}

ZKVoteWidget::~ZKVoteWidget()
{
    delete ui;
}

// Named after Qt's on_<object>_<signal> pattern, by which setupUi connects such slots; renaming
// the button or the method would break the link.
void ZKVoteWidget::on_pbOk_clicked()
{
    accept();
}

void ZKVoteWidget::on_pbCancel_clicked()
{
    reject();
}
