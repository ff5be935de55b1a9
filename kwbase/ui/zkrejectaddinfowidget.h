#pragma once

#include <QDialog>
#include <QString>

#include "zkmessage.h"

namespace Ui {
class ZKRejectAddinfoWidget;
}

// Modal dialog in which the user refuses a friend request: an optional reason
// and the choice to refuse the same person's later requests without asking,
// kept in the login folder's "reject.ini".
class ZKRejectAddinfoWidget : public QDialog
{
    Q_OBJECT
public:
    explicit ZKRejectAddinfoWidget(QWidget *parent = nullptr);
    ~ZKRejectAddinfoWidget() override;

    void setAddInfo(ZKMessage request);
    QString rejectInfo();

    // The file the choice is written to and that the roster reads back.
    static QString rejectFilePath();

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void on_pbOk_clicked();
    void on_close_clicked();

private:
    void writeRejectAgain(bool refuseAgain);

    Ui::ZKRejectAddinfoWidget *ui;
    QString m_reason;
    ZKMessage m_request;
};
