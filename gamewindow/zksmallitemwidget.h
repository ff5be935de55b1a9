#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "accountentry.h"

namespace Ui {
class ZKSmallItemWidget;
}

// One row of the alternate-account assistant: the account's type icon, its
// note (editable in edit mode), the expired mark, and the delete and "进入"
// buttons. Entering asks the client's local server to open a game window
// for the account.
class ZKSmallItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZKSmallItemWidget(QWidget *parent = nullptr);
    ~ZKSmallItemWidget() override;

    void setContext(QString uid, QString subServersUrl, QString gameName, QString iconPath, QString token);
    void setData(AccountEntry entry, QString serverName);
    void setEditable(bool on);
    AccountEntry entry() const { return m_entry; }

    // The eight fields of the launch request for this row's account.
    QStringList launchFields() const;
    // Sends the launch request; false when nothing could be sent (the
    // client's server name is unusable, or a field holds the separator).
    bool launch() const;

    // While the window's delete request for this row is under way.
    void setDeletePending(bool pending);

Q_SIGNALS:
    void signalDeleteItem(QPoint p);
    void signalRebind(QString user);

public Q_SLOTS:
    void on_tbDelete_clicked();
    void on_pbBegin_clicked();
    void on_leNote_editingFinished();

private:
    void showNote();

    Ui::ZKSmallItemWidget *m_ui;
    AccountEntry m_entry;
    QString m_subServersUrl;
    QString m_gameName;
    QString m_iconPath;
    QString m_token;
    QString m_uid;
    QString m_serverName;
    // Counts note changes, so that only the latest one's refusal puts a note back.
    int m_noteEdits = 0;
};
