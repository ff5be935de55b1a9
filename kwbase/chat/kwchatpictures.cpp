#include "kwchatpictures.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextDocument>
#include <QUuid>

#include "kwmessagepictures.h"
#include "lvatomicfile.h"
#include "zkmessagemanager.h"

namespace kw {

namespace {

QString g_emoticonFolder;

// A regular file of allowed size, judged by the entry itself (never its target).
bool isSmallRegularEntry(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= MaxPictureBytes;
}

bool sameFolder(const QString &canonical, const QString &folder)
{
    const QString other = QFileInfo(folder).canonicalFilePath();
    return !other.isEmpty() && canonical == other;
}

// The folder a path names its entry in, resolved; the entry itself is not resolved.
bool liesInChatFolder(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        return false;
    return sameFolder(parent, ZKMessageManager::mmInstance()->tempDir()) || sameFolder(parent, emoticonFolder());
}

} // namespace

// A valid image, so that Qt's text layout does not try the name as a file of
// its own.
QImage refusedChatPicture()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QSize defaultChatPictureBox()
{
    return QSize(MaxKeptPictureSide, MaxChatPictureHeight);
}

QString chatImageName(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

QString chatImagePath(const QString &imageName)
{
    const QUrl url(imageName);
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

QString emoticonFolder()
{
    if (!g_emoticonFolder.isEmpty())
        return g_emoticonFolder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/emo/");
}

void setEmoticonFolderForTesting(const QString &folder)
{
    g_emoticonFolder = folder;
}

bool isChatPicture(const QString &path)
{
    if (!liesInChatFolder(path))
        return false;
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && isSmallRegularEntry(st);
}

QByteArray readChatPicture(const QString &path)
{
    // The entry is judged before it is opened, so a FIFO or device is never
    // opened at all; the descriptor is judged again in case the entry changed.
    if (!isChatPicture(path))
        return QByteArray();
    QByteArray bytes;
    if (lv::readFileNoFollow(path, MaxPictureBytes, &bytes) != lv::ReadResult::Read || bytes.isEmpty())
        return QByteArray();
    return bytes;
}

QVariant loadChatResource(int type, const QUrl &name, const QSize &box)
{
    if (type != QTextDocument::ImageResource)
        return QVariant(QByteArray(""));
    QImage image;
    if (name.scheme() == QLatin1String("qrc"))
        image.load(QLatin1Char(':') + name.path());
    else if (name.scheme().isEmpty() && name.path().startsWith(QLatin1String(":/")))
        image.load(name.path());
    else if (name.isLocalFile())
        image = decodePicture(readChatPicture(name.toLocalFile()), box).image;
    return image.isNull() ? QVariant(refusedChatPicture()) : QVariant(image);
}

ChatPictureLoad loadChatPicture(const QString &path, const QSize &box, bool decode)
{
    ChatPictureLoad load;
    QByteArray bytes = readChatPicture(path);
    const PictureHeader header = readPictureHeader(bytes);
    if (!header.ok()) {
        load.refusal = bytes.isEmpty() ? PictureRefusal::NotAPicture : header.refusal;
        return load;
    }
    load.size = pictureFitSize(header.size, box);
    load.refusal = PictureRefusal::None;
    if (decodesOnWorker(header)) {
        load.decodeLater = true;
        load.bytes = std::move(bytes);
        return load;
    }
    if (!decode)
        return load;
    DecodedPicture decoded = decodePicture(bytes, box);
    if (!decoded.ok()) {
        load.refusal = decoded.refusal;
        load.size = QSize();
        return load;
    }
    load.shown = std::move(decoded.image);
    // The decoder may round differently from pictureFitSize.
    load.size = load.shown.size();
    return load;
}

qint64 chatPictureSize(const QString &path)
{
    if (!liesInChatFolder(path))
        return -1;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

PickedPicture copyPickedPicture(const QString &source, QString *copied)
{
    static const QStringList suffixes = {QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("jpg"),
                                         QStringLiteral("bmp")};
    const QString suffix = QFileInfo(source).suffix();
    if (!suffixes.contains(suffix.toLower()))
        return PickedPicture::NotAPicture;
    // The user chose the name, so a link is followed; what it names is judged
    // on the open descriptor, before a byte is read.
    QByteArray bytes;
    switch (lv::readFile(source, MaxPictureBytes, &bytes)) {
    case lv::ReadResult::Read:
        break;
    case lv::ReadResult::NotAFile:
        return PickedPicture::NotAPicture;
    case lv::ReadResult::TooLarge:
        return PickedPicture::TooLarge;
    case lv::ReadResult::Missing:
    case lv::ReadResult::Failed:
        return PickedPicture::Unreadable;
    }
    if (bytes.isEmpty())
        return PickedPicture::NotAPicture;

    const QString dest =
        ZKMessageManager::mmInstance()->tempDir() + QUuid::createUuid().toString() + QLatin1Char('.') + suffix;
    QFile out(dest);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(bytes) != bytes.size() || !out.flush()) {
        out.remove();
        return PickedPicture::NotWritten;
    }
    out.close();
    if (copied)
        *copied = dest;
    return PickedPicture::Copied;
}

} // namespace kw
