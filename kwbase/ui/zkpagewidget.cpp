/*
 * Runs a pager whose page number lives in the text of leCurrent, not in a member. The buttons and
 * the Return key read it through current(), write the new one with showPage() and then emit
 * currentPage(). setMaximumPage() sets the upper bound and shows that last page without emitting
 * the signal.
 */
#include "zkpagewidget.h"
#include "ui_zkpagewidget.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

QString buttonSheet(const QString &name)
{
    return QStringLiteral("QToolButton{border:none;border-image:url(:/img/msgbox/%1_default.png)}"
                          "QToolButton:hover{border:none;border-image:url(:/img/msgbox/%1_hover.png)}"
                          "QToolButton:pressed{border:none;border-image:url(:/img/msgbox/%1_click.png)}")
        .arg(name);
}

} // namespace

ZKPageWidget::ZKPageWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ZKPageWidget)
{
    ui->setupUi(this);
    // One or two digits: the pager serves pages 1 to 99.
    ui->leCurrent->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[0-9]{1,2}$")), ui->leCurrent));
    ui->tbFirst->setStyleSheet(buttonSheet(QStringLiteral("first")));
    ui->tbLast->setStyleSheet(buttonSheet(QStringLiteral("last")));
    ui->tbNext->setStyleSheet(buttonSheet(QStringLiteral("next")));
    ui->tbFinal->setStyleSheet(buttonSheet(QStringLiteral("final")));
}

ZKPageWidget::~ZKPageWidget()
{
    delete ui;
}

void ZKPageWidget::setMaximumPage(int maximumPage)
{
    m_maximumPage = maximumPage;
    ui->lbAll->setText(QStringLiteral(" 页/共") + QString::number(maximumPage) + QStringLiteral("页"));
    ui->leCurrent->setText(QString::number(maximumPage));
}

// Gives 0 for an empty field, so from there tbNext leads to page 1 and tbLast does nothing.
int ZKPageWidget::current() const
{
    bool ok = false;
    const int n = ui->leCurrent->text().toInt(&ok, 10);
    return ok ? n : 0;
}

void ZKPageWidget::showPage(int page)
{
    ui->leCurrent->setText(QString::number(page));
}

void ZKPageWidget::on_tbFirst_clicked()
{
    showPage(1);
    Q_EMIT currentPage(1);
}

// Goes one page back, from 3 to 2; the last page belongs to tbFinal.
void ZKPageWidget::on_tbLast_clicked()
{
    const int n = current();
    if (n <= 1)
        return;
    showPage(n - 1);
    Q_EMIT currentPage(n - 1);
}

void ZKPageWidget::on_tbNext_clicked()
{
    const int n = current();
    if (n >= m_maximumPage)
        return;
    showPage(n + 1);
    Q_EMIT currentPage(n + 1);
}

void ZKPageWidget::on_tbFinal_clicked()
{
    showPage(m_maximumPage);
    Q_EMIT currentPage(m_maximumPage);
}

// The lower bound is applied second and wins: with a maximum of 5, 12 becomes 5 and 0 becomes 1,
// while with a maximum of 0 any entry ends as 1.
void ZKPageWidget::on_leCurrent_returnPressed()
{
    if (current() > m_maximumPage)
        showPage(m_maximumPage);
    if (current() <= 0)
        showPage(1);
    Q_EMIT currentPage(current());
}
