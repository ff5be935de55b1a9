/*
 * Paints a dark bar with a row of tool buttons and an optional second row of options, and passes
 * each choice to the ZKScreenshotLabel that is its parent. The choices collect in m_para: the
 * colour, pen and font handlers update it and send the whole struct through sendPara().
 * toolClicked() sets the tool there, shows or hides the second row and also tells the surface
 * whether editing is on. Undo, save, exit and finish call the surface without touching m_para.
 * init() unchecks the tools and restores the default colour and font size.
 */
#include "zkscreenshottoolwidget.h"
#include "ui_zkscreenshottoolwidget.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QPainter>

#include "kwglobal.h"
#include "zkscreenshotlabel.h"

namespace {

// Palette in button order tb1..tb16; the near-primary values are
// the tool's own colours, off the pure primaries on purpose.
const char *const Palette[16] = {"black",   "#808080", "#800001", "#7f8000", "#008001", "#010080",
                                 "#81007f", "#008081", "white",   "#c0c0c0", "#fe0000", "#ffff01",
                                 "#00ff01", "#0000fe", "#ff00ff", "#01ffff"};
constexpr int DefaultColour = 10; // tb11, "#fe0000"
constexpr int DefaultFontIndex = 4; // "12"

// Shared by all bars of the process; while it is empty, the save button opens the real dialog.
std::function<QString()> g_saveFileNameProvider;

// One arg() call fills every %1, so "rect" names rect.png, rect-hover.png and rect-check.png.
QString buttonSheet(const QString &name)
{
    return QStringLiteral("QToolButton{border:none;border-image:url(:/img/screenshot/%1.png)}"
                          "QToolButton:hover{border:none;border-image:url(:/img/screenshot/%1-hover.png)}"
                          "QToolButton:checked{border:none;border-image:url(:/img/screenshot/%1-check.png)}")
        .arg(name);
}

QString selectSheet(const QString &colour)
{
    return QStringLiteral("background-color:%1;border-color:white;border-style:solid;border-width:2px;").arg(colour);
}

} // namespace

ZKScreenshotToolWidget::ZKScreenshotToolWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ZKScreenshotToolWidget)
{
    ui->setupUi(this);
    initStyleSheet();
    initColorTbSheet();
    ui->tbSelect->setStyleSheet(
        QStringLiteral("background-color:black;border-color:white;border-width:2px;border-style:solid;"));
    ui->styleWidget->hide();
    ui->line->hide();
    // Qt::Tool makes the bar a window of its own although it has a parent, so it is not clipped to
    // the surface.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    resize(BarWidth, RowHeight);
    // Null under any other kind of parent, which is why the handlers test it. The member has no
    // value before this line, so nothing earlier in the constructor may reach sendPara().
    m_label = qobject_cast<ZKScreenshotLabel *>(parent);
}

ZKScreenshotToolWidget::~ZKScreenshotToolWidget()
{
    delete ui;
}

void ZKScreenshotToolWidget::setSaveFileNameProviderForTesting(std::function<QString()> provider)
{
    g_saveFileNameProvider = std::move(provider);
}

void ZKScreenshotToolWidget::initStyleSheet()
{
    const QList<QPair<QToolButton *, QString>> buttons = {
        {ui->tbRect, "rect"},   {ui->tbEllipse, "ellipse"}, {ui->tbArrow, "arrow"},     {ui->tbBrush, "brush"},
        {ui->tbChar, "char"},   {ui->tbUndo, "undo"},       {ui->tbSave, "save"},       {ui->tbExit, "exit"},
        {ui->tbSmall, "char-small"}, {ui->tbMid, "char-mid"}, {ui->tbBig, "char-big"}};
    for (const auto &b : buttons)
        b.first->setStyleSheet(buttonSheet(b.second));
    ui->tbFinish->setStyleSheet(QStringLiteral(
        "QToolButton{border-style:none;border-image:url(:/img/screenshot/finish.png);}"
        "QToolButton:hover{border-image:url(:/img/screenshot/finish-hover.png)}"
        "QToolButton:checked{border-image:url(:/img/screenshot/finish-check.png)}"));
    ui->cbChar->setStyleSheet(comboxStyle);
    // The drop-down list is a separate view and takes its scroll bar style on its own.
    ui->cbChar->view()->setStyleSheet(scrollBarVerStyleForComboBox);
}

void ZKScreenshotToolWidget::initColorTbSheet()
{
    // The order must match Palette and the index each on_tbN_clicked() passes, or a button would
    // show one colour and pick another.
    QToolButton *const buttons[16] = {ui->tb1,  ui->tb2,  ui->tb3,  ui->tb4,  ui->tb5,  ui->tb6,
                                      ui->tb7,  ui->tb8,  ui->tb9,  ui->tb10, ui->tb11, ui->tb12,
                                      ui->tb13, ui->tb14, ui->tb15, ui->tb16};
    for (int i = 0; i < 16; ++i)
        buttons[i]->setStyleSheet(
            QStringLiteral("QToolButton{background-color:%1;border-color:black;border-width:1px;border-style:solid;}"
                           "QToolButton:hover{border-color:white;}")
                .arg(QString::fromLatin1(Palette[i])));
}

void ZKScreenshotToolWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#282828")));
}

void ZKScreenshotToolWidget::resizeToolWidget(bool expanded)
{
    resize(BarWidth, expanded ? ExpandedHeight : RowHeight);
}

void ZKScreenshotToolWidget::setStyleWidget(bool expanded)
{
    ui->styleWidget->setVisible(expanded);
    ui->line->setVisible(expanded);
    resizeToolWidget(expanded);
}

void ZKScreenshotToolWidget::init()
{
    // setChecked() does not emit clicked(), so toolClicked() does not run here.
    for (QToolButton *b : {ui->tbRect, ui->tbBrush, ui->tbChar, ui->tbEllipse, ui->tbArrow})
        b->setChecked(false);
    pickColour(DefaultColour);
    // Setting the index it already has emits no signal, so the slot is called by hand; otherwise
    // the font size would not be sent again.
    if (ui->cbChar->currentIndex() == DefaultFontIndex)
        on_cbChar_currentIndexChanged(DefaultFontIndex);
    else
        ui->cbChar->setCurrentIndex(DefaultFontIndex);
}

void ZKScreenshotToolWidget::sendPara()
{
    if (m_label)
        m_label->setLightLabelPara(m_para);
}

// `checked` is the button's state after the click. The tool starts as None, so switching a tool
// off reports None and shrinks the bar to 28 pixels. Clicking tbArrow while tbRect is on unchecks
// tbRect, sets Arrow and keeps the bar at 59. The surface gets the edit flag first, then the
// parameters.
void ZKScreenshotToolWidget::toolClicked(QToolButton *button, bool checked)
{
    ui->styleWidget->setVisible(checked);
    ui->line->setVisible(checked);
    m_para.tool = Para::None;
    if (checked) {
        for (QToolButton *b : {ui->tbRect, ui->tbEllipse, ui->tbArrow, ui->tbBrush, ui->tbChar})
            if (b != button)
                b->setChecked(false);
        if (button == ui->tbArrow) {
            ui->stackedWidget->hide();
            m_para.tool = Para::Arrow;
        } else {
            ui->stackedWidget->show();
            // Page 1 belongs to the text tool, page 0 to the three that use a pen width.
            ui->stackedWidget->setCurrentIndex(button == ui->tbChar ? 1 : 0);
            m_para.tool = button == ui->tbRect      ? Para::Rect
                          : button == ui->tbEllipse ? Para::Ellipse
                          : button == ui->tbBrush   ? Para::Brush
                                                    : Para::Text;
        }
    }
    resizeToolWidget(checked);
    if (m_label) {
        m_label->setLightLabelEdited(checked);
        m_label->setLightLabelPara(m_para);
    }
}

// setupUi() connects these slots by their names, on_<object>_<signal>; renaming a button or a slot
// breaks the connection without a compile error.
void ZKScreenshotToolWidget::on_tbRect_clicked(bool checked) { toolClicked(ui->tbRect, checked); }
void ZKScreenshotToolWidget::on_tbArrow_clicked(bool checked) { toolClicked(ui->tbArrow, checked); }
void ZKScreenshotToolWidget::on_tbEllipse_clicked(bool checked) { toolClicked(ui->tbEllipse, checked); }
void ZKScreenshotToolWidget::on_tbBrush_clicked(bool checked) { toolClicked(ui->tbBrush, checked); }
void ZKScreenshotToolWidget::on_tbChar_clicked(bool checked) { toolClicked(ui->tbChar, checked); }

// Keeps at most one size button checked. A click that unchecks its button leaves penWidth as it
// was, so after tbMid it stays 5.
void ZKScreenshotToolWidget::penClicked(QToolButton *button, bool checked, int width)
{
    if (checked) {
        for (QToolButton *b : {ui->tbSmall, ui->tbMid, ui->tbBig})
            if (b != button)
                b->setChecked(false);
        m_para.penWidth = width;
    }
    sendPara();
}

void ZKScreenshotToolWidget::on_tbSmall_clicked(bool checked) { penClicked(ui->tbSmall, checked, 1); }
void ZKScreenshotToolWidget::on_tbMid_clicked(bool checked) { penClicked(ui->tbMid, checked, 5); }
void ZKScreenshotToolWidget::on_tbBig_clicked(bool checked) { penClicked(ui->tbBig, checked, 9); }

void ZKScreenshotToolWidget::on_cbChar_currentIndexChanged(int index)
{
    // Text that is not a number gives 0, as does index -1, whose text is empty.
    m_para.fontSize = ui->cbChar->itemText(index).toInt(nullptr, 10);
    sendPara();
}

// `index` is not checked and must be 0 to 15. tb11 passes 10, so "#fe0000" goes both to the
// preview button and to m_para.
void ZKScreenshotToolWidget::pickColour(int index)
{
    const QString colour = QString::fromLatin1(Palette[index]);
    ui->tbSelect->setStyleSheet(selectSheet(colour));
    m_para.color = QColor(colour);
    sendPara();
}

void ZKScreenshotToolWidget::on_tb1_clicked() { pickColour(0); }
void ZKScreenshotToolWidget::on_tb2_clicked() { pickColour(1); }
void ZKScreenshotToolWidget::on_tb3_clicked() { pickColour(2); }
void ZKScreenshotToolWidget::on_tb4_clicked() { pickColour(3); }
void ZKScreenshotToolWidget::on_tb5_clicked() { pickColour(4); }
void ZKScreenshotToolWidget::on_tb6_clicked() { pickColour(5); }
void ZKScreenshotToolWidget::on_tb7_clicked() { pickColour(6); }
void ZKScreenshotToolWidget::on_tb8_clicked() { pickColour(7); }
void ZKScreenshotToolWidget::on_tb9_clicked() { pickColour(8); }
void ZKScreenshotToolWidget::on_tb10_clicked() { pickColour(9); }
void ZKScreenshotToolWidget::on_tb11_clicked() { pickColour(10); }
void ZKScreenshotToolWidget::on_tb12_clicked() { pickColour(11); }
void ZKScreenshotToolWidget::on_tb13_clicked() { pickColour(12); }
void ZKScreenshotToolWidget::on_tb14_clicked() { pickColour(13); }
void ZKScreenshotToolWidget::on_tb15_clicked() { pickColour(14); }
void ZKScreenshotToolWidget::on_tb16_clicked() { pickColour(15); }

void ZKScreenshotToolWidget::on_tbUndo_clicked()
{
    if (m_label)
        m_label->undo();
}

void ZKScreenshotToolWidget::on_tbExit_clicked()
{
    if (m_label)
        m_label->end();
}

void ZKScreenshotToolWidget::on_tbFinish_clicked()
{
    if (!m_label)
        return;
    // The result is not looked at: the capture ends whether or not a file was written.
    m_label->finish();
    m_label->end();
}

void ZKScreenshotToolWidget::on_tbSave_clicked()
{
    const QString fileName = g_saveFileNameProvider
                                 ? g_saveFileNameProvider()
                                 : QFileDialog::getSaveFileName(nullptr, tr("Save File"), QString(), tr("JPG(*.jpg)"));
    // A cancelled dialog returns an empty name and leaves the capture running. No end() follows
    // the save, as savePixmapFile() ends the capture itself.
    if (fileName.isEmpty() || !m_label)
        return;
    m_label->savePixmapFile(fileName);
}
