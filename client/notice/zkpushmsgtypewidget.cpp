/*
 * Shows one notice from the same form either as a pop-up or as a list row. The caller sets the
 * mode first and the record second, since setPushData reads the mode; it then picks a page of the
 * stacked widget and fills it, with pictures passing through picture() and framePixmap(). An event
 * filter on that stacked widget turns a left click into on_pbUrl_clicked, which opens the address
 * and closes a pop-up.
 */
#include "zkpushmsgtypewidget.h"
#include "ui_zkpushmsgtypewidget.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>

#include "kwglobal.h"
#include "kwwidgethelpers.h"

namespace {

const QString CloseSheet = QStringLiteral(
    "QToolButton{border:none;border-image:url(:/img/pub_btn/button_close_normal.png)}"
    "QToolButton:hover{border:none;border-image:url(:/img/pub_btn/button_close_hover.png)}"
    "QToolButton:pressed{border:none;border-image:url(:/img/pub_btn/button_close_active.png)}");
const QString BottomSheet = QStringLiteral(
    "QPushButton{border:none;color:white;border-image:url(:/img/pub_btn/button_bottom_default.png)}"
    "QPushButton:hover{border:none;border-image:url(:/img/pub_btn/button_bottom_hover.png)}"
    "QPushButton:pressed{border:none;border-image:url(:/img/pub_btn/button_bottom_click.png)}");

// A list row shows the time of day alone, because the date row above it already carries the date.
const QString TimeFormatIn = QStringLiteral("yyyy/MM/dd hh:mm:ss");
const QString TimeFormatOut = QStringLiteral("hh:mm:ss");

} // namespace

ZKPushmsgTypeWidget::ZKPushmsgTypeWidget(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::ZKPushmsgTypeWidget)
{
    ui->setupUi(this);
    setFixedSize(250, 170);
    // The stacked widget is a plain container without a click signal, so hovering and clicking on
    // the content are caught in eventFilter.
    ui->stackedWidget->installEventFilter(this);
    connect(ui->close, &QToolButton::clicked, this, &QWidget::close);
    m_popupMode = false;
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    // A pop-up notice has no taskbar entry; a list entry is no window at all.
    kw::keepOffTaskbar(this);
    applyButtonStyles();
    ui->lbTime->setStyleSheet(QStringLiteral("color:#666666"));
}

ZKPushmsgTypeWidget::~ZKPushmsgTypeWidget()
{
    delete ui;
}

QRect ZKPushmsgTypeWidget::popupGeometry(const QRect &workArea)
{
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. A work area of 1920 x
    // 1040 at the origin gives (1660, 870): ten pixels free on the right, none below.
    return QRect(workArea.right() + 1 - 260, workArea.bottom() + 1 - 170, 250, 170);
}

void ZKPushmsgTypeWidget::applyButtonStyles()
{
    ui->close->setStyleSheet(CloseSheet);
    ui->pbUrl->setStyleSheet(BottomSheet);
}

// Must run before setPushData and before the window is shown. List mode leaves the size alone, so
// the list can widen the entry.
void ZKPushmsgTypeWidget::setPopupMode(bool popup)
{
    m_popupMode = popup;
    if (popup) {
        ui->close->setVisible(true);
        ui->widget_2->setVisible(true);
        kw::decorate(this, 2.5);
        setFixedSize(250, 170);
        // Applied again after kw::decorate, so that the sheets of these two buttons are the ones
        // set last.
        applyButtonStyles();
        ui->lbType->setStyleSheet(QStringLiteral("color:#ffffff"));
        ui->lbTime->hide();
    } else {
        ui->close->setVisible(false);
        ui->widget_2->setVisible(false);
        ui->lbTime->setVisible(true);
    }
}

// A picture that loads is stretched to exactly `scaled`, whatever its proportions. The frame adds
// two pixels on each side, so 56 x 56 comes back as 60 x 60.
QPixmap ZKPushmsgTypeWidget::picture(const QSize &scaled)
{
    // A missing or unreadable file gives an empty picture: only the frame shows.
    QPixmap pix = kw::outsidePicture(m_pushData.imageUrl, scaled, kw::PictureFit::Fill);
    if (!pix.isNull())
        pix = pix.scaled(scaled, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return framePixmap(pix);
}

void ZKPushmsgTypeWidget::setPushData(STPushData data)
{
    m_pushData = data;
    if (!m_popupMode) {
        const QDateTime when = QDateTime::fromString(data.time, TimeFormatIn);
        ui->lbTime->setText(when.isValid() ? when.toString(TimeFormatOut) : QString());
    }

    // Later steps override earlier ones, in this order.
    bool ok = false;
    // Read as a decimal number: "04" gives 4, while an empty or non-numeric text fails and counts
    // as layout 0.
    int layout = data.DisplayStyle.toInt(&ok, 10);
    if (!ok)
        layout = 0;
    // The page index is one less than the layout number: layout 4 uses page 3, layout 1 uses page
    // 0.
    if (layout == 4) {
        ui->lbType->setText(data.type);
        ui->stackedWidget->setCurrentIndex(3);
        ui->lbPix_2->setPixmap(picture(QSize(56, 56)));
        ui->lbData_2->setText(data.content);
    }
    // These two types replace layout 4 with plain text, but layouts 1 to 3 still win because they
    // are tested later: such a notice with layout 2 ends on page 1.
    if (data.type == QStringLiteral("充值") || data.type == QStringLiteral("投诉")) {
        ui->lbType->setText(data.type);
        ui->stackedWidget->setCurrentIndex(0);
        ui->lbTextOrPix->setText(data.content);
    }
    // Uses the same label as the text case above. A QLabel holds either text or a picture, so
    // setting the picture drops the text.
    if (layout == 1) {
        ui->lbType->setText(data.type);
        ui->stackedWidget->setCurrentIndex(0);
        ui->lbTextOrPix->setPixmap(picture(QSize(92, 106)));
    }
    if (layout == 2) {
        ui->lbType->setText(data.type);
        ui->stackedWidget->setCurrentIndex(1);
        ui->lbPix->setPixmap(picture(QSize(92, 106)));
        ui->lbData->setText(data.content);
    }
    if (layout == 3) {
        ui->lbType->setText(data.type);
        ui->stackedWidget->setCurrentIndex(2);
        ui->lbTitle->setText(data.title);
        ui->lbData2->setText(data.content);
    }
}

QPixmap ZKPushmsgTypeWidget::framePixmap(QPixmap picture)
{
    const int w = picture.width() + 4;
    const int h = picture.height() + 4;
    QPixmap framed(w, h);
    framed.fill(Qt::transparent);
    QPainter p(&framed);
    p.setPen(QColor(QStringLiteral("#c2c8cc")));
    // A one-pixel pen draws on the right and bottom edge as well, so w - 1 covers w pixels. The
    // grey ring is the outer pixel, the white one the next, and the picture starts at 2.
    p.drawRect(0, 0, w - 1, h - 1);
    p.setPen(QColor(QStringLiteral("#ffffff")));
    p.drawRect(1, 1, w - 3, h - 3);
    if (!picture.isNull())
        p.drawPixmap(2, 2, picture);
    p.end();
    return framed;
}

void ZKPushmsgTypeWidget::paintEvent(QPaintEvent *)
{
    // The list row's own border image frames a list entry.
    if (!m_popupMode)
        return;
    // Drawn unscaled from the top left corner, so the picture must have the pop-up's fixed size of
    // 250 x 170.
    QPainter painter(this);
    painter.drawPixmap(0, 0, QPixmap(QStringLiteral(":/img/msgbox/msgpopup.png")));
}

bool ZKPushmsgTypeWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->stackedWidget) {
        switch (event->type()) {
        case QEvent::Enter:
            ui->stackedWidget->setCursor(Qt::PointingHandCursor);
            return true;
        case QEvent::Leave:
            ui->stackedWidget->setCursor(Qt::ArrowCursor);
            return true;
        case QEvent::MouseButtonPress:
            // Returning true consumes the event. The pop-up may close in this call; with
            // WA_DeleteOnClose Qt deletes it later from the event loop, so returning from here
            // still works.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                on_pbUrl_clicked();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Connected to the button by its name in setupUi and also called by eventFilter, so both ways of
// opening a notice behave alike.
void ZKPushmsgTypeWidget::on_pbUrl_clicked()
{
    // The address goes out exactly as the notice gave it; only http and https
    // addresses reach the browser.
    kw::openUrl(m_pushData.openUrl);
    // A list entry stays where it is after its address has been opened.
    if (m_popupMode)
        close();
}
