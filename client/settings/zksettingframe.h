#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QHash>
#include <QMultiMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "kwwidget.h"
#include "zkvcard.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QxtGlobalShortcut;
namespace Ui {
class ZKSettingFrame;
}
class QKeyEvent;
class ZKSizeableWidgetFilter;

// The settings window: the own head photo and card, the start options, the
// hot keys and the sounds, on five pages. The friends window creates it once,
// without parent, and deletes it when it closes itself; closing this window
// only hides it. Each opening refills the pages from the stored state
// (loadSettings), so edits that were not applied are dropped.
class ZKSettingFrame : public KWWidget
{
    Q_OBJECT

public:
    // Pages of stackedWidget.
    enum Page { PhotoPage = 0, MyInfoPage = 1, SystemPage = 2, HotkeyPage = 3, SoundPage = 4 };

    // The head-photo table: 3 rows of 5 cells of 76 pixels.
    static constexpr int PhotoRows = 3;
    static constexpr int PhotoColumns = 5;
    static constexpr int PhotoCellSize = 76;
    // How long Apply waits for the answer of a nickname check under way; a
    // server that gives none leaves the indicator as it was.
    static constexpr int NickCheckWaitMs = 10000;

    explicit ZKSettingFrame(QWidget *parent = nullptr);
    ~ZKSettingFrame() override;

    // The own 60-pixel head photo as the friends window has it, and the web
    // token the opened pages carry.
    void setPhotoAndToken(QString photoPath, QString token);
    // Shows the own card's head photo; after a download of head photos.
    void updateHeadImg();
    // Refills every page from the own card and the stored options and selects
    // the my-information page; called before each showing.
    void loadSettings();
    void setStyles();
    // The friends window's three global hot keys (not owned); the hot-key
    // page shows what "hotkey.ini" holds for them, and Apply gives them the
    // combinations of the page.
    void setShortcuts(QxtGlobalShortcut *extractMsg, QxtGlobalShortcut *screenShot, QxtGlobalShortcut *hideAll);
    // The two sound switches as "voice.ini" has them.
    void setVoice(bool msgVoice, bool sysVoice);
    // The name and password the account logged in with: checking automatic
    // login makes the last login record this account's when another
    // account's stands there.
    void setLogin(const QString &user, const QString &password);
    // Saves the card (default photo: stored at once, else the card just
    // fetched) and then the start options.
    void saveSettings(bool defaultPhoto);
    // Runs `dialog` modally with its top-left corner at this window's point
    // ((width - its width) / 2, (height - its height) / 2) on the screen: how
    // the quick-reply entry opens its editor.
    void execCentred(QDialog *dialog);

    QString photoPath() const { return m_photoPath; }
    QString openedPhotoPath() const { return m_openedPhotoPath; }
    QString token() const { return m_token; }
    // "null" until the head-photo page is used, then "default" or "custom".
    QString photoChoice() const { return m_photoChoice; }
    bool msgVoice() const { return m_msgVoice; }
    bool sysVoice() const { return m_sysVoice; }
    // Why the own card was last asked for: empty (nothing waits), "apply" or "cancel".
    QString cardRequest() const { return m_cardRequest; }
    const QMultiMap<QString, QString> &provinceCityMap() const { return m_provinceCityMap; }
    // True while Apply or OK waits for the answer of a nickname check.
    bool applyWaiting() const { return m_waitingApply != WaitNone; }

    // The window's messages go here instead of a message box.
    static void setMessageBoxForTesting(std::function<void(const QString &title, const QString &text)> box);
    void setNickCheckWaitForTesting(int ms);

signals:
    void signalCardChanged();

public slots:
    void on_pbChangePhoto_clicked();
    void on_pbMyInfo_clicked();
    void on_pbSysSet_clicked();
    void on_pbVoiceInfo_clicked();
    void on_pbHotkeySet_clicked();
    // Qt 6 has no text variant of currentIndexChanged: these take the index
    // and read the entry's text.
    void on_cbBirth_Month_currentIndexChanged(int index);
    void on_cbBirth_Day_currentIndexChanged(int index);
    void on_tbMail_clicked();
    void on_tbMobile_clicked();
    void on_leNick_editingFinished();
    void on_tablePhoto_cellClicked(int row, int column);
    void on_cbCountry_currentIndexChanged(int index);
    void on_cbProvince_currentIndexChanged(int index);
    void on_cbAllVoice_stateChanged(int state);
    void on_pbOk_clicked();
    void on_pbCancel_clicked();
    void on_pbApply_clicked();
    void on_teMood_textChanged();
    void on_pbQuickReply_clicked();
    void slotCheckNickname(std::string status);
    void slotGetVcard(std::string user);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum WaitingApply { WaitNone, WaitApply, WaitOk };

    void selectPage(int index, QPushButton *selected);
    // The connection is replaced at each reconnect: answers must come from
    // the one that runs now.
    void connectXmpp();
    void showNickState(bool available);
    void fillDays(const QString &monthText);
    void showSign();
    void fillRegions(const QString &country, const QString &province, const QString &city);
    void fillProvinces();
    void fillCities(const QString &province);
    void buildPhotoTable();
    void openTokenPage(const QString &page);
    void captureHotkey(QLineEdit *field, const QKeyEvent *event);
    void showVoice(QToolButton *icon, QLabel *state, bool on);
    // The user name whose settings files and card this window saves.
    QString ownAccount(const zkVCard &card) const;
    // Apply and OK: refused while offline, held back while the nickname is
    // being checked; OK closes only when nothing was refused.
    void requestApply(bool closeAfter);
    void finishApply(bool closeAfter);
    // False when a combination was refused (and said so).
    bool applyHotkeys(const QString &account);
    void slotNickCheckWaitOver();
    void slotCardStored(quint64 request, bool stored);
    void showMessage(const QString &text);
    void fillCardFromPage();
    void saveStartOptions(const QString &account);

    std::unique_ptr<Ui::ZKSettingFrame> m_ui;
    QString m_photoPath;
    QString m_openedPhotoPath;
    QString m_token;
    QString m_photoChoice;
    QMultiMap<QString, QString> m_provinceCityMap;
    zkVCard m_card;
    ZKSizeableWidgetFilter *m_sizeableFilter = nullptr;
    QPointer<QxtGlobalShortcut> m_extractMsgShortcut;
    QPointer<QxtGlobalShortcut> m_screenShotShortcut;
    QPointer<QxtGlobalShortcut> m_hideAllShortcut;
    bool m_msgVoice = true;
    bool m_sysVoice = true;
    QString m_cardRequest;
    // The profile page was filled from an own card the server had not given
    // (a stand-in): its values must not be stored, and the page is filled
    // again once the card comes.
    bool m_pageFromUnknownCard = false;
    // Boxes of the my-information page the user changed since the opening.
    QSet<const QComboBox *> m_touched;
    // What each function holds (extract message, screenshot, hide all).
    QStringList m_appliedHotkeys;
    // Nickname checks sent and not answered, and the nickname last checked.
    int m_nickChecks = 0;
    QString m_checkedNick;
    WaitingApply m_waitingApply = WaitNone;
    QTimer *m_nickWait = nullptr;
    // Own cards sent to the server, shown once it took them.
    QHash<quint64, zkVCard> m_storesAwaited;
    QString m_loginUser;
    QString m_loginPassword;
};
