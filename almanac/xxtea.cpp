#include "xxtea.h"

#include <array>

namespace phprpc {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;

std::array<std::uint32_t, 4> keyWords(const std::string &key)
{
    std::array<std::uint32_t, 4> k{};
    for (std::size_t i = 0; i < key.size() && i < 16; ++i)
        k[i >> 2] |= static_cast<std::uint32_t>(static_cast<unsigned char>(key[i])) << ((i & 3) * 8);
    return k;
}

inline std::uint32_t mx(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::size_t p,
                        std::uint32_t e, const std::array<std::uint32_t, 4> &k)
{
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void encryptWords(std::vector<std::uint32_t> &v, const std::array<std::uint32_t, 4> &k)
{
    const std::size_t n = v.size();
    if (n < 2)
        return;
    std::uint32_t z = v[n - 1], y, sum = 0;
    for (std::uint32_t q = 6 + 52 / static_cast<std::uint32_t>(n); q > 0; --q) {
        sum += kDelta;
        const std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = 0;
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += mx(sum, y, z, p, e, k);
        }
        y = v[0];
        z = v[n - 1] += mx(sum, y, z, p, e, k);
    }
}

// Decrypts n words that `get` reads and `set` writes.
template <class Get, class Set>
void decryptWith(std::size_t n, Get get, Set set, const std::array<std::uint32_t, 4> &k)
{
    if (n < 2)
        return;
    std::uint32_t z, y = get(0);
    const std::uint32_t q = 6 + 52 / static_cast<std::uint32_t>(n);
    for (std::uint32_t sum = q * kDelta; sum != 0; sum -= kDelta) {
        const std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = n - 1;
        for (; p > 0; --p) {
            z = get(p - 1);
            y = get(p) - mx(sum, y, z, p, e, k);
            set(p, y);
        }
        z = get(n - 1);
        y = get(0) - mx(sum, y, z, p, e, k);
        set(0, y);
    }
}

} // namespace

std::vector<std::uint32_t> BytesToWords(const std::string &bytes, bool withLength)
{
    const std::size_t n = (bytes.size() + 3) / 4;
    std::vector<std::uint32_t> w(n + (withLength ? 1 : 0), 0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        w[i >> 2] |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << ((i & 3) * 8);
    if (withLength)
        w[n] = static_cast<std::uint32_t>(bytes.size());
    return w;
}

std::optional<std::string> WordsToBytes(const std::vector<std::uint32_t> &words, bool withLength)
{
    std::size_t n = words.size() * 4;
    if (withLength) {
        if (words.empty())
            return std::nullopt;
        // The length may reach into the length word itself; past the words
        // it is a wrong key or damaged data.
        const std::uint32_t m = words.back();
        if (m > n)
            return std::nullopt;
        n = m;
    }
    std::string out(words.size() * 4, '\0');
    for (std::size_t i = 0; i < words.size(); ++i)
        for (std::size_t b = 0; b < 4; ++b)
            out[i * 4 + b] = static_cast<char>((words[i] >> (b * 8)) & 0xFF);
    out.resize(n);
    return out;
}

std::string XxteaEncrypt(const std::string &data, const std::string &key)
{
    if (data.empty())
        return std::string();
    std::vector<std::uint32_t> v = BytesToWords(data, true);
    encryptWords(v, keyWords(key));
    return *WordsToBytes(v, false);
}

std::optional<std::string> XxteaDecrypt(const std::string &data, const std::string &key)
{
    return XxteaDecrypt(std::string(data), key);
}

std::optional<std::string> XxteaDecrypt(std::string &&data, const std::string &key)
{
    if (data.empty())
        return std::string();
    const std::size_t size = data.size();
    // The last word is filled up with zero bytes; decrypted where it lies,
    // so that a large reply is not held twice.
    data.resize((size + 3) / 4 * 4, '\0');
    auto *b = reinterpret_cast<unsigned char *>(data.data());
    auto get = [b](std::size_t i) {
        const unsigned char *w = b + i * 4;
        return static_cast<std::uint32_t>(w[0]) | static_cast<std::uint32_t>(w[1]) << 8
            | static_cast<std::uint32_t>(w[2]) << 16 | static_cast<std::uint32_t>(w[3]) << 24;
    };
    auto set = [b](std::size_t i, std::uint32_t v) {
        unsigned char *w = b + i * 4;
        w[0] = static_cast<unsigned char>(v);
        w[1] = static_cast<unsigned char>(v >> 8);
        w[2] = static_cast<unsigned char>(v >> 16);
        w[3] = static_cast<unsigned char>(v >> 24);
    };
    const std::size_t n = data.size() / 4;
    // A single word is not deciphered: it is read as the length at once.
    decryptWith(n, get, set, keyWords(key));
    // The length may take in the length word's own bytes, never the zero
    // bytes added above: those were not in the data.
    const std::uint32_t m = get(n - 1);
    if (m > size)
        return std::nullopt;
    data.resize(m);
    return std::move(data);
}

} // namespace phprpc
