#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "phprpcclient.h"

namespace phprpc {

// The HTTP kind of the client: every request is one blocking POST through a
// new libcurl handle, with no proxy, no cookies, no redirects and bounded
// time and size.
class TPHPRPCHttpClient : public TPHPRPCClient {
public:
    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kTotalTimeoutMs = 30000;
    // Replies are short JSON texts; a larger one is refused rather than held.
    static constexpr std::size_t kMaxReplyBytes = 16 * 1024 * 1024;
    static constexpr const char *kUserAgent = "PHPRPC 3.0 Client (lorvanet, libcurl)";

    static const TPHPClass &StaticClass();
    const TPHPClass &ClassType() const override { return StaticClass(); }

    using TPHPRPCClient::TPHPRPCClient;
    ~TPHPRPCHttpClient() override;

    // A new client of `url`, shared, so that asynchronous calls and proxy
    // values keep it alive; owned by `owner` when given.
    static std::shared_ptr<TPHPRPCHttpClient> New(const std::string &url = std::string(),
                                                  TPHPObject *owner = nullptr);

    // Tests shorten these; the programs keep the constants above.
    void SetTimeouts(long connectMs, long totalMs)
    {
        m_connectTimeoutMs = connectMs;
        m_totalTimeoutMs = totalMs;
    }
    void SetMaxReplyBytes(std::size_t bytes) { m_maxReplyBytes = bytes; }

protected:
    TPostReply Post(const std::string &body) override;

private:
    long m_connectTimeoutMs = kConnectTimeoutMs;
    long m_totalTimeoutMs = kTotalTimeoutMs;
    std::size_t m_maxReplyBytes = kMaxReplyBytes;
};

// The name under which the updater knows this class.
using TPHPRPCSynaHttpClient = TPHPRPCHttpClient;

// Parses a reply body of `name="value";` lines into `reply`; lines of any
// other shape are skipped. Throws std::runtime_error for a number field that
// is not a 32-bit integer.
void ParseReplyBody(std::string_view body, TPostReply &reply);

} // namespace phprpc
