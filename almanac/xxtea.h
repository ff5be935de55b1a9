#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace phprpc {

// Little-endian packing of bytes into 32-bit words; with `withLength` an
// extra last word holds the byte count.
std::vector<std::uint32_t> BytesToWords(const std::string &bytes, bool withLength);

// The reverse. With `withLength` the last word gives the byte count, which
// must fit the words before it (at most three bytes of padding); nullopt when
// it does not.
std::optional<std::string> WordsToBytes(const std::vector<std::uint32_t> &words, bool withLength);

// XXTEA (corrected block TEA) over the data and its length word; the key is
// padded with zero bytes to 16 and cut there.
std::string XxteaEncrypt(const std::string &data, const std::string &key);

// nullopt when the data is not a whole number of at least two words or the
// recovered length does not fit, as with a wrong key; empty data gives empty.
std::optional<std::string> XxteaDecrypt(const std::string &data, const std::string &key);
// The same, decrypting in the data's own storage.
std::optional<std::string> XxteaDecrypt(std::string &&data, const std::string &key);

} // namespace phprpc
