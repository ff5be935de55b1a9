#pragma once

#include <functional>

#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <gloox/gloox.h>

#include "kwwidget.h"

namespace Ui {
class ZKLoginFrame;
}

class QAction;
class QMenu;
class ZKAccountLock;
class ZKHeadLabelAnimation;
class ZKLabelHead;
class ZKTrayIcon;

// The client's first window: account, password and the login choices; runs a
// login attempt on the XMPP connection and hands over to the friends window
// once the account's own card has arrived.
class ZKLoginFrame : public KWWidget
{
    Q_OBJECT

public:
    static const QString WindowTitle;        // "Lorvanet游戏中心"
    static const QString AccountPlaceholder; // "Lorvanet账号"
    static const QString PasswordPlaceholder; // "密码"
    // Restarts of the connection within one attempt before it counts as failed.
    static constexpr int MaxRestarts = 3;
    // gloox's number for a refused user name or password.
    static constexpr int AuthenticationFailed = 16;

    ZKLoginFrame(QWidget *parent, bool noAutoLogin);
    ~ZKLoginFrame() override;

    void setUserAndPass(QString user, QString password);
    void showTip(QString text);

    // Tests read the chosen background and replace the clock that decides it.
    static void setClockForTesting(std::function<QDateTime()> clock);
    QPixmap background() const { return m_background; }
    QString backgroundPath() const { return m_backgroundPath; }
    QString photoPath() const { return m_photoPath; }
    int retryCount() const { return m_retryCount; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

public Q_SLOTS:
    void on_pbLogin_clicked();
    void slotAnimationFinished();
    void on_pbCancel_clicked();
    void on_lePass_textChanged(QString txt);
    void on_cbPass_stateChanged(int state);
    void on_cbAuto_stateChanged(int state);
    void on_leUser_textChanged(QString txt);
    void slotGetFriendsList();
    void slotErrorNum(gloox::ConnectionError e);
    void slotTrayiconActivated(QSystemTrayIcon::ActivationReason reason);
    void slotActionTriggered(QAction *action);
    void quit();

private Q_SLOTS:
    void slotConnectionFinished();

private:
    void initTrayIcon();
    void init();
    void loadBackground();
    QString lastPhotoPath(QString account);
    void showTipUnder(QWidget *field, const QString &text);
    void connectXmppSignals();
    void startConnection();
    void setAttemptTitle(bool attempting);
    void handleError(int e);
    void storeLoaded(quint64 attempt);

    Ui::ZKLoginFrame *ui;
    ZKLabelHead *m_headLabel = nullptr;
    ZKHeadLabelAnimation *m_headAnimation = nullptr;
    QString m_user;
    QString m_password;
    int m_pendingError = -1;
    int m_retryCount = 0;
    bool m_animationFinished = false;
    QPixmap m_background;
    QPixmap m_backPicture;
    QPixmap m_basePicture;
    QString m_photoPath;
    ZKTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    bool m_noAutoLogin = false;

    QString m_backgroundPath;
    // The account taken for the current attempt; handed to the friends window.
    QPointer<ZKAccountLock> m_accountLock;
    // A restart asked for while the connection's thread was still ending.
    bool m_restartPending = false;
    // Login attempts and cancels so far: a store load that finishes for an
    // earlier one starts nothing.
    quint64 m_attempt = 0;
};
