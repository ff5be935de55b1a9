#pragma once

#include <QDialog>

namespace Ui {
class ZKVoteWidget;
}

class ZKunsizeableWidgetFilter;

// The small frameless dialog in which the user rates a customer-service chat:
// four answers (one always chosen, "一般" at each opening), a free text and
// OK / cancel. The caller runs it modally and reads the widgets if it wants
// the answer.
class ZKVoteWidget : public QDialog
{
    Q_OBJECT
public:
    explicit ZKVoteWidget(QWidget *parent = nullptr);
    ~ZKVoteWidget() override;

private Q_SLOTS:
    void on_pbOk_clicked();
    void on_pbCancel_clicked();

private:
    Ui::ZKVoteWidget *ui;
    ZKunsizeableWidgetFilter *m_filter;
};
