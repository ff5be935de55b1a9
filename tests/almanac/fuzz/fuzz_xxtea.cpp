// libFuzzer target: the first 16 bytes are a key, the rest cipher text.
// Decryption either refuses or gives bytes that encrypt and decrypt back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xxtea.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 16)
        return 0;
    const std::string key(reinterpret_cast<const char *>(data), 16);
    const std::string cipher(reinterpret_cast<const char *>(data) + 16, size - 16);
    const std::optional<std::string> plain = phprpc::XxteaDecrypt(cipher, key);
    if (plain) {
        const std::optional<std::string> again = phprpc::XxteaDecrypt(phprpc::XxteaEncrypt(*plain, key), key);
        if (!again || *again != *plain)
            std::abort();
    }
    return 0;
}
