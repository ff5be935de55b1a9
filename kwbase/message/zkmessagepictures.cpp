/*
 * Passes each picture of a message through a name check, a size limit, strict decoding, the choice
 * of a free name and a write to disk. A failure at one step drops that picture alone and the loop
 * goes on. The survivors replace the message's list at the end, in their original order.
 */
#include "zkmessagepictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Longest file name most file systems take, with room for a "(n)" suffix.
constexpr int MaxNameBytes = 200;
// Distinct pictures of one name kept side by side before giving up.
constexpr int MaxRenames = 1000;

// Cuts after the last slash or backslash, whichever comes later, so "a/b\c.png" becomes "c.png" on
// every platform. An empty result means the name is refused.
QString safeBaseName(const std::string &sent)
{
    QString name = QString::fromStdString(sent);
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    // The limit counts UTF-8 bytes, as file systems do, not characters.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.toUtf8().size() > MaxNameBytes)
        return QString();
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    }
    return name;
}

bool sameBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.size() != bytes.size() || !f.open(QIODevice::ReadOnly))
        return false;
    return f.readAll() == bytes;
}

// A name in `folder` under which `bytes` lie or can be written.
QString freeName(const QDir &folder, const QString &name, const QByteArray &bytes, bool *present)
{
    *present = false;
    // For "a.tar.gz" the stem is "a.tar" and the suffix ".gz", so the first alternative is
    // "a.tar(1).gz".
    const QFileInfo info(name);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 0; n <= MaxRenames; ++n) {
        const QString candidate = n == 0 ? name : QStringLiteral("%1(%2)%3").arg(stem).arg(n).arg(suffix);
        const QString path = folder.filePath(candidate);
        const QFileInfo existing(path);
        // exists() follows links and reports false for a dangling one, so isSymLink() is asked as
        // well; a linked name counts as taken.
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

void keepIncomingPictures(ZKMessage &msg, const QString &folder, qint64 maxBytes)
{
    const QDir dir(folder);
    QList<QPair<std::string, std::string>> kept;
    for (const auto &picture : std::as_const(msg.filenames)) {
        const QString name = safeBaseName(picture.first);
        if (name.isEmpty())
            continue;
        // Base64 grows by a third: refuse an oversized text before decoding it.
        if (qint64(picture.second.size()) > (maxBytes / 3 + 1) * 4 + 4)
            continue;
        const auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(picture.second),
                                                           QByteArray::AbortOnBase64DecodingErrors);
        // The check on the text is coarse: with maxBytes 3 it lets 12 characters through, which
        // can decode to 9 bytes. The exact limit is applied here.
        if (!result || result.decoded.isEmpty() || result.decoded.size() > maxBytes)
            continue;
        const QByteArray *decoded = &result.decoded;
        bool present = false;
        const QString finalName = freeName(dir, name, *decoded, &present);
        if (finalName.isEmpty())
            continue;
        if (!present) {
            // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed
            // write leaves no partial picture under the final name.
            QSaveFile out(dir.filePath(finalName));
            if (!out.open(QIODevice::WriteOnly) || out.write(*decoded) != decoded->size() || !out.commit())
                continue;
        }
        kept.append(qMakePair(finalName.toStdString(), picture.second));
    }
    msg.filenames = kept;
}

} // namespace kw
