/*
 * Fills a frameless about window once, in its constructor, from the version record beside the
 * client and two addresses held in the settings. The address labels pass their events to the
 * dialog's own eventFilter(), which makes them behave as links. The static getters hold no state:
 * the constructor calls them for the label texts, and a press calls the address getter again.
 */
#include "zkaboutdlg.h"

#include <QMouseEvent>
#include <QRegularExpression>

#include "imagebuttonstyle.h"
#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "lvatomicfile.h"
#include "lvconfig.h"
#include "lvfilelimits.h"
#include "lvpaths.h"
#include "ui_zkaboutdlg.h"
#include "zkunsizeablewidgetfilter.h"

namespace {

QString linkParagraph(const QString &address)
{
    // Escaped because the label reads the paragraph as rich text: an ampersand in the address is
    // displayed, not parsed.
    return QStringLiteral("<p>") + address.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

ZKAboutDlg::ZKAboutDlg(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::ZKAboutDlg)
{
    // setupUi() also connects the slots named after form objects, so on_close_clicked() and
    // on_minimize_clicked() have no connect() here; renaming a slot or its button breaks the link.
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    kw::decorate(this, 2.5);
    setWindowModality(Qt::WindowModal);

    ui->lbVersion->setText(QStringLiteral("Lorvanet游戏中心 ") + versionText(lv::appDir()));
    ui->lbCompany->setText(QStringLiteral("<p style=\"margin:0; font-family:'微软雅黑'; font-size:9pt; "
                                          "font-weight:400;\">Lorvanet 版权所有</p>"));
    ui->lbYear->setText(QStringLiteral("<p>Copyright © 2012-2026 Lorvanet</p>"));
    ui->lbLorva->setText(linkParagraph(makerAddress()));
    ui->lbZenkit->setText(linkParagraph(brandAddress()));
    // The paragraphs contain no anchor, so the labels emit no link signal and a press has to be
    // caught by the filter.
    ui->lbLorva->installEventFilter(this);
    ui->lbZenkit->installEventFilter(this);

    ui->close->setStyleSheet(imageButtonStyle("QToolButton", ":/img/pub_btn/button_close_", "normal", "active"));
    ui->minimize->setStyleSheet(imageButtonStyle("QToolButton", ":/img/pub_btn/button_min_", "normal", "active"));

    m_filter = new ZKunsizeableWidgetFilter(this, true);
    m_filter->setBackgroundPath(QStringLiteral(":/img/about/about.png"), 40, 2, 2, 2, true);
    setWindowTitle(QStringLiteral("关于Lorvanet游戏中心"));
    setWindowIcon(QIcon(QStringLiteral(":/img/zkicon/xiangmu.ico")));
}

ZKAboutDlg::~ZKAboutDlg()
{
    delete ui;
}

QString ZKAboutDlg::versionText(const QString &programDir)
{
    QByteArray record;
    if (lv::readFile(programDir + QStringLiteral("/lorvanet.version"), lv::MaxVersionFileBytes, &record)
        != lv::ReadResult::Read)
        return QString();
    const QString version = lv::iniValues(record).value(QStringLiteral("StringFileInfo/FileVersion"));
    // Only the two leading numbers are shown.
    static const QRegularExpression leading(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = leading.match(version);
    if (!m.hasMatch())
        return QString();
    return QString::number(m.captured(1).toUInt()) + QLatin1Char('.') + QString::number(m.captured(2).toUInt())
        + QStringLiteral(".0.0");
}

QString ZKAboutDlg::makerAddress()
{
    return lv::setting(QLatin1String(lv::keys::AboutMakerAddress));
}

QString ZKAboutDlg::brandAddress()
{
    return lv::setting(QLatin1String(lv::keys::AboutBrandAddress));
}

bool ZKAboutDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lbLorva || watched == ui->lbZenkit) {
        switch (event->type()) {
        case QEvent::Enter:
            setCursor(Qt::PointingHandCursor);
            return true;
        case QEvent::Leave:
            setCursor(Qt::ArrowCursor);
            return true;
        case QEvent::MouseButtonPress:
            // Any button but the right one opens the page; a right press goes on to the base
            // class.
            if (static_cast<QMouseEvent *>(event)->button() != Qt::RightButton) {
                kw::openUrl(watched == ui->lbLorva ? makerAddress() : brandAddress());
                return true;
            }
            break;
        default:
            break;
        }
    }
    return KWWidget::eventFilter(watched, event);
}

void ZKAboutDlg::on_close_clicked()
{
    close();
}

void ZKAboutDlg::on_minimize_clicked()
{
    showMinimized();
}
