#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class zkNickWidget;
class zkVCard;

// The own strip at the window's top: nick and presence, mood line and head
// photo of the own card; editing the mood stores the card.
class ZKOwnStrip : public QObject
{
    Q_OBJECT

public:
    // Display width of the mood line (a Chinese character counts 2).
    static constexpr int MoodWidth = 27;
    // The mood line's limit for what the user types. A longer signature
    // (the settings window allows 70) raises it while the line holds it, so
    // taking the focus never cuts the signature that an edit would store.
    static constexpr int MoodMaxLength = 35;

    ZKOwnStrip(zkNickWidget *nick, QLineEdit *mood, QLabel *photo, QObject *parent);

    // Nick and mood of `card`.
    void showInfo(const zkVCard &card);
    void showPhoto(const zkVCard &card);
    // The own card came again: shown, a mood being typed kept for its Return.
    void showCardAgain(const zkVCard &card);
    // Greyed while the connection is lost.
    void showOffline(bool offline);
    // Stores the own card with the mood line's text, where the user typed it.
    void storeMood();
    // The own head photo, 60-pixel form.
    QString photoPath() const { return m_photoPath; }

signals:
    // A left press on the head photo.
    void photoPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMood(const zkVCard &card);

    zkNickWidget *m_nick;
    QLineEdit *m_mood;
    QLabel *m_photo;
    QString m_photoPath;
    // The user typed into the mood line since it was last filled.
    bool m_moodEdited = false;
    // The line holds an edit that could not be stored yet (own card unknown).
    bool m_moodPending = false;
};
