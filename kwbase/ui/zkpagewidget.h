#pragma once

#include <QWidget>

namespace Ui {
class ZKPageWidget;
}

// Pager bar under a paged list: first, previous, next and last page and the
// current number in an edit. It knows only the page count; the owner loads
// the page that `currentPage` names.
class ZKPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZKPageWidget(QWidget *parent = nullptr);
    ~ZKPageWidget() override;

    void setMaximumPage(int maximumPage);

Q_SIGNALS:
    void currentPage(int page);

private Q_SLOTS:
    void on_tbFirst_clicked();
    void on_tbLast_clicked();
    void on_tbNext_clicked();
    void on_tbFinal_clicked();
    void on_leCurrent_returnPressed();

private:
    int current() const;
    void showPage(int page);

    Ui::ZKPageWidget *ui;
    int m_maximumPage = 0;
};
