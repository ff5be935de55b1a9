#pragma once

#include <QRect>
#include <QWidget>

namespace Ui {
class TUpdateFormUI;
}

// The download's progress window: a grey track with a blue bar and the
// kilobytes received. It has no buttons a user can reach, so the download
// cannot be cancelled from it; closing it only hides it.
class TUpdateFormUI : public QWidget
{
    Q_OBJECT
public:
    explicit TUpdateFormUI(QWidget *parent = nullptr);
    ~TUpdateFormUI() override;

    // Start of the transfer with its announced length (0 or less: unknown).
    void OnBegin(qint64 AWorkCountMax);
    // Bytes received so far.
    void OnWork(qint64 AWorkCount);

    // Centred on the screen, not modal.
    void showCentred();
    // Moves the window `w` to the middle of the primary screen's work area.
    static void centreOnScreen(QWidget *w);

    QString labelTextForTesting() const;
    int barWidthForTesting() const;

private Q_SLOTS:
    void ButtonCancelClick();
    void ButtonHideClick();

private:
    void FormCreate();
    void setLabel(const QString &text);

    Ui::TUpdateFormUI *ui;
    qint64 FProgressMax = 0;
    qint64 FProgress = 0;
    QRect m_labelGeometry;
};
