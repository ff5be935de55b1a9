#pragma once

#include <functional>

#include <QPixmap>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

class QImage;
class QPoint;

// What the message view and the input box of a chat window have in common:
// pictures come only from the two chat folders (kw::loadChatResource), GIF
// pictures and emoticons play by repainting just where they show, a picture
// can be saved from its context menu, and a pasted bitmap becomes a JPEG file
// in the temporary folder.
class ZKChatTextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit ZKChatTextBrowser(QWidget *parent = nullptr);

    QVariant loadResource(int type, const QUrl &name) override;

    // Tests answer the save dialog; an empty function restores the dialog.
    static void setSaveFileNameProviderForTesting(std::function<QString()> provider);

public Q_SLOTS:
    void animate(int frame);
    void slotSavePix();

protected:
    // The name of the image whose picture lies under `viewportPos`, empty when none.
    QString imageNameAt(const QPoint &viewportPos) const;
    // Loads the picture that "另存为" will save (empty when it may not be read).
    void setPixToSave(const QString &imageName);
    // Saves `image` as a new JPEG file in the temporary folder and puts it in
    // at the cursor, in one edit block; false when it could not be saved.
    bool insertPastedImage(const QImage &image);
    // Puts the image of the picture file `path` in at the cursor, in one edit block.
    void insertImageAtCursor(const QString &path);

private:
    void repaintImage(const QString &name);

    QPixmap m_pixToSave;
};
