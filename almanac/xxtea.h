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
// may take in the length word's own bytes; nullopt when it is larger than
// all the words.
std::optional<std::string> WordsToBytes(const std::vector<std::uint32_t> &words, bool withLength);

// XXTEA (corrected block TEA) over the data and its length word; the key is
// padded with zero bytes to 16 and cut there.
std::string XxteaEncrypt(const std::string &data, const std::string &key);

// nullopt when the recovered length is larger than the data, as with a wrong
// key; empty data gives empty. Data of one word (1 to 4 bytes) is not
// deciphered: that word is the length.
std::optional<std::string> XxteaDecrypt(const std::string &data, const std::string &key);
// The same, decrypting in the data's own storage.
std::optional<std::string> XxteaDecrypt(std::string &&data, const std::string &key);

} // namespace phprpc
