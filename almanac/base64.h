#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace phprpc {

// Standard alphabet, "=" padding.
std::string Base64Encode(const std::string &bytes);
// nullopt for any character outside the alphabet or a broken padding.
std::optional<std::string> Base64Decode(std::string_view text);

} // namespace phprpc
