#pragma once

#include <string>

namespace almanac {

// Where the platform's RPC service lives: the "host" key of the "[rpc]"
// group of platform.ini ($LORVANET_PLATFORM_INI, else
// $XDG_CONFIG_HOME/lorvanet/platform.ini, else platform.ini beside the
// program), with "http://" put in front when it names no scheme. Read at each
// call, like the programs' own settings.
std::string RpcBase();

inline constexpr const char *kDefaultRpcHost = "http://127.0.0.1:8081";

} // namespace almanac
