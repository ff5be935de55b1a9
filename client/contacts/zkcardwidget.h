#pragma once

#include <QPixmap>
#include <QString>

#include "kwwidget.h"
#include "zkvcard.h"

namespace Ui {
class ZKCardWidget;
}
class ZKunsizeableWidgetFilter;

// The small frameless window "详细信息" with another user's card: photo,
// nick and uid, signature, sex, age, sign, birthday and place, and "加为好友"
// for users who are not yet friends. It only displays: its owner creates it
// without a parent, fills and shows it, receives the add request and frees it.
class ZKCardWidget : public KWWidget
{
    Q_OBJECT

public:
    // Borders of the nine-part backgrounds.
    static constexpr int BackgroundTop = 60;
    static constexpr int BackgroundSide = 2;

    explicit ZKCardWidget(QWidget *parent = nullptr);
    ~ZKCardWidget() override;

    // From a card and a photo file; with canAdd the add button is offered
    // unless `user` is in the friend list.
    void setCard(QString user, QString photoPath, zkVCard card, bool canAdd);
    // From a card and a photo shown elsewhere (the chat window); without a
    // photo, the card's own head photo is loaded.
    void setCard(const QPixmap *photo, zkVCard card);
    // Reloads the photo of the shown card after a download.
    void updateHeadImg();
    void initStyle();

    QString user() const { return m_user; }
    zkVCard card() const { return m_card; }
    // The background picture in use, for tests.
    QString backgroundForTesting() const { return m_background; }

signals:
    void signalAddFriendFromCardWidget();

public slots:
    void on_pbCancel_clicked();
    void on_pbAdd_clicked();

private:
    void showCard();
    void showPhoto(const QPixmap &photo);
    void setBackground(const QString &picture);

    Ui::ZKCardWidget *ui;
    QString m_user;
    zkVCard m_card;
    ZKunsizeableWidgetFilter *m_filter;
    QString m_background;
};
