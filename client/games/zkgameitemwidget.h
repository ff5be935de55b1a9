#pragma once

#include <QPixmap>
#include <QString>

#include "kwwidget.h"
#include "zkalmanac.h"

class QMouseEvent;

namespace Ui {
class zkGameItemWidget;
}

// One game of the friends window's games list (and of the search page): its
// icon, name and played or recommended mark. A double click opens the game
// for the logged-in account.
class zkGameItemWidget : public KWWidget
{
    Q_OBJECT

public:
    static constexpr int IconSize = 22;

    explicit zkGameItemWidget(QWidget *parent = nullptr);
    ~zkGameItemWidget() override;

    // iconState -1: the default icon; otherwise the local file the game's
    // client_img names, when there is one.
    void setData(ZKAlmanac game, QString uid, QString token, int iconState);
    void setToken(QString token);
    void gameData(ZKAlmanac *game, QString *uid, QString *token);
    const ZKAlmanac &game() const { return m_game; }
    // A played or recommended mark as the entry shows it in a label of `size`.
    static QPixmap markPixmap(const QString &file, const QSize &size);

public slots:
    void slotUpdateGameIcon(QString src, QString dest);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void showIcon(const QString &file);
    void showMark(const QString &file);

    Ui::zkGameItemWidget *ui;
    ZKAlmanac m_game;
    QString m_uid;
    QString m_token;
};
