// libFuzzer target: any byte string given to the PHP reader either reads or
// fails with the reader's error, with strings read as text and as byte
// arrays; what it reads can be written again. Objects of the registered test
// classes go through every kind of property write.
#include <cstddef>
#include <cstdint>
#include <string>

#include "phpserializer.h"
#include "testrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool registered = (registerTestClasses(), true);
    (void)registered;
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (bool asBytes : {false, true}) {
        try {
            const phprpc::TPHPValue v = phprpc::PHPUnSerialize(text, asBytes);
            const std::string again = phprpc::PHPSerialize(v);
            (void)phprpc::PHPUnSerialize(again, asBytes);
        } catch (const phprpc::EUnSerializeError &) {
        }
    }
    return 0;
}
