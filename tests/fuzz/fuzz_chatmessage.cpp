// libFuzzer target: any bytes read as a message element go through the
// reading of an incoming message; the pictures of a chat message are written
// into a folder of their own and never land outside it, under a name that
// is no path; the format text (and the bytes themselves as format text) are
// cut into the pieces a chat view shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <gloox/parser.h>
#include <gloox/tag.h>
#include <gloox/taghandler.h>

#include "fuzzapp.h"
#include "kwmessagepictures.h"
#include "zkincomingmessage.h"
#include "zkmessageformat.h"

namespace {

struct Catcher : gloox::TagHandler
{
    std::unique_ptr<gloox::Tag> tag;
    void handleTag(gloox::Tag *t) override
    {
        if (!tag)
            tag.reset(t->clone());
    }
};

void cutFormat(const QString &format, const QStringList &pictures)
{
    static const QMap<QString, QString> emoticons{{QStringLiteral("微笑"), QStringLiteral("/e/1.gif")},
                                                  {QStringLiteral("smile"), QStringLiteral("/e/2.gif")}};
    (void)ZKMessageFormat::parse(format, pictures, emoticons);
    (void)ZKMessageFormat::splitLinks(format);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzApplication();
    static QTemporaryDir scratch;
    const QString folder = scratch.path() + QStringLiteral("/pictures");
    std::string text(reinterpret_cast<const char *>(data), size);
    cutFormat(QString::fromUtf8(text.data(), qsizetype(text.size())), {});

    Catcher catcher;
    gloox::Parser parser(&catcher);
    parser.feed(text);
    if (!catcher.tag)
        return 0;
    ZKIncomingMessage incoming =
        ZKIncomingMessage::read(*catcher.tag, QStringLiteral("lorva.test"), "me", "2031/01/01 00:00:00");
    if (incoming.kind != ZKIncomingMessage::Chat)
        return 0;
    QDir().mkpath(folder);
    kw::keepIncomingPictures(incoming.message, folder, 64 * 1024, 4);
    QStringList files;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    for (const auto &picture : incoming.message.filenames) {
        // A picture left out keeps its place under a name that is never a file.
        if (picture.first == kw::MissingPictureName) {
            files << QString();
            continue;
        }
        const QString name = QString::fromStdString(picture.first);
        const QFileInfo written(folder + QLatin1Char('/') + name);
        if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")
            || !written.isFile() || written.canonicalPath() != canonical)
            std::abort();
        files << written.filePath();
    }
    cutFormat(QString::fromStdString(incoming.message.msgformat), files);
    QDir(folder).removeRecursively();
    return 0;
}
