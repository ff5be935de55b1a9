// libFuzzer target: any bytes read as an update description give an offer;
// its version is compared with the installed one (or refused as no number),
// and every value read as an integer either is one or says it is not.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "autoupdate.h"
#include "plainini.h"

using namespace AutoUpdate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const UpdateOffer offer = ParseUpdateIni(text);
    try {
        (void)CompareVersion(offer.version, QStringLiteral("1.0.1"));
        (void)CompareVersion(QStringLiteral("1.0.1"), offer.version);
    } catch (const VersionError &) {
    }
    const PlainIni ini(text);
    bool ok = false;
    (void)PlainIni::toInteger(ini.value(QStringLiteral("update"), QStringLiteral("version")), &ok);
    (void)PlainIni::toInteger(offer.downloadUrl, &ok);
    return 0;
}
