/*
 * Shows chat pictures in a rich-text view, drawing picture files itself and animating emoticons
 * and GIFs through movies. Layout calls intrinsicSize, which reads a picture's header into
 * m_pictures; painting calls drawObject, which charges the pixels to the client's account before
 * decoding them, at once or later. When a movie delivers a frame that fits, its name moves from
 * m_pictures to m_frames and is drawn from the document's resources. Changes to the text,
 * scrolling, size or visibility go through screenChanged, which makes the set of shown images
 * stale and queues one wake-up for the movies. Clearing the document drops records, charges and
 * movies together and raises m_generation, so late decodes are ignored.
 */
#include "zkchattextbrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QImage>
#include <QImageWriter>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QUuid>
#include <QWindow>

#include "kwchatpictures.h"
#include "kwpicturedownload.h"
#include "zkmessagemanager.h"
#include "zkmoviefactory.h"

namespace {

std::function<QString()> g_saveFileNameProvider;

// A view squeezed narrower than this still shows a picture one can make out.
constexpr int MinPictureBoxWidth = 64;

// A document that says when it is cleared: clearing drops its pictures, and
// the view gives their pixels back.
class ChatDocument : public QTextDocument
{
public:
    ChatDocument(QObject *parent, std::function<void()> cleared)
        : QTextDocument(parent)
        , m_cleared(std::move(cleared))
    {
    }
    void clear() override
    {
        // The text goes first: with no image left in the document, layout cannot ask for a record
        // again while the callback drops them.
        QTextDocument::clear();
        if (m_cleared)
            m_cleared();
    }

private:
    std::function<void()> m_cleared;
};

} // namespace

ZKChatTextBrowser::ZKChatTextBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    setDocument(new ChatDocument(this, [this] { forgetPictures(); }));
    // A handler belongs to one document's layout, so it is registered after setDocument. It takes
    // the place of Qt's own image handler there, which is why non-file images are handled in this
    // class too.
    document()->documentLayout()->registerHandler(QTextFormat::ImageObject, this);
    connect(document(), &QTextDocument::contentsChanged, this, &ZKChatTextBrowser::screenChanged);
}

ZKChatTextBrowser::~ZKChatTextBrowser()
{
    releaseMovies();
    // The account knows the view by its address, so the charges have to go before that address can
    // belong to another object.
    kw::PictureAccount::client().forget(this);
}

void ZKChatTextBrowser::setSaveFileNameProviderForTesting(std::function<QString()> provider)
{
    g_saveFileNameProvider = std::move(provider);
}

// Room is kept for the scroll bar while it is hidden, so pictures get the same width before and
// after it appears. With a margin of 4 and a bar 15 wide, a 400 wide viewport gives 400 - 10 - 15
// = 375; once the bar shows, the viewport is 385 and gives 375 again.
QSize ZKChatTextBrowser::pictureBox() const
{
    const int margins = 2 * int(document()->documentMargin()) + 2;
    const int scrollBar = verticalScrollBar()->isVisible() ? 0 : verticalScrollBar()->sizeHint().width();
    return QSize(qMax(viewport()->width() - margins - scrollBar, MinPictureBoxWidth), kw::MaxChatPictureHeight);
}

kw::PictureRefusal ZKChatTextBrowser::pictureRefusal(const QString &name) const
{
    // value() returns a default record for an unknown name and adds nothing to the map, so asking
    // does not make the view read a file.
    return m_pictures.value(name).refusal;
}

qint64 ZKChatTextBrowser::picturePixels() const
{
    return kw::PictureAccount::client().usedBy(this);
}

int ZKChatTextBrowser::picturesDecoding() const
{
    int decoding = 0;
    for (const Picture &picture : m_pictures)
        decoding += picture.decoding ? 1 : 0;
    return decoding;
}

int ZKChatTextBrowser::picturesHeld() const
{
    int held = 0;
    for (const Picture &picture : m_pictures)
        held += picture.shown.isNull() ? 0 : 1;
    return held;
}

QSize ZKChatTextBrowser::pictureSize(const QString &name) const
{
    return m_pictures.value(name).size;
}

QPixmap ZKChatTextBrowser::decodedPicture(const QString &name) const
{
    // An animated picture has no record in m_pictures; its current frame is the document's
    // resource. Otherwise this is the still, which is null until it is decoded and after it was
    // let go.
    if (m_frames.contains(name))
        return document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QPixmap>();
    return m_pictures.value(name).shown;
}

bool ZKChatTextBrowser::adoptPicture(const QString &name, const QPixmap &picture)
{
    if (picture.isNull() || picture.width() > pictureBox().width() || m_pictures.contains(name)
        || m_frames.contains(name))
        return false;
    // The charge comes before the record, so a refusal leaves no trace and the picture can still
    // be loaded in the usual way.
    if (!kw::PictureAccount::client().take(this, name, picture.size()))
        return false;
    Picture &adopted = m_pictures[name];
    adopted.size = picture.size();
    adopted.shown = picture;
    return true;
}

bool ZKChatTextBrowser::chargePicture(const QString &name, const QSize &size)
{
    // A name already in m_frames has paid; its later frames replace the earlier one and are not
    // charged again.
    if (m_frames.contains(name))
        return true;
    if (!kw::PictureAccount::client().take(this, name, size))
        return false;
    // The still it may have shown until now goes with its charge.
    m_pictures.remove(name);
    m_frames.insert(name);
    return true;
}

// Picture files are drawn by the view itself (drawObject), so nothing of
// theirs stays in the document's cache of what this returns.
QVariant ZKChatTextBrowser::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource || !name.isLocalFile()) {
        const QVariant loaded = kw::loadChatResource(type, name);
        if (loaded.typeId() == QMetaType::QImage)
            return QPixmap::fromImage(loaded.value<QImage>());
        return loaded;
    }
    return QPixmap::fromImage(kw::refusedChatPicture());
}

// False sends layout and painting to the document's resources: for movie frames, and for names
// that are not local files.
bool ZKChatTextBrowser::drawsItself(const QString &name) const
{
    return !m_frames.contains(name) && QUrl(name).isLocalFile();
}

// Laid out at the size it will have as soon as its header is read; its
// pixels are decoded only when it is drawn, and its bytes are read again then.
ZKChatTextBrowser::Picture &ZKChatTextBrowser::picture(const QString &name)
{
    auto found = m_pictures.find(name);
    if (found != m_pictures.end())
        return *found;
    Picture &picture = m_pictures[name];
    // Only the size and a possible refusal are kept from this load. A refusal is remembered as
    // well, so a bad file is not read again at each layout.
    const kw::ChatPictureLoad load = kw::loadChatPicture(kw::chatImagePath(name), pictureBox(), false);
    picture.size = load.size;
    picture.refusal = load.refusal;
    if (load.refusal != kw::PictureRefusal::None)
        qWarning("Chat picture %s not shown: %s", qPrintable(kw::chatImagePath(name)),
                 qPrintable(kw::pictureRefusalText(load.refusal)));
    return picture;
}

namespace {

const QString &refusedText()
{
    static const QString text = QStringLiteral("{图片}");
    return text;
}

QFont formatFont(QTextDocument *doc, const QTextFormat &format)
{
    // Properties the format leaves open are taken from the document's default font.
    return format.toCharFormat().font().resolve(doc->defaultFont());
}

// The size of a picture the document holds as a resource, as Qt's own image
// handler gives it: a width or height set on the format wins.
QSizeF resourceSize(const QTextImageFormat &format, const QPixmap &pixmap)
{
    QSizeF size = pixmap.size();
    const bool hasWidth = format.hasProperty(QTextFormat::ImageWidth);
    const bool hasHeight = format.hasProperty(QTextFormat::ImageHeight);
    if (hasWidth && hasHeight)
        return QSizeF(format.width(), format.height());
    // With one side given, the other follows the pixmap's proportions: a 200 by 100 pixmap with
    // width 50 becomes 50 by 25. The tests for a size above zero keep an empty pixmap from causing
    // a division by zero.
    if (hasWidth && size.width() > 0)
        return QSizeF(format.width(), size.height() * format.width() / size.width());
    if (hasHeight && size.height() > 0)
        return QSizeF(size.width() * format.height() / size.height(), format.height());
    return size;
}

QPixmap resourcePixmap(QTextDocument *doc, const QString &name)
{
    // The resource may be stored as an image or as a pixmap; anything else yields a null pixmap,
    // which drawObject skips.
    const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.typeId() == QMetaType::QImage)
        return QPixmap::fromImage(resource.value<QImage>());
    return resource.value<QPixmap>();
}

} // namespace

QSizeF ZKChatTextBrowser::intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format)
{
    Q_UNUSED(posInDocument);
    const QTextImageFormat image = format.toImageFormat();
    const QString name = image.name();
    if (!drawsItself(name))
        return resourceSize(image, resourcePixmap(doc, name));
    const Picture &shown = picture(name);
    // A refused picture takes the space of its replacement text. The height is the ascent because
    // drawObject puts the text's baseline on the bottom edge of the rectangle.
    if (shown.refusal != kw::PictureRefusal::None) {
        const QFontMetricsF metrics(formatFont(doc, format));
        return QSizeF(metrics.horizontalAdvance(refusedText()), metrics.ascent());
    }
    return shown.size;
}

void ZKChatTextBrowser::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                                   const QTextFormat &format)
{
    Q_UNUSED(posInDocument);
    const QString name = format.toImageFormat().name();
    if (!drawsItself(name)) {
        const QPixmap pixmap = resourcePixmap(doc, name);
        if (!pixmap.isNull())
            painter->drawPixmap(rect, pixmap, QRectF(pixmap.rect()));
        return;
    }
    Picture &shown = picture(name);
    // Kept in document coordinates for pictureOnScreen, and set before decoding, which may already
    // need to know where the picture stands.
    shown.drawnAt = rect;
    if (shown.refusal != kw::PictureRefusal::None) {
        painter->save();
        painter->setFont(formatFont(doc, format));
        painter->drawText(QPointF(rect.left(), rect.bottom()), refusedText());
        painter->restore();
        return;
    }
    if (shown.shown.isNull())
        decodePicture(name);
    // Decoding may have let other pictures of this view go, never this one.
    Picture &now = m_pictures[name];
    // The refusal may have come from the decode just above, while the layout still has the
    // picture's old size. The area is blanked until the queued layout makes room for the text.
    if (now.refusal != kw::PictureRefusal::None) {
        painter->fillRect(rect, palette().base());
        return;
    }
    // No pixels yet: the decode is still running, or the account had no room. The grey box has the
    // final size, so nothing moves when the picture arrives.
    if (now.shown.isNull()) {
        painter->fillRect(rect, QColor(0xd8, 0xd8, 0xd8));
        return;
    }
    kw::PictureAccount::client().shown(this, name);
    painter->drawPixmap(rect, now.shown, QRectF(now.shown.rect()));
}

// A picture shown by a movie counts as on screen wherever it is. Others are judged by where they
// were last drawn; one never drawn has an empty rectangle and meets nothing.
bool ZKChatTextBrowser::pictureOnScreen(const QString &name) const
{
    if (m_frames.contains(name))
        return true;
    if (!isVisible() || !viewport()->isVisible())
        return false;
    const QRectF shown(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()),
                       QSizeF(viewport()->size()));
    return m_pictures.value(name).drawnAt.intersects(shown);
}

// The record keeps its size, so the layout stays put and the next drawing decodes again. A movie's
// name leaves m_frames, and with that the view goes back to drawing the file itself.
void ZKChatTextBrowser::letPictureGo(const QString &name)
{
    m_frames.remove(name);
    const auto found = m_pictures.find(name);
    if (found != m_pictures.end())
        found->shown = QPixmap();
}

// Charged before it is decoded, so the room is there when the pixels come;
// when there is none (every picture of the client is on screen), the
// placeholder stays until the picture is drawn again.
void ZKChatTextBrowser::decodePicture(const QString &name)
{
    Picture &wanted = m_pictures[name];
    // One decode per picture at a time: repaints during a running decode must not start another.
    if (wanted.decoding || !wanted.size.isValid())
        return;
    const QSize size = wanted.size;
    if (!kw::PictureAccount::client().take(this, name, size))
        return;
    // Decoded to the size the layout was given, not to the present pictureBox, which may have
    // changed with the window since.
    kw::ChatPictureLoad load = kw::loadChatPicture(kw::chatImagePath(name), size, true);
    if (load.refusal != kw::PictureRefusal::None) {
        refusePicture(name, load.refusal);
        return;
    }
    // Looked up again, since a reference taken before the calls above need not outlive changes to
    // the map.
    Picture &decoded = m_pictures[name];
    if (!load.decodeLater) {
        decoded.shown = QPixmap::fromImage(load.shown);
        return;
    }
    decoded.decoding = true;
    // After a clear, the same name may be shown again with a new record. The number taken here
    // differs from m_generation by then, so the old result cannot land in it.
    const int generation = m_generation;
    kw::decodePictureLater(load.bytes, size, kw::PictureFit::Fill, this,
                           [this, name, generation](const kw::DecodedPicture &picture) {
                               if (generation == m_generation)
                                   pictureDecoded(name, picture);
                           });
}

void ZKChatTextBrowser::pictureDecoded(const QString &name, const kw::DecodedPicture &picture)
{
    // The record can be gone without a clear: a movie frame that took over the name removes it.
    const auto found = m_pictures.find(name);
    if (found == m_pictures.end())
        return;
    found->decoding = false;
    if (!picture.ok()) {
        refusePicture(name, picture.refusal);
        return;
    }
    // Let go while it was decoding: drawn again, it is asked for again.
    if (kw::PictureAccount::client().holds(this, name))
        found->shown = QPixmap::fromImage(picture.image);
    repaintImage(name);
}

// A refused picture shows as "{图片}", so the text around it moves.
void ZKChatTextBrowser::refusePicture(const QString &name, kw::PictureRefusal refusal)
{
    // The pixels will not come, so their charge is returned. The record stays, with its refusal,
    // to stop further attempts.
    kw::PictureAccount::client().giveBack(this, name);
    Picture &refused = m_pictures[name];
    refused.shown = QPixmap();
    refused.refusal = refusal;
    qWarning("Chat picture %s not shown: %s", qPrintable(kw::chatImagePath(name)),
             qPrintable(kw::pictureRefusalText(refusal)));
    // This can be reached from drawObject, and the document must not be laid out again in the
    // middle of its own painting; the queued call waits until that is over.
    QMetaObject::invokeMethod(
        this, [this] { document()->markContentsDirty(0, document()->characterCount()); }, Qt::QueuedConnection);
}

void ZKChatTextBrowser::forgetPictures()
{
    // Movies are let go first, so no frame can charge or store a picture while the rest is being
    // dropped.
    releaseMovies();
    ++m_generation;
    kw::PictureAccount::client().forget(this);
    m_pictures.clear();
    m_frames.clear();
}

void ZKChatTextBrowser::slotSavePix()
{
    const QString file = g_saveFileNameProvider
        ? g_saveFileNameProvider()
        : QFileDialog::getSaveFileName(nullptr, tr("Save File"), QString(),
                                       tr("Images (*.png *.bmp *.jpg)"));
    if (file.isEmpty())
        return;
    // The picture goes out as it came when the suffix names its format;
    // otherwise it is decoded and written in the format the suffix names.
    // A folder without write access, a suffix naming no format we write or a
    // picture that could not be read: the user learns that nothing was saved.
    QByteArray wanted = QFileInfo(file).suffix().toLower().toLatin1();
    if (wanted == "jpg")
        wanted = "jpeg";
    const QByteArray bytes = m_bytesToSave;
    // Empty bytes mean setPixToSave found nothing to read; the format then stays empty and the
    // user gets the message.
    const QByteArray own = bytes.isEmpty() ? QByteArray() : kw::readPictureHeader(bytes).format;
    if (!own.isEmpty() && own == wanted) {
        if (!writeSavedPicture(file, bytes, QImage(), QByteArray()))
            tellNotSaved(file);
        return;
    }
    if (own.isEmpty() || wanted.isEmpty() || !QImageWriter::supportedImageFormats().contains(wanted)) {
        tellNotSaved(file);
        return;
    }
    // The writing waits for the decoded picture. File name and format are captured by value, so
    // choosing another picture meanwhile does not change this save.
    kw::decodePictureSoon(bytes, QSize(), kw::PictureFit::KeepAspect, this,
                          [this, file, wanted](const kw::DecodedPicture &picture) {
                              if (!picture.ok() || !writeSavedPicture(file, QByteArray(), picture.image, wanted))
                                  tellNotSaved(file);
                          });
}

bool ZKChatTextBrowser::writeSavedPicture(const QString &file, const QByteArray &bytes, const QImage &image,
                                          const QByteArray &format)
{
    // QSaveFile writes beside the target and replaces it in commit. Each early return leaves a
    // file already there as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // A non-null image is encoded in the given format; with a null image the bytes are written
    // unchanged.
    if (!image.isNull()) {
        QImage flat = image;
        if (format == "jpeg" && image.hasAlphaChannel()) {
            // JPEG keeps no transparency: what was see-through shows white,
            // as in the view, not black.
            flat = QImage(image.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
        }
        if (!flat.save(&out, format.constData()))
            return false;
    } else if (out.write(bytes) != bytes.size()) {
        return false;
    }
    return out.commit();
}

void ZKChatTextBrowser::tellNotSaved(const QString &file)
{
    QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("图片没有保存到 ") + QDir::toNativeSeparators(file));
}

void ZKChatTextBrowser::setPixToSave(const QString &imageName)
{
    // Read when the picture is chosen, before slotSavePix runs, so the save does not depend on the
    // file still being there later.
    m_bytesToSave = kw::readChatPicture(kw::chatImagePath(imageName));
}

bool ZKChatTextBrowser::insertPastedImage(const QImage &image)
{
    // A fresh unique name keeps one pasted picture from overwriting another that a message still
    // refers to.
    const QString file =
        ZKMessageManager::mmInstance()->tempDir() + QUuid::createUuid().toString() + QStringLiteral(".jpg");
    if (!kw::saveImageFile(image, file, "JPG"))
        return false;
    insertImageAtCursor(file);
    return true;
}

void ZKChatTextBrowser::insertImageAtCursor(const QString &path)
{
    QTextCursor cursor = textCursor();
    // The edit block makes the insertion one undo step. The document receives just the name; size
    // and pixels are fetched through the image handler.
    cursor.beginEditBlock();
    QTextImageFormat format;
    format.setName(kw::chatImageName(path));
    cursor.insertImage(format);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

QString ZKChatTextBrowser::imageNameAt(const QPoint &viewportPos) const
{
    const int hit = cursorForPosition(viewportPos).position();
    // The hit is the nearest gap between characters, so the picture may lie on either side of it.
    // For a picture at position 5, a click on its left half gives 5 and one on its right half
    // gives 6; trying hit - 1 and hit covers both.
    for (int position : {hit - 1, hit}) {
        if (position < 0)
            continue;
        QTextCursor after(document());
        after.setPosition(position);
        if (!after.movePosition(QTextCursor::NextCharacter))
            continue;
        // A cursor reports the format of the character before it, hence the step past the
        // character under test.
        const QTextCharFormat format = after.charFormat();
        if (!format.isImageFormat())
            continue;
        QTextCursor before(document());
        before.setPosition(position);
        const QRect left = cursorRect(before);
        const QRect right = cursorRect(after);
        // The nearest gap is also found for clicks on empty space, so the point must really lie
        // between the picture's edges.
        if (viewportPos.x() >= left.left() && viewportPos.x() < right.left() && viewportPos.y() >= left.top()
            && viewportPos.y() <= left.bottom())
            return format.toImageFormat().name();
    }
    return QString();
}

// One frame of an emoticon or GIF picture. Only the places where that picture
// shows are repainted: laying the whole document out again for every frame
// would cost the GUI thread far more than the pictures themselves.
void ZKChatTextBrowser::animate(int frame)
{
    Q_UNUSED(frame);
    // The movie is known only from the signal's sender; called directly, the slot does nothing.
    if (auto *movie = qobject_cast<ZKMovie *>(sender()))
        showFrame(movie);
}

void ZKChatTextBrowser::showFrame(ZKMovie *movie)
{
    const QString name = kw::chatImageName(movie->fileName());
    const QImage image = movie->currentImage();
    // A frame that does not fit the view's pictures leaves the still in place.
    if (image.isNull() || image.width() > pictureBox().width() || !chargePicture(name, image.size())) {
        // The movie stays in m_movies, so attachMovie does not take it up again while it lives.
        disconnect(movie, &ZKMovie::frameChanged, this, &ZKChatTextBrowser::animate);
        return;
    }
    // The frame replaces the previous one under the same name. Adding a resource does not repaint
    // by itself, so repaintImage follows.
    document()->addResource(QTextDocument::ImageResource, QUrl(name), QPixmap::fromImage(image));
    repaintImage(name);
}

void ZKChatTextBrowser::attachMovie(const QString &file)
{
    const QString name = kw::chatImageName(file);
    // The guarded pointer is null for an unknown name and for a movie deleted since, so a dead
    // entry is replaced.
    if (m_movies.value(name))
        return;
    // The movie gets a way to ask whether this view shows the picture at the moment.
    ZKMovie *movie = ZKMovieFactory::movieInstance()->createMovie(file, this, [this, name] { return showsImage(name); });
    if (!movie)
        return;
    m_movies.insert(name, movie);
    connect(movie, &ZKMovie::frameChanged, this, &ZKChatTextBrowser::animate, Qt::UniqueConnection);
    // Frames decoded for another view show here at once.
    if (!movie->currentImage().isNull())
        showFrame(movie);
    screenChanged();
}

void ZKChatTextBrowser::releaseMoviesBut(const QSet<QString> &names)
{
    for (auto it = m_movies.begin(); it != m_movies.end();) {
        if (names.contains(it.key())) {
            ++it;
            continue;
        }
        if (ZKMovie *movie = it.value()) {
            // Disconnected before the release, because the movie may live on and would keep
            // sending its frames here.
            disconnect(movie, nullptr, this, nullptr);
            ZKMovieFactory::movieInstance()->releaseMovie(movie, this);
        }
        it = m_movies.erase(it);
    }
}

void ZKChatTextBrowser::releaseMovies()
{
    // Another view may keep a movie playing: its frames are no longer this view's.
    for (const QPointer<ZKMovie> &movie : std::as_const(m_movies)) {
        if (movie)
            disconnect(movie, nullptr, this, nullptr);
    }
    ZKMovieFactory::movieInstance()->releaseMovies(this);
    m_movies.clear();
    m_shownImages.clear();
    m_shownKnown = false;
}

bool ZKChatTextBrowser::showsImage(const QString &name)
{
    if (!isVisible() || window()->isMinimized())
        return false;
    // Worked out once after each change: every movie of the view asks at
    // every step.
    if (!m_shownKnown) {
        // Set before the early return on purpose: "nothing shown" is remembered too. The answer
        // holds until screenChanged, so whatever alters what is visible has to call that.
        m_shownKnown = true;
        m_shownImages.clear();
        // A window unmapped behind Qt's back (by the window manager, say) is
        // still "visible" to its widgets, but no longer exposed.
        const QWindow *handle = window()->windowHandle();
        if (!handle || !handle->isExposed() || viewport()->visibleRegion().isEmpty())
            return false;
        QAbstractTextDocumentLayout *layout = document()->documentLayout();
        const QRect shown = viewport()->rect().translated(horizontalScrollBar()->value(), verticalScrollBar()->value());
        // Halving finds the first block reaching into view, relying on blocks lying one below
        // another. Of 8 blocks with number 5 the first visible: 3 is above, so low is 4; 5 reaches
        // in, so high is 5; 4 is above, so low is 5.
        int low = 0;
        int high = document()->blockCount() - 1;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (layout->blockBoundingRect(document()->findBlockByNumber(middle)).bottom() < shown.top())
                low = middle + 1;
            else
                high = middle;
        }
        for (QTextBlock block = document()->findBlockByNumber(low); block.isValid(); block = block.next()) {
            if (layout->blockBoundingRect(block).top() > shown.bottom())
                break;
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat())
                    m_shownImages.insert(format.toImageFormat().name());
            }
        }
    }
    return m_shownImages.contains(name);
}

void ZKChatTextBrowser::screenChanged()
{
    // Marked stale even when a wake-up is already queued, since a movie may ask before it runs.
    m_shownKnown = false;
    if (m_wakeQueued || m_movies.isEmpty())
        return;
    // Many changes in one go lead to a single wake-up. It is queued because contentsChanged can
    // come in the middle of an edit, before the layout has settled.
    m_wakeQueued = true;
    QMetaObject::invokeMethod(this, &ZKChatTextBrowser::wakeMovies, Qt::QueuedConnection);
}

void ZKChatTextBrowser::wakeMovies()
{
    m_wakeQueued = false;
    // A movie may have filled the set between the queueing and now, from a state that has changed
    // since.
    m_shownKnown = false;
    // Walks a copy, so a change to m_movies during wake() cannot upset the loop; a movie deleted
    // on the way shows as null.
    const QList<QPointer<ZKMovie>> movies = m_movies.values();
    for (const QPointer<ZKMovie> &movie : movies) {
        if (movie)
            movie->wake();
    }
}

void ZKChatTextBrowser::scrollContentsBy(int dx, int dy)
{
    QTextBrowser::scrollContentsBy(dx, dy);
    screenChanged();
}

void ZKChatTextBrowser::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    screenChanged();
}

void ZKChatTextBrowser::showEvent(QShowEvent *event)
{
    QTextBrowser::showEvent(event);
    // Minimising the window hides nothing inside it; the window says so.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        if (m_watchedHandle)
            m_watchedHandle->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedHandle = window()->windowHandle();
        if (m_watchedWindow != this)
            m_watchedWindow->installEventFilter(this);
        if (m_watchedHandle)
            m_watchedHandle->installEventFilter(this);
    }
    screenChanged();
}

void ZKChatTextBrowser::hideEvent(QHideEvent *event)
{
    QTextBrowser::hideEvent(event);
    screenChanged();
}

bool ZKChatTextBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_watchedWindow
         && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show
             || event->type() == QEvent::Hide))
        || (watched == m_watchedHandle && event->type() == QEvent::Expose))
        screenChanged();
    // The events are only observed; they go on to their receivers as usual.
    return QTextBrowser::eventFilter(watched, event);
}

void ZKChatTextBrowser::repaintImage(const QString &name)
{
    if (!viewport()->isVisible())
        return;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect shown = viewport()->rect().translated(offset);

    // The first block that reaches into the visible area, by halving.
    int low = 0;
    int high = document()->blockCount() - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (layout->blockBoundingRect(document()->findBlockByNumber(middle)).bottom() < shown.top())
            low = middle + 1;
        else
            high = middle;
    }
    for (QTextBlock block = document()->findBlockByNumber(low); block.isValid(); block = block.next()) {
        const QRectF area = layout->blockBoundingRect(block);
        if (area.top() > shown.bottom())
            break;
        const QTextLayout *lines = block.layout();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat() || format.toImageFormat().name() != name)
                continue;
            // A fragment holds one or more equal pictures in a row.
            const int start = fragment.position() - block.position();
            const QTextLine line = lines->lineForTextPosition(start);
            if (!line.isValid())
                continue;
            const int last = start + fragment.length();
            const QTextLine lastLine = lines->lineForTextPosition(last);
            // A run on one line is bounded by its own edges, say x 10 to 42. One that wraps is
            // covered from the line's left to the block's full width, and from the first line's
            // top to the last line's bottom.
            const qreal left = lastLine.isValid() && lastLine.lineNumber() == line.lineNumber() ? line.cursorToX(start)
                                                                                                  : line.x();
            const qreal right = lastLine.isValid() && lastLine.lineNumber() == line.lineNumber()
                ? line.cursorToX(last)
                : area.width();
            const qreal bottom = lastLine.isValid() ? lastLine.y() + lastLine.height() : line.y() + line.height();
            const QRectF picture(area.left() + left, area.top() + line.y(), right - left, bottom - line.y());
            // Rounded outwards with one pixel to spare, so fractional positions leave no stale
            // edge, then moved from document to viewport coordinates.
            viewport()->update(picture.toAlignedRect().adjusted(-1, -1, 1, 1).translated(-offset));
        }
    }
}
