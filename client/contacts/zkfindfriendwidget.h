#pragma once

#include <string>

#include <QPixmap>
#include <QString>

#include "kwmetatypes.h"
#include "kwwidget.h"
#include "zkvcard.h"

namespace Ui {
class zkFindFriendWidget;
}
class ZKAddFriendWidget;
class ZKCardWidget;
class ZKunsizeableWidgetFilter;

// Looks up another account: the typed text goes to the server as the key of a
// user search, the answer's card shows in a one-line result, and from there
// the user goes on to the add-friend window or the full card. The friends
// window creates one without a parent and keeps it between showings.
class zkFindFriendWidget : public KWWidget
{
    Q_OBJECT

public:
    // The three views: start line, result row, "nobody found".
    enum View { StartView = 0, ResultView = 1, NotFoundView = 2 };

    explicit zkFindFriendWidget(QWidget *parent = nullptr);
    ~zkFindFriendWidget() override;

    void updateHeadImg();

    QString foundUser() const { return m_foundUser; }
    zkVCard foundCard() const { return m_foundCard; }
    ZKAddFriendWidget *addFriendWindow() const { return m_addFriendWindow; }
    ZKCardWidget *cardWindow() const { return m_cardWindow; }

public slots:
    void on_pbFind1_clicked();
    void on_pbFind_clicked();
    void on_pbAdd_clicked();
    void on_pbInfo_clicked();
    void slotFindUsername(std::string user);
    void slotGetVcard(std::string user);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search(const QString &text);
    void setPage(int view);
    void clearResult();
    static bool isOwnAccount(const QString &user);
    void showResult(zkVCard card);
    QPixmap framedHeadPixmap(QString path);

    Ui::zkFindFriendWidget *ui;
    QString m_headPath;
    QString m_foundUser;
    zkVCard m_foundCard;
    // True once a card fills the result row for m_foundUser.
    bool m_resultShown = false;
    ZKAddFriendWidget *m_addFriendWindow;
    ZKCardWidget *m_cardWindow;
    ZKunsizeableWidgetFilter *m_filter;
};
