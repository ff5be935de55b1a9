#pragma once

#include <QDialog>

namespace Ui {
class ZKMsgNoticeDlg;
}
class ZKunsizeableWidgetFilter;

// The small notice that the browser cache was cleared; frees itself when closed.
class ZKMsgNoticeDlg : public QDialog
{
    Q_OBJECT
public:
    // Corner radius of the dialog's outline.
    static constexpr double CornerRadius = 6.0;

    explicit ZKMsgNoticeDlg(QWidget *parent = nullptr);
    ~ZKMsgNoticeDlg() override;

private Q_SLOTS:
    void on_pbOk_clicked();

private:
    Ui::ZKMsgNoticeDlg *m_ui;
    ZKunsizeableWidgetFilter *m_filter;
};
