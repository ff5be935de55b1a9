#include "zkeditinputbrowser.h"
#include "ui_zkeditinputbrowser.h"

#include <algorithm>

#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>

#include "kwchatpictures.h"
#include "zkmessageformat.h"

namespace {

const QLatin1String RichTextMime("application/x-qrichtext");
const QLatin1String MarkdownMime("text/markdown");

} // namespace

ZKEditInputBrowser::ZKEditInputBrowser(QWidget *parent)
    : ZKChatTextBrowser(parent)
    , ui(new Ui::ZKEditInputBrowser)
{
    ui->setupUi(this);
    setOpenExternalLinks(false);
    setOpenLinks(false);
}

ZKEditInputBrowser::~ZKEditInputBrowser()
{
    delete ui;
}

void ZKEditInputBrowser::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    if (!source->hasImage() || source->hasHtml()) {
        insertRichText(source);
        return;
    }
    // A failed save leaves the box as it was rather than holding a picture
    // that would go out as nothing.
    insertPastedImage(qvariant_cast<QImage>(source->imageData()));
}

// The same choice of format as QTextEdit's own paste, but the pictures the
// text names pass the chat pictures rule before the paste is done.
void ZKEditInputBrowser::insertRichText(const QMimeData *source)
{
    QTextDocumentFragment fragment;
    bool hasData = false;
    const QStringList formats = source->formats();
    if (acceptRichText() && !formats.isEmpty() && formats.first() == MarkdownMime) {
        fragment = QTextDocumentFragment::fromMarkdown(QString::fromUtf8(source->data(MarkdownMime)));
        hasData = true;
    } else if (acceptRichText() && source->hasFormat(RichTextMime)) {
        fragment = QTextDocumentFragment::fromHtml(QStringLiteral("<meta name=\"qrichtext\" content=\"1\" />")
                                                       + QString::fromUtf8(source->data(RichTextMime)),
                                                   document());
        hasData = true;
    } else if (acceptRichText() && source->hasHtml()) {
        // Parsed against this box's document, so whatever the markup loads on
        // the way (background pictures) goes through the chat pictures rule too.
        fragment = QTextDocumentFragment::fromHtml(source->html(), document());
        hasData = true;
    } else if (!source->text().isNull()) {
        fragment = QTextDocumentFragment::fromPlainText(source->text());
        hasData = true;
    }
    if (!hasData)
        return;

    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    const int from = cursor.position();
    cursor.insertFragment(fragment);
    const int to = cursor.position();
    keepChatPictures(from, to);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void ZKEditInputBrowser::keepChatPictures(int from, int to)
{
    struct Span
    {
        int position;
        int length;
    };
    QList<Span> refused;
    QStringList gifs;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            if (piece.position() + piece.length() <= from || piece.position() >= to)
                continue;
            const QTextCharFormat format = piece.charFormat();
            if (!format.isImageFormat())
                continue;
            const QString path = kw::chatImagePath(format.toImageFormat().name());
            if (path.isEmpty() || !kw::isChatPicture(path)) {
                const int start = std::max(piece.position(), from);
                refused.append({start, std::min(piece.position() + piece.length(), to) - start});
            } else if (path.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
                gifs.append(path);
            }
        }
    }
    // From the end, so earlier positions stay valid.
    for (auto it = refused.crbegin(); it != refused.crend(); ++it) {
        QTextCursor picture(document());
        picture.setPosition(it->position);
        picture.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        picture.removeSelectedText();
    }
    gifs.removeDuplicates();
    playGifs(gifs);
}

void ZKEditInputBrowser::playGifs(const QStringList &files)
{
    // The box holds what goes out as one message, and a message plays only
    // its first MaxAnimationsPerMessage animations: a whole pasted page of
    // GIFs would otherwise all decode and play here. GIFs taken out of the
    // box give their place back.
    QSet<QString> held;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                held.insert(format.toImageFormat().name());
        }
    }
    for (const QString &file : files)
        held.insert(kw::chatImageName(file));
    releaseMoviesBut(held);
    for (const QString &file : files) {
        if (moviesHeld() >= ZKMessageFormat::MaxAnimationsPerMessage)
            return;
        attachMovie(file);
    }
}

bool ZKEditInputBrowser::insertPicture(const QString &path)
{
    if (!kw::isChatPicture(path))
        return false;
    if (path.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
        playGifs({path});
    insertImageAtCursor(path);
    return true;
}

void ZKEditInputBrowser::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        const QString image = imageNameAt(event->position().toPoint());
        QMenu *menu = new QMenu();
        if (image.isEmpty() || canPaste()) {
            const bool selected = textCursor().hasSelection();
            QAction *copyAction = menu->addAction(QStringLiteral("复制"));
            copyAction->setEnabled(selected);
            connect(copyAction, &QAction::triggered, this, &QTextEdit::copy);
            connect(this, &QTextEdit::copyAvailable, copyAction, &QAction::setEnabled);
            QAction *cutAction = menu->addAction(QStringLiteral("剪切"));
            cutAction->setEnabled(selected);
            connect(cutAction, &QAction::triggered, this, &QTextEdit::cut);
            connect(this, &QTextEdit::copyAvailable, cutAction, &QAction::setEnabled);
            connect(menu->addAction(QStringLiteral("粘贴")), &QAction::triggered, this, &QTextEdit::paste);
            menu->addSeparator();
            connect(menu->addAction(QStringLiteral("全部选中")), &QAction::triggered, this, &QTextEdit::selectAll);
        } else {
            setPixToSave(image);
            connect(menu->addAction(QStringLiteral("另存为")), &QAction::triggered, this,
                    &ZKEditInputBrowser::slotSavePix);
        }
        menu->exec(event->globalPosition().toPoint());
        delete menu;
    }
    QTextBrowser::mousePressEvent(event);
    // The menu has answered a right press; it goes no further up.
    if (event->button() == Qt::RightButton)
        event->accept();
}
