#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "accountentry.h"
#include "kwwindowdrag.h"

namespace Ui {
class ZKSmallManagerWidget;
}
class ZKSmallItemWidget;

// The game window's alternate-account assistant "小号助手": lists the
// account's alternate accounts for the game, binds a further one by user name
// and password (with a check code after repeated failures), verifies an
// expired one again, edits notes and deletes accounts. Service calls run off
// the GUI thread; their answers are applied here.
class ZKSmallManagerWidget : public QWidget
{
    Q_OBJECT
public:
    // The picture's slices when the form stretches the background.
    static constexpr int BackTop = 210;
    static constexpr int BackBottom = 27;
    static constexpr int CornerRadius = 6;
    // Binds refused before the check code is asked for.
    static constexpr int FailuresBeforeCheckCode = 2;
    static constexpr int CheckCodeRange = 1000000;
    static constexpr int MinimumLength = 6;

    enum Mode { NoList = -1, NoAccounts = 0, SingleParent = 1, AccountList = 2 };

    explicit ZKSmallManagerWidget(QWidget *parent = nullptr);
    ~ZKSmallManagerWidget() override;

    void setServerName(QString name);
    void setGameTitle(QString gameName, QString iconPath);
    void setAccounts(QString subServersUrl, QString uid, QString token, QList<AccountEntry> list);
    void refreshList();
    void setRoundMask();
    void initStyle();

    int mode() const { return m_mode; }
    int failCount() const { return m_failCount; }
    bool isListView() const { return m_listView; }
    QList<ZKSmallItemWidget *> rowsForTesting() const;

public Q_SLOTS:
    void slotDeleteItem(QPoint globalPos);
    void slotRebind(QString user);
    void on_pbSave_clicked();
    void on_pbVerify_clicked();
    void on_pbSwitch_clicked();
    void on_pbAdd_clicked();
    void on_pbCancelorReturn_clicked();
    void on_setting_toggled(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fillList();
    void showPicture();
    void showCheckCode();
    void setBusy(bool busy);

    Ui::ZKSmallManagerWidget *m_ui;
    QList<AccountEntry> m_accounts;
    QString m_uid;
    QString m_token;
    bool m_listView = true;
    QString m_subServersUrl;
    QString m_gameName;
    QString m_iconPath;
    KWWindowDrag m_drag;
    int m_mode = NoList;
    QString m_serverName;
    int m_failCount = 0;
    // A bind or verify is under way: the form takes no second one.
    bool m_busy = false;
    // Counts list fetches: only the latest one's answer is shown.
    int m_fetches = 0;
};
