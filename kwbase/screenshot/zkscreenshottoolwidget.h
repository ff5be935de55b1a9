#pragma once

#include <functional>

#include <QWidget>

#include "para.h"

namespace Ui {
class ZKScreenshotToolWidget;
}
class ZKScreenshotLabel;

// Tool bar of the capture surface: drawing tools, undo, save, exit and
// finish in one row, and while a tool is on a second row with the pen or
// font size, the current colour and a palette of 16 colours. Every click
// becomes a direct call on the surface.
class ZKScreenshotToolWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BarWidth = 280;
    static constexpr int RowHeight = 28;
    static constexpr int ExpandedHeight = 59;

    explicit ZKScreenshotToolWidget(QWidget *parent = nullptr);
    ~ZKScreenshotToolWidget() override;

    void init();
    void setStyleWidget(bool expanded);
    Para para() const { return m_para; }

    // The save button asks for a file name with the standard dialog; tests
    // answer in its place.
    static void setSaveFileNameProviderForTesting(std::function<QString()> provider);

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void on_tbRect_clicked(bool checked);
    void on_tbArrow_clicked(bool checked);
    void on_tbEllipse_clicked(bool checked);
    void on_tbBrush_clicked(bool checked);
    void on_tbChar_clicked(bool checked);
    void on_tbSmall_clicked(bool checked);
    void on_tbMid_clicked(bool checked);
    void on_tbBig_clicked(bool checked);
    void on_cbChar_currentIndexChanged(int index);
    void on_tbSave_clicked();
    void on_tbExit_clicked();
    void on_tbFinish_clicked();
    void on_tbUndo_clicked();
    void on_tb1_clicked();
    void on_tb2_clicked();
    void on_tb3_clicked();
    void on_tb4_clicked();
    void on_tb5_clicked();
    void on_tb6_clicked();
    void on_tb7_clicked();
    void on_tb8_clicked();
    void on_tb9_clicked();
    void on_tb10_clicked();
    void on_tb11_clicked();
    void on_tb12_clicked();
    void on_tb13_clicked();
    void on_tb14_clicked();
    void on_tb15_clicked();
    void on_tb16_clicked();

private:
    void initStyleSheet();
    void initColorTbSheet();
    void resizeToolWidget(bool expanded);
    void toolClicked(class QToolButton *button, bool checked);
    void penClicked(class QToolButton *button, bool checked, int width);
    void pickColour(int index);
    void sendPara();

    Ui::ZKScreenshotToolWidget *ui;
    ZKScreenshotLabel *m_label;
    Para m_para;
};
