#pragma once

#include <string>

namespace phprpc {

// Conversions between the exports' UTF-16 and the wire's UTF-8. Broken
// sequences become U+FFFD instead of failing, so a reply with a stray byte
// still reaches the caller as readable text.
std::string Utf16ToUtf8(const std::u16string &s);
std::u16string Utf8ToUtf16(const std::string &s);

} // namespace phprpc
