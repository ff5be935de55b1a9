#pragma once

#include <QString>

#include "kwwidget.h"
#include "zkvcard.h"

namespace Ui {
class ZKAddFriendWidget;
}
class ZKCardWidget;
class ZKunsizeableWidgetFilter;

// Sends a friend request with a short note to one user: the target's card in
// brief, the note, then the confirmation that the request went out. The
// find-friend window owns it; closing only hides it.
class ZKAddFriendWidget : public KWWidget
{
    Q_OBJECT

public:
    // Longest note, in UTF-16 code units.
    static constexpr int NoteLimit = 30;

    explicit ZKAddFriendWidget(QWidget *parent = nullptr);
    ~ZKAddFriendWidget() override;

    // Prepares a new request to `user` (lower-cased, "@" escaped).
    void setTarget(zkVCard card, QString user);
    void updateHeadImg();

    QString targetUser() const { return m_targetUser; }
    ZKCardWidget *cardWindow() const { return m_cardWindow; }

public slots:
    void on_teMsg_textChanged();
    void on_pbOk_clicked();
    void on_pbCancel_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPhoto();

    Ui::ZKAddFriendWidget *ui;
    QString m_targetUser;
    zkVCard m_targetCard;
    QString m_headPath;
    ZKunsizeableWidgetFilter *m_filter;
    ZKCardWidget *m_cardWindow;
};
