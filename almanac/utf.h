#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace phprpc {

// Conversions between the exports' UTF-16 and the wire's UTF-8. Broken
// sequences become U+FFFD instead of failing, so a reply with a stray byte
// still reaches the caller as readable text.
std::string Utf16ToUtf8(const std::u16string &s);
std::u16string Utf8ToUtf16(std::string_view s);

// Hands `unit` each UTF-16 unit of the UTF-8 text in order, as Utf8ToUtf16
// would give them, without making the string.
template <class F>
void ForEachUtf16Unit(std::string_view s, F &&unit)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        char32_t c;
        std::size_t len;
        char32_t min;
        if (b < 0x80) {
            unit(static_cast<char16_t>(b));
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F; len = 2; min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F; len = 3; min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07; len = 4; min = 0x10000;
        } else {
            unit(u'\uFFFD');
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k < len && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k)
            c = (c << 6) | (p[i + k] & 0x3F);
        if (k < len || c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            unit(u'\uFFFD');
            i += k; // skip the broken sequence as far as it went
            continue;
        }
        i += len;
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(static_cast<char16_t>(0xD800 + (c >> 10)));
            unit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(c));
        }
    }
}

} // namespace phprpc
