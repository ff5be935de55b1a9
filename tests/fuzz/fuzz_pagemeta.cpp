// libFuzzer target: any page source is searched for its meta elements, and
// the title strip's text is read from the "win-bar" it declares (and from the
// bytes themselves, as if they were one).
#include <cstddef>
#include <cstdint>

#include <QString>

#include "zkgamepagemeta.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString source = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const ZKGamePageMeta meta = ZKGamePageMeta::parse(source);
    if (meta.winBar)
        (void)ZKGameWinBar::parse(*meta.winBar);
    (void)ZKGameWinBar::parse(source);
    return 0;
}
