#pragma once

#include <QList>
#include <QString>

#include "kwwidget.h"
#include "userdata.h"
#include "zkmessage.h"

class QCloseEvent;
class QToolButton;
class ZKSizeableWidgetFilter;

// One conversation window with one peer: frameless, resizable, deleted when it
// is closed. Whoever creates it registers it in the message manager under the
// peer's name; it removes itself from that registry when it goes.
class ZKChatFrame : public KWWidget
{
    Q_OBJECT

public:
    explicit ZKChatFrame(QWidget *parent = nullptr);
    ~ZKChatFrame() override;

    void setUserData(UserData user);
    UserData userData() const { return m_user; }

    // Shows a received message, its pictures first written from their Base64
    // data into the temporary folder.
    void appendMessage(ZKMessage msg);
    QList<ZKMessage> messages() const { return m_messages; }

    // "max" or "normal": the state the maximise button last set.
    QString maxState() const { return m_maxState; }

public slots:
    void slotMaxOrNormal();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void unregister();
    void setMaxButtonPictures(const QString &kind);

    UserData m_user;
    QList<ZKMessage> m_messages;
    QString m_maxState = QStringLiteral("normal");
    ZKSizeableWidgetFilter *m_filter = nullptr;
    QToolButton *m_maximize = nullptr;
};
