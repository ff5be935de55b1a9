#include "zkquickreplyfile.h"

#include <QFile>
#include <QStringDecoder>

#include "lvatomicfile.h"
#include "lvfilelimits.h"
#include "lvpaths.h"

namespace {

QString &testPath()
{
    static QString path;
    return path;
}

} // namespace

QString ZKQuickReplyFile::filePath()
{
    if (!testPath().isEmpty())
        return testPath();
    return lv::appWritableDir() + QStringLiteral("/quickreply.txt");
}

void ZKQuickReplyFile::setFilePathForTesting(const QString &path)
{
    testPath() = path;
}

QStringList ZKQuickReplyFile::parse(const QByteArray &bytes)
{
    const auto encoding = QStringConverter::encodingForData(bytes);
    // The decoder drops a leading byte-order mark.
    QStringDecoder decode(encoding.value_or(QStringConverter::Utf8));
    const QString text = decode(bytes);
    QStringList replies;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            replies.append(line);
    }
    return replies;
}

QByteArray ZKQuickReplyFile::format(const QStringList &replies)
{
    QByteArray bytes;
    for (const QString &reply : replies) {
        if (reply.isEmpty())
            continue;
        QString line = reply;
        line.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        bytes.append(line.toUtf8());
        bytes.append("\r\n");
    }
    return bytes;
}

QStringList ZKQuickReplyFile::read()
{
    // A link, a FIFO or a file past its budget gives no replies and stays
    // as it is.
    QByteArray bytes;
    if (lv::readFileNoFollow(filePath(), lv::MaxQuickReplyFileBytes, &bytes) != lv::ReadResult::Read)
        return QStringList();
    // Without a byte-order mark the file is UTF-8: NUL bytes make it no
    // reply file (random bytes would otherwise offer lines of noise).
    if (!QStringConverter::encodingForData(bytes) && bytes.contains('\0'))
        return QStringList();
    return parse(bytes);
}

bool ZKQuickReplyFile::write(const QStringList &replies, QString *error)
{
    return lv::writeFileAtomically(filePath(), format(replies), error);
}
