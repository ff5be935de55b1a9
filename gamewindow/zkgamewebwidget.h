#pragma once

#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QString>
#include <QUrl>

#include "kwwidget.h"

namespace Ui {
class ZKGameWebWidget;
}
class QEnterEvent;
class QxtGlobalShortcut;
class ZKSizeableWidgetFilter;
class ZKSmallManagerWidget;
namespace lv {
class LocalServer;
}

// The game window: a frameless window with its own title strip above the
// browser view that shows one game. It builds the game address with the
// account's uid and token, sizes itself from the page address, goes full
// screen on F11 (handed between the player's game windows) and listens on
// a local server named by its process id.
class ZKGameWebWidget : public KWWidget
{
    Q_OBJECT
public:
    // Between asking the other game windows to give F11 up and taking it again.
    static constexpr int FullScreenKeyRetryMs = 10;
    // Clearing the cache: checks of the emptied folder, apart.
    static constexpr int CacheSettleStepMs = 100;
    static constexpr int CacheSettleRounds = 10;
    // The announcement as laid out in the strip and as a tool tip: no strip
    // and no tip is wide enough for more characters than these.
    static constexpr int MaxAnnouncementLaidOut = 512;
    static constexpr int MaxAnnouncementToolTip = 2000;
    static constexpr int MaxLoggedAnnouncement = 256;

    explicit ZKGameWebWidget(QWidget *parent = nullptr);
    ~ZKGameWebWidget() override;

    void setGameTitle(QString name, QString iconPath);
    // Shows a new window centred on the primary screen's work area: a
    // window manager's own placement puts it beside the friends window,
    // which stands in the middle, that is in the screen's corner.
    void showCentred();
    // Top-left corner of a window of `size` centred on `area`, never above
    // or left of it.
    static QPoint centredPosition(const QRect &area, const QSize &size);
    void initGame(QString gameUrl, QString uid, QString token, int accountKind, QString serverName,
                  QString subDisplayName);

    // Full screen works once the player entered a game server in the page.
    void setGameEnteredForTesting(bool entered) { m_gameEntered = entered; }
    // The sub-servers page the alternate-account assistant is given.
    QString subServersUrlForTesting() const { return m_subServersUrl; }
    ZKSmallManagerWidget *smallManagerForTesting() const { return m_smallManager; }
    // What a press on the assistant label does.
    void openSmallManagerForTesting() { openSmallManager(); }
    // Tests of the whole client: opens the assistant once the page has
    // shown its label, and presses "进入" on the row of alternate `user`
    // once the list shows it.
    void enterAlternateForTesting(const QString &user);

public Q_SLOTS:
    void slotLoadFinish(bool bFinished);
    void slotLinkClicked(const QUrl &url);
    void slotFullScreen();
    // One whole message of the window's local server.
    void socketReadyRead(const QByteArray &message);
    void slotMaxOrNormal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Coming back from minimised returns to the state the window keeps.
    void changeEvent(QEvent *event) override;

private:
    friend void onPageSource(ZKGameWebWidget *window, const QChar *source);

    void applyPageSource(const QString &source);
    void setButtonStyles();
    void setMaximizeStyle(bool maximised);
    void restoreNormal();
    static void parseWindowParams(const QString &address, int &width, int &height, bool &sizeable, bool &full);
    static QString queryValue(const QString &address, const QString &key);
    void openSmallManager();
    void clearCache();
    void setAnnouncement(const QString &text);
    void layOutAnnouncement();
    void listen();
    void handleMessage(const QString &text);
    void showInWindowState();
    void hideAll(bool show);
    void takeFullScreenKey();
    void showMaximisedTwice();
    // A maximised or full-screen window may cover the screen whatever size
    // the page fixed; back to normal it keeps the page's limit again.
    void liftSizeLimit();
    void restoreSizeLimit();

    Ui::ZKGameWebWidget *m_ui;
    QString m_announcementUrl;
    QString m_moreUrl;
    QString m_chargeUrl;
    QString m_token;
    QString m_uid;
    ZKSizeableWidgetFilter *m_sizeFilter;
    QString m_subServersUrl;
    QString m_iconPath;
    bool m_isSubAccount = false;
    QString m_cacheDir;
    QString m_windowState;
    qint64 m_pid = 0;
    QString m_subuid;
    lv::LocalServer *m_localServer = nullptr;
    bool m_gameEntered = false;
    QxtGlobalShortcut *m_fullScreenKey = nullptr;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    bool m_pageSizeable = false;
    bool m_pageFull = false;

    // The game page as the client gave it: origin of the trusted links.
    QString m_gameUrl;
    // Server name and announcement of the title strip, whole (the label
    // shows as much as fits).
    QString m_announcement;
    // The client's local server, for the alternate-account assistant's launch messages.
    QString m_serverName;
    // Whether the window itself maximised (Qt's own flag is not kept once
    // the border filter placed the window on the work area).
    bool m_maximised = false;
    QRect m_normalGeometry;
    bool m_sizeLimitLifted = false;
    QSize m_heldMaximumSize;
    // A page has loaded: the view has its frame (none in full screen).
    bool m_framed = false;
    // Where showCentred put the window; it is centred again when the first
    // page gives it its size, unless the player has moved it meanwhile.
    QPoint m_centredAt;
    bool m_keepCentred = false;
    // Hidden by the client's hide-all, with where the window and, when it
    // was shown, the assistant stood.
    bool m_hiddenByHideAll = false;
    QPoint m_hiddenPos;
    bool m_assistantHidden = false;
    // Closed while a page dialog was open: closes once the page's call is over.
    bool m_closeAfterDialog = false;
    QPoint m_assistantPos;
    // The alternate-account assistant: a window of its own, kept hidden
    // between openings, for the game window's lifetime.
    ZKSmallManagerWidget *m_smallManager = nullptr;
};
