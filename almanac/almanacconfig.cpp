/*
 * Works out the base address of the RPC service from an INI file. RpcBase gets a path from
 * iniPath, has iniValue look up one key, and then brings the result into a form to which a page
 * path can be appended. Nothing is kept between calls. A missing file, group or key comes back as
 * an empty string, which is what selects the default host.
 */
#include "almanacconfig.h"

#include <cstdlib>
#include <sstream>
#include <unistd.h>

#include "lvfileread.h"
#include "lvfilelimits.h"

namespace almanac {

namespace {

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool exists(const std::string &path)
{
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

std::string programDir()
{
    char buf[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string iniPath()
{
    // A path set here is returned without checking that it exists; the later places are then not
    // tried.
    std::string path = env("LORVANET_PLATFORM_INI");
    if (!path.empty())
        return path;
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty() && !env("HOME").empty())
        config = env("HOME") + "/.config";
    if (!config.empty() && exists(config + "/lorvanet/platform.ini"))
        return config + "/lorvanet/platform.ini";
    return programDir() + "/platform.ini";
}

std::string trim(const std::string &s)
{
    const std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    const std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The value of key `name` in group `group` of an INI file as Qt writes it.
// Read through the programs' own reading point with their budget: a FIFO,
// a device or a huge file there gives the default at once.
std::string iniValue(const std::string &path, const std::string &group, const std::string &name)
{
    std::string bytes;
    // A file holding a NUL byte is treated like one that cannot be read.
    if (lv::readBoundedFile(path.c_str(), lv::MaxPlatformIniBytes, lv::Links::Follow, &bytes) != lv::ReadResult::Read
        || bytes.find('\0') != std::string::npos)
        return std::string();
    std::istringstream in(bytes);
    std::string line, current;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            current = trim(line.substr(1, line.size() - 2));
            continue;
        }
        // Only the first '=' separates, so a value may itself contain one. The first matching key
        // wins.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || current != group || trim(line.substr(0, eq)) != name)
            continue;
        std::string v = trim(line.substr(eq + 1));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        return v;
    }
    return std::string();
}

} // namespace

std::string RpcBase()
{
    std::string host = iniValue(iniPath(), "rpc", "host");
    if (host.empty())
        host = kDefaultRpcHost;
    if (host.find("://") == std::string::npos)
        host = "http://" + host;
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host;
}

} // namespace almanac
