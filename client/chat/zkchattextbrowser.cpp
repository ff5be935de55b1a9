#include "zkchattextbrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QImage>
#include <QMovie>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QUuid>

#include "kwchatpictures.h"
#include "kwpicturedownload.h"
#include "zkmessagemanager.h"

namespace {

std::function<QString()> g_saveFileNameProvider;

} // namespace

ZKChatTextBrowser::ZKChatTextBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
}

void ZKChatTextBrowser::setSaveFileNameProviderForTesting(std::function<QString()> provider)
{
    g_saveFileNameProvider = std::move(provider);
}

QVariant ZKChatTextBrowser::loadResource(int type, const QUrl &name)
{
    // Converted once here: the document keeps what this returns, and a pixmap
    // is what the view paints.
    const QVariant loaded = kw::loadChatResource(type, name);
    if (loaded.typeId() == QMetaType::QImage)
        return QPixmap::fromImage(loaded.value<QImage>());
    return loaded;
}

void ZKChatTextBrowser::slotSavePix()
{
    const QString file = g_saveFileNameProvider
        ? g_saveFileNameProvider()
        : QFileDialog::getSaveFileName(nullptr, tr("Save File"), QString(),
                                       tr("Images (*.png *.bmp *.jpg)"));
    if (file.isEmpty())
        return;
    // A folder without write access, a name without a picture suffix or a
    // picture that could not be read: the user learns that nothing was saved.
    if (m_pixToSave.isNull() || !m_pixToSave.save(file))
        QMessageBox::warning(this, QStringLiteral("提示"),
                             QStringLiteral("图片没有保存到 ") + QDir::toNativeSeparators(file));
}

void ZKChatTextBrowser::setPixToSave(const QString &imageName)
{
    m_pixToSave = QPixmap();
    m_pixToSave.loadFromData(kw::readChatPicture(kw::chatImagePath(imageName)));
}

bool ZKChatTextBrowser::insertPastedImage(const QImage &image)
{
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
    for (int position : {hit - 1, hit}) {
        if (position < 0)
            continue;
        QTextCursor after(document());
        after.setPosition(position);
        if (!after.movePosition(QTextCursor::NextCharacter))
            continue;
        const QTextCharFormat format = after.charFormat();
        if (!format.isImageFormat())
            continue;
        QTextCursor before(document());
        before.setPosition(position);
        const QRect left = cursorRect(before);
        const QRect right = cursorRect(after);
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
    auto *movie = qobject_cast<QMovie *>(sender());
    if (!movie)
        return;
    const QString name = kw::chatImageName(movie->fileName());
    document()->addResource(QTextDocument::ImageResource, QUrl(name), movie->currentPixmap());
    repaintImage(name);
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
            const qreal left = lastLine.isValid() && lastLine.lineNumber() == line.lineNumber() ? line.cursorToX(start)
                                                                                                  : line.x();
            const qreal right = lastLine.isValid() && lastLine.lineNumber() == line.lineNumber()
                ? line.cursorToX(last)
                : area.width();
            const qreal bottom = lastLine.isValid() ? lastLine.y() + lastLine.height() : line.y() + line.height();
            const QRectF picture(area.left() + left, area.top() + line.y(), right - left, bottom - line.y());
            viewport()->update(picture.toAlignedRect().adjusted(-1, -1, 1, 1).translated(-offset));
        }
    }
}
