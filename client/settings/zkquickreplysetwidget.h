#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QStringList>

namespace Ui {
class ZKQuickReplySetWidget;
}

// The quick-reply editor: a small modal dialog over the replies of
// "quickreply.txt" (ZKQuickReplyFile), one numbered slot each. The field is a
// working copy of the current slot, committed by Add and by a left press on
// the number box; closing writes the file, Escape leaves it as it was.
class ZKQuickReplySetWidget : public QDialog
{
    Q_OBJECT

public:
    explicit ZKQuickReplySetWidget(QWidget *parent = nullptr);
    ~ZKQuickReplySetWidget() override;

    QStringList replies() const { return m_replies; }

    // Tests answer the "empty reply" box instead of a user: it gets the
    // title and the text, and no box is shown. An empty function restores it.
    static void setMessageBoxForTesting(std::function<void(const QString &, const QString &)> box);

public slots:
    void on_pbAdd_clicked();
    void on_pbDelete_clicked();
    void on_cbIndex_currentIndexChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void load();
    void fillIndex(int count);

    std::unique_ptr<Ui::ZKQuickReplySetWidget> m_ui;
    QStringList m_replies;
};
