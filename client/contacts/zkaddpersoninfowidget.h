#pragma once

#include <string>

#include <QPixmap>
#include <QString>

#include "kwmetatypes.h"
#include "kwwidget.h"
#include "zkmessage.h"
#include "zkvcard.h"

namespace Ui {
class ZKAddPersonInfoWidget;
}
class QMenu;
class ZKCardWidget;

// One entry of the message centre's messages tab: a friend request, answered
// here (accept, ignore, reject with a reason), or another user's answer to a
// request of ours.
class ZKAddPersonInfoWidget : public KWWidget
{
    Q_OBJECT

public:
    // `parent` is the window over which the reject dialog is centred.
    explicit ZKAddPersonInfoWidget(QWidget *parent = nullptr);
    ~ZKAddPersonInfoWidget() override;

    // Also takes the other user's card when the friend data holds it
    // already; until it comes the entry is named by the sender (`msgfrom`).
    void setMessage(ZKMessage msg);
    void setCard(zkVCard card);
    // Whether the other user's card is shown (not only the sender's name).
    bool hasCard() const { return m_hasCard; }
    ZKCardWidget *cardWindow() const { return m_cardWindow; }

signals:
    void signalAddFriendToFriendFrame(QString user);

public slots:
    void on_pbAccept_clicked();
    void on_pbSelect_clicked();
    void on_pbIgnore_clicked();
    void slotReject();
    void on_pbChat_clicked();
    void slotGetVcard(std::string user);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPixmap framedPhoto(QString path);
    void initStyle();
    void showAnswer(const QString &status, const QString &text);
    bool canAnswer();
    // The other user's card as filed: on the roster entry or among the strangers.
    bool takeKnownCard();
    // Before any card: the sender's name and the default photo.
    void showSenderOnly();

    Ui::ZKAddPersonInfoWidget *ui;
    ZKMessage m_message;
    QMenu *m_menu;
    zkVCard m_card;
    bool m_hasCard = false;
    QWidget *m_host;
    ZKCardWidget *m_cardWindow;
};
