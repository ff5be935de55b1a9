#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QUrl>

#include "zkchattextbrowser.h"
#include "zkmessage.h"

namespace Ui {
class ZKMessageDisplayTextEdit;
}

class QMimeData;
class QMouseEvent;
class QTimer;

// The read-only message view of a chat window (the conversation and the history
// panel). Each message is shown as a header line (sender and time) and a body
// built from its format text: the sender's font and colour, web addresses as
// links, pictures and animated emoticons. Sent messages that the server has not
// confirmed get a resend link in their header; a service survey shows as a line
// of answer links. Every click on a link comes to slotAnchorClicked: the view
// never follows a link itself. Messages are laid into the document when the
// event loop is free, in slices, so a burst never stalls the GUI thread.
//
// Nothing a peer sent is read as HTML, and the document loads pictures only
// through kw::loadChatResource (the two chat folders and ":/" resources).
class ZKMessageDisplayTextEdit : public ZKChatTextBrowser
{
    Q_OBJECT

public:
    explicit ZKMessageDisplayTextEdit(QWidget *parent = nullptr);
    ~ZKMessageDisplayTextEdit() override;

    // kind 0: the own user (green), 1: the peer (blue). msgId: the id of a
    // message just sent, -1 otherwise.
    void appendMsgHeader(QString name, QString time, int kind, int msgId);
    // picFiles: full paths of the message's picture files, in the order of its pictures.
    void appendMsgBody(ZKMessage msg, QStringList picFiles);
    // Headers and bodies wait until the event loop is free and then go into the
    // document a slice at a time; this puts every waiting one in now (for a
    // caller that reads the document right away).
    void appendPendingNow();
    // Empties the view, waiting messages included.
    void clear();
    // True when the tip was not shown before.
    bool showSendFailedTip(int msgId);
    void removeSendFailedTip(int msgId);
    // Emoticon name -> GIF file, as found in the emoticon folder.
    QMap<QString, QString> getEmotionMap() const;

public Q_SLOTS:
    void slotAnchorClicked(QUrl url);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    struct Pending
    {
        bool header = false;
        QString name;
        QString time;
        int kind = 0;
        int msgId = -1;
        ZKMessage msg;
        QStringList picFiles;
    };

    void appendSlice();
    void insertPending(int count);
    void insertHeader(QTextCursor &cursor, const QString &name, const QString &time, int kind, int msgId);
    void insertBody(QTextCursor &cursor, const ZKMessage &msg, const QStringList &picFiles);
    void loadEmotions();
    void showSurvey(QTextCursor &cursor);
    void insertLink(QTextCursor &cursor, const QString &target, const QString &label, QTextCharFormat format);
    void insertPicture(QTextCursor &cursor, const QString &file, bool still);
    void moveViewCursorToEnd();
    QTextBlock headerBlock(int msgId);
    void resend(int msgId);
    void showVoteAnswer(int kind);

    Ui::ZKMessageDisplayTextEdit *ui;
    QMap<QString, QString> m_emotions;
    // Id of a message sent by the own user -> number of the block holding its header.
    QMap<int, int> m_headerBlocks;
    // Id of a message sent from this view -> the peer it went to.
    QHash<int, QString> m_sentTo;
    bool m_voted = false;
    QList<Pending> m_pending;
    QTimer *m_appendTimer = nullptr;
    int m_sliceSize = 8;
};
