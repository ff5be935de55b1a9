#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTextBrowser>
#include <QTextObjectInterface>
#include <QUrl>
#include <QVariant>

#include "kwpicturereader.h"

class QImage;
class QPoint;
class QWindow;
class ZKMovie;

// What the message view and the input box of a chat window have in common:
// pictures come only from the two chat folders (kw::loadChatResource), GIF
// pictures and emoticons play by repainting just where they show, a picture
// can be saved from its context menu, and a pasted bitmap becomes a JPEG file
// in the temporary folder.
//
// The view draws its picture files itself (it is the document's handler of
// images): a picture is laid out at its size as soon as its header is read,
// decoded only when it is drawn, and its pixels are charged to the client's
// kw::PictureAccount. The account lets go of pictures off screen when others
// need the room; until a picture is decoded (again) a grey box of its size
// stands in its place, and a refused one shows "{图片}".
class ZKChatTextBrowser : public QTextBrowser, public QTextObjectInterface, public kw::PictureAccount::Holder
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit ZKChatTextBrowser(QWidget *parent = nullptr);
    ~ZKChatTextBrowser() override;

    QVariant loadResource(int type, const QUrl &name) override;

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;

    bool pictureOnScreen(const QString &name) const override;
    void letPictureGo(const QString &name) override;

    // Why the picture of image name `name` is not shown (kw::loadChatPicture);
    // None when it is shown or still being decoded, or was never asked for.
    kw::PictureRefusal pictureRefusal(const QString &name) const;
    // Decoded pixels the view holds for its pictures.
    qint64 picturePixels() const;
    // Pictures still being decoded on a worker thread.
    int picturesDecoding() const;
    // Pictures whose decoded pixels the view holds now.
    int picturesHeld() const;
    // The size the picture of image name `name` is laid out at; invalid when
    // it is refused or was never laid out.
    QSize pictureSize(const QString &name) const;
    // The picture this view shows under image name `name`, once decoded (not
    // a placeholder awaiting its decode, not refused); null otherwise.
    QPixmap decodedPicture(const QString &name) const;
    // Shows `picture` under `name` as if this view had loaded it, charged to
    // its pictures; false (nothing shown, the view loads it itself) when it
    // is wider than this view's box or does not fit its budget.
    bool adoptPicture(const QString &name, const QPixmap &picture);
    // The box pictures are shown in: the view's width, less the margins and
    // the scroll bar, by kw::MaxChatPictureHeight.
    QSize pictureBox() const;
    // Whether the picture of image name `name` is on screen: the view shown in
    // a window that is not minimised, and the picture within the viewport.
    bool showsImage(const QString &name);
    // The movies this view holds, by image name.
    int moviesHeld() const { return int(m_movies.size()); }

    // Tests answer the save dialog; an empty function restores the dialog.
    static void setSaveFileNameProviderForTesting(std::function<QString()> provider);

public Q_SLOTS:
    void animate(int frame);
    void slotSavePix();

protected:
    // Plays the GIF picture `file` (kw::chatImageName) while it is on screen;
    // until its frames come, and when it may not play, the view shows its
    // still through loadResource.
    void attachMovie(const QString &file);
    // Whether a movie plays (or may play) the image `name` in this view.
    bool attachedMovie(const QString &name) const { return !m_movies.value(name).isNull(); }
    // Lets go of the movies of images other than `names`.
    void releaseMoviesBut(const QSet<QString> &names);
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The name of the image whose picture lies under `viewportPos`, empty when none.
    QString imageNameAt(const QPoint &viewportPos) const;
    // Keeps the file of the picture that "另存为" will save, as it came (empty
    // when it may not be read).
    void setPixToSave(const QString &imageName);
    // Charges a picture the view shows under `name` without loadResource (an
    // animation's frame) to the view's pictures, once per name; false when it
    // does not fit.
    bool chargePicture(const QString &name, const QSize &size);
    // Saves `image` as a new JPEG file in the temporary folder and puts it in
    // at the cursor, in one edit block; false when it could not be saved.
    bool insertPastedImage(const QImage &image);
    // Puts the image of the picture file `path` in at the cursor, in one edit block.
    void insertImageAtCursor(const QString &path);

private:
    // A picture file of the document, as far as the view has it.
    struct Picture
    {
        QSize size; // laid out at; invalid when refused by its header
        QPixmap shown; // null until decoded, and again once let go
        kw::PictureRefusal refusal = kw::PictureRefusal::None;
        bool decoding = false;
        QRectF drawnAt; // where it was drawn last, in document coordinates
    };

    void repaintImage(const QString &name);
    // Pictures the view draws itself: files, except animations shown
    // through the document's resources.
    bool drawsItself(const QString &name) const;
    Picture &picture(const QString &name);
    void decodePicture(const QString &name);
    // Writes `bytes` as they are, or `image` in `format` when it is not null.
    static bool writeSavedPicture(const QString &file, const QByteArray &bytes, const QImage &image,
                                  const QByteArray &format);
    void tellNotSaved(const QString &file);
    void showFrame(ZKMovie *movie);
    // What is on screen may have changed: the movies look again, once the
    // event loop comes round.
    void screenChanged();
    void wakeMovies();
    void releaseMovies();
    void pictureDecoded(const QString &name, const kw::DecodedPicture &picture);
    void refusePicture(const QString &name, kw::PictureRefusal refusal);
    // The document was cleared and with it every picture it held.
    void forgetPictures();

    QByteArray m_bytesToSave;
    QHash<QString, Picture> m_pictures;
    // Animation frames charged by chargePicture: shown through the
    // document's resources, never let go while the document holds them.
    QSet<QString> m_frames;
    // Bumped when the document is cleared: a decode that comes back later
    // belongs to a picture no longer shown.
    int m_generation = 0;
    QHash<QString, QPointer<ZKMovie>> m_movies;
    // Image names within the viewport, worked out again after a change.
    QSet<QString> m_shownImages;
    bool m_shownKnown = false;
    bool m_wakeQueued = false;
    QPointer<QWidget> m_watchedWindow;
    QPointer<QWindow> m_watchedHandle;
};
