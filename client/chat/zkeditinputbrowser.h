#pragma once

#include "zkchattextbrowser.h"

namespace Ui {
class ZKEditInputBrowser;
}

class QMimeData;
class QMouseEvent;

// The input box of a chat window. Pictures, screenshots and emoticons sit in it
// as images named after their files; a pasted bitmap becomes a JPEG in the
// temporary folder; GIF pictures keep playing, as many as one message plays
// (ZKMessageFormat::MaxAnimationsPerMessage), the others show still. Pasted or dropped rich text
// keeps only pictures a chat may send (kw::isChatPicture): anything else it
// names is dropped, so nothing the user did not choose can go out. Links in the
// box are never followed.
class ZKEditInputBrowser : public ZKChatTextBrowser
{
    Q_OBJECT

public:
    explicit ZKEditInputBrowser(QWidget *parent = nullptr);
    ~ZKEditInputBrowser() override;

    // Puts the picture file `path` (an emoticon, a picked picture or a
    // screenshot) in at the cursor, in one edit block; a GIF keeps playing
    // while the box has room for another animation.
    // Nothing is put in for a file a chat may not send (kw::isChatPicture).
    bool insertPicture(const QString &path);

protected:
    void insertFromMimeData(const QMimeData *source) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void insertRichText(const QMimeData *source);
    // Removes the pictures between `from` and `to` that a chat may not send and
    // starts the GIF pictures that stay.
    void keepChatPictures(int from, int to);
    // Starts the GIF picture files `files` while the box plays fewer than a
    // message may; the others show their first frame.
    void playGifs(const QStringList &files);

    Ui::ZKEditInputBrowser *ui;
};
