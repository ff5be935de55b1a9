#pragma once

#include "kwwidget.h"

class ZKunsizeableWidgetFilter;

namespace Ui {
class ZKAboutDlg;
}

// The client's small about window: its version, the legal notice and two
// web links. A new one per choice of the menu entry; deleted when closed.
class ZKAboutDlg : public KWWidget
{
    Q_OBJECT

public:
    explicit ZKAboutDlg(QWidget *parent = nullptr);
    ~ZKAboutDlg() override;

    // "major.minor.0.0" from the version record the build writes beside the
    // client ("lorvanet.version" in `programDir`); empty when it is missing or
    // holds no version.
    static QString versionText(const QString &programDir);

    // The addresses of the two links (platform.ini settings).
    static QString makerAddress();
    static QString brandAddress();

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void on_close_clicked();
    void on_minimize_clicked();

private:
    Ui::ZKAboutDlg *ui;
    ZKunsizeableWidgetFilter *m_filter = nullptr;
};
