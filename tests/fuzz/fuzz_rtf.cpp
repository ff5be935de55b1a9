// libFuzzer target: any bytes read as the licence's rich text fill a text
// document (or what could be read of them) without running past the input
// or its limits.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QTextDocument>

#include "fuzzapp.h"
#include "rtfreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzApplication();
    const QByteArray rtf(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument document;
    (void)RtfReader::read(rtf, &document);
    (void)document.toPlainText();
    return 0;
}
