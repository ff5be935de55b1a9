#include "kwmessagepictures.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "lvatomicfile.h"

#include "zkstorelog.h"

namespace {

// Longest file name most file systems take, with room for a "(n)" suffix.
constexpr int MaxNameBytes = 200;
// Numbered names tried before the one named by the picture's digest: a peer
// can fill many names, and each costs a look at the disk.
constexpr int NumberedNames = 3;

// Whether the file at `path` holds exactly `bytes`: sizes first, then chunk by
// chunk up to the first difference, never read whole.
bool sameBytes(const QString &path, const QByteArray &bytes)
{
    qint64 at = 0;
    bool same = true;
    // A file of another size is TooLarge or ends short.
    const lv::ReadResult result =
        lv::streamFile(path, bytes.size(), [&](const char *data, std::size_t size) {
            same = QByteArrayView(data, qsizetype(size)) == QByteArrayView(bytes).sliced(at, qsizetype(size));
            at += qint64(size);
            return same;
        }, lv::Links::Refuse);
    return result == lv::ReadResult::Read && same && at == bytes.size();
}

// A name in `folder` under which `bytes` lie or can be written: the name as
// sent, a few numbered ones, then one carrying the picture's digest, which
// only the same picture takes in practice. Empty when all are taken.
QString freeName(const QDir &folder, const QString &name, const QByteArray &bytes, bool *present)
{
    *present = false;
    const QFileInfo info(name);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QStringList candidates{name};
    for (int n = 1; n <= NumberedNames; ++n)
        candidates << QStringLiteral("%1(%2)%3").arg(stem).arg(n).arg(suffix);
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
    candidates << QStringLiteral("%1(%2)%3").arg(stem, QString::fromLatin1(digest), suffix);
    for (const QString &candidate : std::as_const(candidates)) {
        const QString path = folder.filePath(candidate);
        const QFileInfo existing(path);
        if (!existing.exists() && !existing.isSymLink())
            return candidate;
        if (existing.isFile() && !existing.isSymLink() && sameBytes(path, bytes)) {
            *present = true;
            return candidate;
        }
    }
    return QString();
}

} // namespace

namespace kw {

QString peerPictureName(const std::string &sent)
{
    QString name = QString::fromStdString(sent);
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.toUtf8().size() > MaxNameBytes)
        return QString();
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    }
    return name;
}

QStringList picturePaths(const ZKMessage &msg, const QString &folder)
{
    QStringList paths;
    for (const auto &picture : msg.filenames) {
        const QString name = peerPictureName(picture.first);
        paths << (name.isEmpty() ? QString() : folder + name);
    }
    return paths;
}

void keepIncomingPictures(ZKMessage &msg, const QString &folder, qint64 maxBytes, int maxPictures)
{
    const QDir dir(folder);
    QList<QPair<std::string, std::string>> kept;
    qint64 keptBytes = 0;
    int overTheLimits = int(std::max<qsizetype>(0, msg.filenames.size() - maxPictures));
    // A picture left out keeps its place under a name with no file, so the
    // pictures after it stay in theirs and the view shows the placeholder.
    const auto leaveOut = [&kept] { kept.append(qMakePair(MissingPictureName, std::string())); };
    for (const auto &picture : msg.filenames.first(std::min<qsizetype>(msg.filenames.size(), maxPictures))) {
        const QString name = peerPictureName(picture.first);
        if (name.isEmpty()) {
            leaveOut();
            continue;
        }
        // Base64 grows by a third: refuse an oversized text before decoding it.
        if (qint64(picture.second.size()) > (maxBytes / 3 + 1) * 4 + 4) {
            leaveOut();
            continue;
        }
        const auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(picture.second),
                                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!result || result.decoded.isEmpty() || result.decoded.size() > maxBytes) {
            leaveOut();
            continue;
        }
        if (keptBytes + result.decoded.size() > maxBytes) {
            ++overTheLimits;
            leaveOut();
            continue;
        }
        const QByteArray *decoded = &result.decoded;
        bool present = false;
        const QString finalName = freeName(dir, name, *decoded, &present);
        if (finalName.isEmpty()) {
            leaveOut();
            continue;
        }
        if (!present) {
            lv::SaveFile out(dir.filePath(finalName));
            if (!out.open(QIODevice::WriteOnly) || out.write(*decoded) != decoded->size() || !out.commit()) {
                // The message goes on without it (its text says where it was).
                qCWarning(lvStore).noquote() << "picture" << finalName << "from" << QString::fromStdString(msg.msgfrom)
                                             << "could not be written:" << out.errorString();
                leaveOut();
                continue;
            }
        }
        keptBytes += decoded->size();
        kept.append(qMakePair(finalName.toStdString(), picture.second));
    }
    if (overTheLimits > 0)
        qWarning("A message from %s carried more pictures than one message may (%d, %lld bytes): %d dropped.",
                 msg.msgfrom.c_str(), maxPictures, static_cast<long long>(maxBytes), overTheLimits);
    msg.filenames = kept;
}

} // namespace kw
