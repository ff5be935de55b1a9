// libFuzzer target: any byte string given to the PHP reader either reads or
// fails with the reader's error; what it reads can be written again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "phpserializer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const phprpc::TPHPValue v = phprpc::PHPUnSerialize(text);
        const std::string again = phprpc::PHPSerialize(v);
        (void)phprpc::PHPUnSerialize(again);
    } catch (const phprpc::EUnSerializeError &) {
    }
    return 0;
}
