#pragma once

#include <QPixmap>

#include "kwwidget.h"
#include "stpushdata.h"

namespace Ui {
class ZKPushmsgTypeWidget;
}

// One pushed notice, either as a 250 x 170 pop-up at the bottom right of the
// work area or as an entry of the message centre's list. The record's
// DisplayStyle picks one of four layouts; a click on the content or on "查看"
// opens the notice's address.
class ZKPushmsgTypeWidget : public KWWidget
{
    Q_OBJECT
public:
    explicit ZKPushmsgTypeWidget(QWidget *parent = nullptr);
    ~ZKPushmsgTypeWidget() override;

    void setPopupMode(bool popup);
    void setPushData(STPushData data);

    // Where a pop-up goes: work-area right - 260, bottom - 170, 250 x 170.
    static QRect popupGeometry(const QRect &workArea);

public Q_SLOTS:
    void on_pbUrl_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap framePixmap(QPixmap picture);
    QPixmap picture(const QSize &scaled);
    void applyButtonStyles();

    Ui::ZKPushmsgTypeWidget *ui;
    STPushData m_pushData;
    bool m_popupMode = false;
};
