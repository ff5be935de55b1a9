#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include "kwmetatypes.h"
#include "kwwidget.h"
#include "userdata.h"
#include "zkmessage.h"
#include "zkchathistorypages.h"
#include "zkemotiontable.h"

namespace Ui {
class ZKChatFrame;
}

class QAction;
class QCloseEvent;
class QMenu;
class ZKCardWidget;
class ZKChatSendQueue;
class ZKLoadImgFromUrl;
class ZKScreenshotLabel;
class ZKSizeableWidgetFilter;

// One conversation window with one peer (friend, stranger or customer-service
// account): frameless, resizable, deleted when it is closed. Whoever creates
// it registers it in the message manager under the peer's name, calls
// setUserData and shows it; it removes itself from that registry when it goes.
// A window made for a sender and never shown costs little: its form is built
// when it is first shown (or its widgets are asked for), and what it was
// given before (the peer, messages, presence) is shown then.
class ZKChatFrame : public KWWidget
{
    Q_OBJECT

public:
    // Extra width of the history panel over the side panel it replaces
    // (service peers) or over nothing (everyone else).
    static constexpr int HistoryWidthService = 158;
    static constexpr int HistoryWidthOther = 303;
    static constexpr int MinimumWidthService = 703;
    static constexpr int MinimumWidthOther = 848;
    static constexpr int MinimumWidthClosed = 545;
    // Offset of each further open window from the centred position.
    static constexpr int CascadeStep = 20;
    // The notice a peer on the web version of the platform sends instead of
    // an answer; shown in the status bar, never in the view.
    static const char *const WebVersionNotice;

    explicit ZKChatFrame(QWidget *parent = nullptr);
    ~ZKChatFrame() override;

    void setUserData(UserData data);
    UserData userData() const { return m_peer; }

    // Shows a received message of this peer; its pictures are already in the
    // temporary folder (the message manager kept them).
    void appendMessage(ZKMessage msg);
    // How many received messages the view was given.
    int shownMessageCount() const { return m_shownCount; }
    // The last message given to appendMessage, its pictures by name only.
    ZKMessage lastMessage() const { return m_lastMessage; }

    // "normal" or "max": how callers re-show the window, and what a restore
    // from the taskbar returns to.
    QString maxOrNormal() const { return m_showState; }
    bool inputHasFocus() const;
    void updateHeadImg();
    // Follows the peer's presence on the current connection; called again
    // for each new connection after a reconnect.
    void followConnection();

    bool isService() const { return m_isService; }
    QList<ZKMessage> historyMessages() const { return m_history.messages(); }
    QFont inputFont() const { ensureForm(); return m_inputFont; }
    QColor inputColor() const { ensureForm(); return m_inputColor; }
    QString sendShortcut() const { ensureForm(); return m_sendShortcut; }
    // Whether the form has been built (the window was shown or its widgets used).
    bool isFormBuilt() const { return ui != nullptr; }

    // Chat windows constructed and not yet closed.
    static int openChatCount();

    // The form's widgets, for tests.
    Ui::ZKChatFrame *formForTesting() const { ensureForm(); return ui; }
    ZKCardWidget *cardWidgetForTesting() const { ensureForm(); return m_cardWidget; }

    // The messages this window sends, with their watchdogs.
    ZKChatSendQueue *sendQueue() const { return m_sendQueue; }

public slots:
    void on_pbClose_clicked();
    void on_tbMsgHistory_toggled(bool checked);
    void slotMaxOrNormal();
    void slotUserStatus(std::string user, std::string status);
    void slotLoadImgurl(QString src, QString dest);
    void slotStrangerCard(std::string user);
    void slotCurrentPage(int page);

    // Sending and the send watchdog.
    void on_pbSend_clicked();
    void on_pbSurvey_clicked();
    void slotHandleMsgId(int msgId);

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Leaving the minimised state (the taskbar's restore) returns to showState.
    void changeEvent(QEvent *event) override;

private:
    // Builds the form once and shows what the window was given meanwhile.
    void ensureForm() const;
    void buildForm();
    // The form's size: the window has it before its form is built.
    static QSize formSize();
    void showMessage(const ZKMessage &msg);
    void showWebVersionNotice();
    void initConnections();
    void initStyleSheets();
    void placeInCascade();
    void fillServicePanel(const zkVCard &card);
    void showStatusBar(const QString &picture, const QString &text);
    QString ownSettingsDir() const;
    void unregister();

    QString m_showState = QStringLiteral("normal");
    // Place and size before maximising, taken back on restore.
    QRect m_normalGeometry;
    Ui::ZKChatFrame *ui = nullptr;
    UserData m_peer;
    ZKMessage m_lastMessage;
    int m_shownCount = 0;
    ZKSizeableWidgetFilter *m_sizeFilter = nullptr;
    QString m_sendShortcut = QStringLiteral("enter");
    QAction *m_enterAction = nullptr;
    QAction *m_ctrlEnterAction = nullptr;
    QMenu *m_sendKeyMenu = nullptr;
    ZKCardWidget *m_cardWidget = nullptr;
    ZKLoadImgFromUrl *m_imgLoader = nullptr;
    QPixmap m_headPixmap;
    ZKChatHistoryPages m_history;
    QColor m_inputColor = Qt::black;
    QFont m_inputFont;
    bool m_isService = false;
    bool m_closed = false;
    // The user clicked the photo or name: the card window opens when the card comes.
    bool m_cardRequested = false;
    // The peer's presence the head photo shows.
    std::string m_shownStatus;

    // Given before the form was built, in the order it is shown then: the
    // peer records that still count (each service record fills labels a later
    // one may leave alone; of the others only the last counts), the presence
    // and head photo since the last record, and the received messages.
    struct Pending
    {
        QList<UserData> users;
        bool hasStatus = false;
        std::string status;
        bool headImage = false;
        bool webNotice = false;
        QList<ZKMessage> messages;
    };
    std::unique_ptr<Pending> m_pending;

    ZKChatSendQueue *m_sendQueue = nullptr;
    // What a check of a sent message, or its refusal, shows in the view.
    void showSendCheck(int msgId, bool confirmed);
    void showSendTooLarge(int msgId);

    // Composing (zkchatframe_composing.cpp): the font bar, the send key,
    // quick replies, emoticons, screenshots and picked pictures.
public:
    // The emoticon pop-up's size.
    static constexpr int EmotionTableWidth = 330;
    static constexpr int EmotionTableHeight = 180;
    // The pop-up's top-left corner: this far above the window's bottom.
    static constexpr int EmotionTableRise = 352;

    QTableWidget *emotionTableForTesting() const { ensureForm(); return m_emotionTable; }
    // Tests answer the window's dialogs; an empty function restores the dialog.
    static void setOpenFileNameProviderForTesting(std::function<QString()> provider);
    static void setColorProviderForTesting(std::function<QColor(const QColor &)> provider);
    // Tests prepare each new capture surface (its screen grabber) before it begins.
    static void setScreenshotPreparerForTesting(std::function<void(ZKScreenshotLabel *)> preparer);

public slots:
    void on_tbFont_toggled(bool checked);
    void on_tbBold_toggled(bool checked);
    void on_tbItalic_toggled(bool checked);
    void on_tbUnderline_toggled(bool checked);
    void on_tbColor_clicked();
    void on_cbFontType_currentIndexChanged(int index);
    void on_cbFontSize_currentIndexChanged(int index);
    void formatChanged();
    void slotEnterTrigger();
    void slotCtrlTrigger();
    void on_tbExpress_clicked();
    void on_tbTrans_clicked();
    void on_tbQuickReply_clicked();
    void on_tbPrintScreen_clicked();
    void slotCellClicked(int row, int col);
    void slotQuickReply(QAction *ac);
    // A screenshot saved at `fileName` (temporary folder) goes in at the
    // input's cursor; the friends window's screenshot key uses it too.
    void slotGetScreenshotPix(QString fileName);
    void slotShotEnd();

private:
    void initFontBar();
    void initSendKey();
    void saveSendShortcut();
    void resetInput(bool withColour);
    // The send key in the input box; true when the key was Enter or Return.
    bool handleSendKey(QKeyEvent *event);
    void buildEmotionTable();

    ZKEmotionTable *m_emotionTable = nullptr;
    QPointer<ZKScreenshotLabel> m_screenshot;
};
