#include "zkoutgoingmessage.h"

#include <algorithm>

#include <QFileInfo>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include "kwchatpictures.h"
#include "kwglobal.h"

namespace {

// Image name by document position; a fragment of several equal images
// stands for each of its characters.
QHash<int, QString> imagesOf(const QTextDocument *document)
{
    QHash<int, QString> images;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            for (int i = 0; i < fragment.length(); ++i)
                images.insert(fragment.position() + i, name);
        }
    }
    return images;
}

} // namespace

ZKOutgoingMessage ZKOutgoingMessage::compose(const QTextDocument *document, const QMap<QString, QString> &emotions,
                                             qint64 maxPictureBytes, int maxPictures)
{
    ZKOutgoingMessage out = scan(document, emotions, maxPictureBytes, maxPictures);
    if (out.status == Ready)
        out.readPictures(maxPictureBytes);
    return out;
}

bool ZKOutgoingMessage::hasPictureFiles() const
{
    return std::any_of(picturePaths.cbegin(), picturePaths.cend(), [](const QString &p) { return !p.isEmpty(); });
}

ZKOutgoingMessage ZKOutgoingMessage::scan(const QTextDocument *document, const QMap<QString, QString> &emotions,
                                          qint64 maxPictureBytes, int maxPictures)
{
    ZKOutgoingMessage out;
    // Positions of the plain text are those of the document: block ends
    // become "\n" one for one.
    const QString plain = document->toPlainText();
    if (plain.isEmpty())
        return out;

    QHash<QString, QString> emoticonByFile;
    for (auto it = emotions.constBegin(); it != emotions.constEnd(); ++it) {
        if (!emoticonByFile.contains(it.value()))
            emoticonByFile.insert(it.value(), it.key());
    }
    const QHash<int, QString> images = imagesOf(document);
    const QString picture = kw::codec("{图片}");
    const QString emoticon = kw::codec("{表情}");
    for (int i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        if (c != QChar::ObjectReplacementCharacter) {
            out.body += c;
            out.format += c;
            continue;
        }
        const auto image = images.constFind(i);
        if (image == images.constEnd()) {
            // An object that is no image: a picture placeholder on both sides.
            out.body += picture;
            out.format += picture;
            continue;
        }
        const QString path = kw::chatImagePath(image.value());
        const QString name = path.isEmpty() ? QString() : emoticonByFile.value(path);
        if (!name.isEmpty()) {
            out.body += emoticon;
            out.format += QLatin1Char('{') + name + QLatin1Char('}');
            continue;
        }
        out.body += picture;
        out.format += QChar(QChar::ObjectReplacementCharacter);
        out.picturePaths << path;
    }

    // The receivers keep no more pictures, and none above the limit, and the
    // whole message must pass the server: checked before a byte is read.
    if (std::count_if(out.picturePaths.cbegin(), out.picturePaths.cend(), [](const QString &p) { return !p.isEmpty(); })
        > maxPictures) {
        out.status = TooManyPictures;
        return out;
    }
    for (const QString &path : std::as_const(out.picturePaths)) {
        const qint64 size = path.isEmpty() ? -1 : kw::chatPictureSize(path);
        if (size < 0)
            continue;
        if (size > maxPictureBytes || out.pictureBytes + size > maxPictureBytes) {
            out.status = TooLarge;
            out.pictureBytes += size;
            return out;
        }
        out.pictureBytes += size;
    }
    out.status = Ready;
    return out;
}

void ZKOutgoingMessage::readPictures(qint64 maxPictureBytes)
{
    pictures.clear();
    qint64 read = 0;
    for (const QString &path : std::as_const(picturePaths)) {
        if (path.isEmpty())
            continue;
        const QByteArray bytes = kw::readChatPicture(path);
        if (bytes.isEmpty()) {
            // Grown past what may be read at all: too large, as the whole
            // message would be, rather than sent without it.
            if (QFileInfo(path).size() > std::min(maxPictureBytes, kw::MaxPictureBytes)) {
                pictures.clear();
                status = TooLarge;
                return;
            }
            continue;
        }
        read += bytes.size();
        // A file that grew since it was measured.
        if (read > maxPictureBytes) {
            pictures.clear();
            status = TooLarge;
            return;
        }
        pictures.append(qMakePair(QFileInfo(path).fileName().toStdString(), bytes.toBase64().toStdString()));
    }
}
