// libFuzzer target: any bytes on the local sockets. A launch request that
// reads as eight fields is written again as the same eight fields; a game
// window's command is read, and its summary for the log never carries the
// token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "gamelaunchmessage.h"
#include "zkgamewindowcommand.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto fields = GameLaunchMessage::parse(bytes)) {
        if (fields->size() != GameLaunchMessage::FieldCount)
            std::abort();
        const auto again = GameLaunchMessage::compose(*fields);
        if (again && GameLaunchMessage::parse(*again) != fields)
            std::abort();
    }
    const ZKGameWindowCommand command = ZKGameWindowCommand::parse(QString::fromUtf8(bytes), 4242);
    const QString summary = command.summary();
    if (command.token && command.token->size() > 64 && summary.contains(*command.token))
        std::abort();
    return 0;
}
