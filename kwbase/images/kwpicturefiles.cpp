/*
 * Turns picture addresses into local paths by string work alone, without touching the disk. A path
 * is a directory, a digest that keeps addresses apart, and a cleaned file name that keeps the
 * suffix. Ordinary pictures digest the full address, head photos just the folder part, so the
 * variants of one photo differ only in the name after the digest.
 */
#include "kwpicturefiles.h"

#include <QCryptographicHash>

#include "kwpicturebudget.h"
#include "zkmessagemanager.h"

namespace kw {

namespace {

// Long enough that distinct addresses never meet in practice, short enough to
// keep file names readable.
const int DigestChars = 16;
// File names of the platform's pictures are short; a longer tail only makes
// paths awkward.
const int MaxNameChars = 80;

QString digest(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(DigestChars));
}

// Only characters that are safe in a file name on every file system we write.
QString safeName(const QString &name)
{
    // The tail is kept when cutting, since the suffix is there. Leading dots go after the cut,
    // which can itself bring a dot to the front; a name of dots alone ends up empty.
    QString out;
    for (const QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('_')
            || c == QLatin1Char('-');
        out += plain ? c : QLatin1Char('_');
    }
    if (out.size() > MaxNameChars)
        out = out.right(MaxNameChars);
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out;
}

QString withoutQuery(const QString &address)
{
    QString cut = address.section(QLatin1Char('#'), 0, 0);
    return cut.section(QLatin1Char('?'), 0, 0);
}

QString lastSegment(const QString &address)
{
    // The query is cut before splitting, so a slash inside it is not taken for a folder:
    // "p/a.png?u=x/y" gives "a.png".
    return withoutQuery(address).section(QLatin1Char('/'), -1);
}

} // namespace

QString localPictureFile(const QString &address)
{
    const QString name = safeName(lastSegment(address));
    // The query counts in the digest: "a.png?v=1" and "a.png?v=2" get different files.
    return ZKMessageManager::mmInstance()->tempDir() + digest(address)
        + (name.isEmpty() ? QString() : QLatin1Char('_') + name);
}

QString localHeadPhotoFile(const QString &address)
{
    const QString plain = withoutQuery(address);
    const int slash = plain.lastIndexOf(QLatin1Char('/'));
    // Without a slash the folder is empty and the whole address is the name.
    const QString folder = slash < 0 ? QString() : plain.left(slash);
    const QString name = safeName(plain.mid(slash + 1));
    return ZKMessageManager::mmInstance()->customHeadDir() + digest(folder)
        + (name.isEmpty() ? QString() : QLatin1Char('_') + name);
}

QString localHeadPhotoVariant(const QString &avatar, int size)
{
    if (avatar.isEmpty())
        return QString();
    const QString plain = withoutQuery(avatar);
    const int slash = plain.lastIndexOf(QLatin1Char('/'));
    const QString folder = plain.left(slash + 1);
    const QString name = plain.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    const QString stem = dot < 0 ? name : name.left(dot);
    const int underscore = stem.lastIndexOf(QLatin1Char('_'));
    // Just the last underscore part is replaced: "h/a_b_60.png?v=3" at size 22 becomes
    // "h/a_b_22.png". A name without an underscore gets the size appended.
    const QString base = underscore < 0 ? stem : stem.left(underscore);
    return localHeadPhotoFile(folder + base + QLatin1Char('_') + QString::number(size) + ext);
}

int headPhotoSide(const QString &address)
{
    const QString name = lastSegment(address);
    // The suffix is dropped before the test, so "12_22.png" counts as small; a name without a dot
    // is tested whole.
    const QString base = name.left(name.lastIndexOf(QLatin1Char('.')) < 0 ? name.size() : name.lastIndexOf(QLatin1Char('.')));
    return base.endsWith(QLatin1String("_22")) ? SmallHeadPhotoSide : HeadPhotoSide;
}

} // namespace kw
