/*
 * Sends a request body as one blocking HTTP POST and turns the outcome into a TPostReply. Post
 * sets up a curl handle whose callbacks, onHeader and onBody, gather the response in a Transfer on
 * its stack. After a completed transfer with status 200 it takes the server's version from the
 * headers and passes the body to ParseReplyBody. Transport errors, other statuses and malformed
 * numbers come back in errNo and errStr instead of as exceptions.
 */
#include "phprpchttpclient.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <stdexcept>

#include <curl/curl.h>

#include "base64.h"

namespace phprpc {

namespace {

struct Transfer {
    CURL *curl = nullptr;
    std::string body;
    std::size_t cap = 0;
    bool tooLarge = false;
    std::string reason;                 // reason text of the last status line
    std::vector<std::string> headers;   // header lines of the last response
};

// curl calls this once per received chunk. Returning a count other than n makes curl_easy_perform
// fail with a write error, and tooLarge tells Post why.
size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    // The test comes before the append, so body never grows past cap: with a cap of 10 and 8 bytes
    // held, a chunk of 2 is taken and one of 3 is refused.
    if (t->body.size() + n > t->cap) {
        t->tooLarge = true;
        return 0; // aborts the transfer
    }
    if (t->body.empty()) {
        // Room for the whole reply at once when its length is known: a
        // large reply is not grown (and copied) step by step.
        curl_off_t length = -1;
        // The length is -1 when the server announced none. It is clamped to cap, so an exaggerated
        // header cannot make this reserve more than the limit.
        if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            t->body.reserve(static_cast<std::size_t>(std::min<curl_off_t>(length, static_cast<curl_off_t>(t->cap))));
    }
    t->body.append(data, n);
    return n;
}

// curl passes one header line per call, not null-terminated and with its line end still on it. The
// blank line that closes the headers arrives here too and is dropped.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a 100 Continue, say) starts afresh.
        t->headers.clear();
        t->reason.clear();
        // In "HTTP/1.1 404 Not Found" the second space follows 404, so reason becomes "Not Found".
        // A status line without a reason leaves it empty.
        const size_t sp1 = line.find(' ');
        const size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
        if (sp2 != std::string::npos)
            t->reason = line.substr(sp2 + 1);
    } else if (!line.empty()) {
        t->headers.push_back(std::move(line));
    }
    return n;
}

// Takes the whole text or throws. from_chars skips no blanks and accepts no plus sign, so "12" and
// "-3" pass, while " 12", "+12", "12a" and "2147483648" do not.
std::int32_t toInt32(const std::string &text)
{
    std::int32_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
        throw std::runtime_error("'" + text + "' is not a valid integer value");
    return v;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

} // namespace

const TPHPClass &TPHPRPCHttpClient::StaticClass()
{
    static const TPHPClass cls("TPHPRPCHttpClient", &TPHPRPCClient::StaticClass(),
                               TPHPClass::FactoryOf<TPHPRPCHttpClient>());
    return cls;
}

TPHPRPCHttpClient::~TPHPRPCHttpClient()
{
    // An asynchronous call may still be in Post, which goes with this class.
    WaitForAsyncCalls();
}

std::shared_ptr<TPHPRPCHttpClient> TPHPRPCHttpClient::New(const std::string &url, TPHPObject *owner)
{
    auto client = MakeOwned<TPHPRPCHttpClient>(owner, url);
    // InitClient runs after construction, when a shared_ptr already holds the client.
    client->InitClient();
    return client;
}

void ParseReplyBody(std::string_view body, TPostReply &reply)
{
    // Read in place: a reply near the size cap is not copied line by line.
    std::size_t start = 0;
    // The <= is harmless at the very end: substr then gives an empty line, which the shape test
    // skips, and start moves past the size.
    while (start <= body.size()) {
        std::size_t end = body.find("\r\n", start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view line = body.substr(start, end - start);
        start = end + 2;
        // name="value"; and nothing else: a short or odd line is skipped.
        const std::size_t eq = line.find('=');
        // The length test must precede the others, which index into the line. It also keeps one
        // quote from serving as both the opening and the closing one: a=""; has eq 1 and size 5
        // and passes, a="; has size 4 and does not.
        if (eq == std::string_view::npos || eq == 0 || line.size() < eq + 4 || line[eq + 1] != '"'
            || line.substr(line.size() - 2) != "\";")
            continue;
        const std::string name(line.substr(0, eq));
        // Cuts the name, the sign and the quote in front and two characters behind: ab="xyz"; has
        // eq 2 and size 9, which leaves 3 characters from position 4.
        const std::string_view value = line.substr(eq + 2, line.size() - eq - 4);
        if (name == "phprpc_errno") {
            reply.errNo = toInt32(std::string(value));
        } else if (name == "phprpc_keylen") {
            reply.keyLen = toInt32(std::string(value));
        } else {
            // Apart from the two numbers above, values travel in Base64. One that does not decode
            // is skipped and leaves the reply as it was.
            std::optional<std::string> decoded = Base64Decode(value);
            if (!decoded)
                continue;
            if (name == "phprpc_errstr")
                reply.errStr = std::move(*decoded);
            else
                reply.fields[name] = std::move(*decoded);
        }
    }
}

TPostReply TPHPRPCHttpClient::Post(const std::string &body)
{
    // A function-local static, so that concurrent first calls run curl's global setup just once.
    static CurlInit init;
    TPostReply reply;
    CURL *curl = curl_easy_init();
    if (!curl) {
        reply.errNo = 1;
        reply.errStr = "The HTTP client could not be created.";
        return reply;
    }
    Transfer t;
    t.curl = curl;
    t.cap = m_maxReplyBytes;
    char error[CURL_ERROR_SIZE] = {0};
    const std::string contentType = "Content-Type: application/x-www-form-urlencoded; charset=" + Charset();
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, contentType.c_str());
    headers = curl_slist_append(headers, "Accept: *.*");
    headers = curl_slist_append(headers, "CacheControl: no-cache");
    headers = curl_slist_append(headers, "Connection: keep-alive");
    headers = curl_slist_append(headers, "Expect:"); // no 100-continue round trip

    curl_easy_setopt(curl, CURLOPT_URL, URL().c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl keeps this pointer without copying the data, so body must live until curl_easy_perform
    // returns. The explicit size lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_PROXY, ""); // no proxy, whatever the environment says
    // A redirect therefore ends in the status test below and is reported as an error with its 3xx
    // number.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // the caller's thread may not own signals
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, m_totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Both are released before the outcome is examined, so none of the returns below has to free
    // them.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (rc != CURLE_OK) {
        reply.errNo = 1;
        if (t.tooLarge)
            reply.errStr = "The reply is larger than " + std::to_string(m_maxReplyBytes) + " bytes.";
        else
            reply.errStr = error[0] ? error : curl_easy_strerror(rc);
        return reply;
    }
    if (status != 200) {
        reply.errNo = static_cast<std::int32_t>(status);
        reply.errStr = t.reason;
        return reply;
    }
    try {
        static const std::string marker = "PHPRPC Server/";
        // "X-Powered-By: PHPRPC Server/3.0" gives 3.0. The header's name is compared without
        // regard to case, the marker exactly.
        for (const std::string &h : t.headers) {
            const std::size_t colon = h.find(':');
            if (colon == std::string::npos || lower(h.substr(0, colon)) != "x-powered-by")
                continue;
            const std::size_t at = h.find(marker);
            if (at == std::string::npos)
                continue;
            std::string v = h.substr(at + marker.size());
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
                v.pop_back();
            double version = 0;
            // The fixed format takes no exponent, and r.ptr must reach the end: text after the
            // number other than blanks or tabs makes the reply an error.
            auto r = std::from_chars(v.data(), v.data() + v.size(), version, std::chars_format::fixed);
            if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size())
                throw std::runtime_error("'" + v + "' is not a valid floating point value");
            SetVersion(version);
        }
        ParseReplyBody(t.body, reply);
        std::string().swap(t.body);
    } catch (const std::exception &e) {
        // Fields read before the fault stay in the reply, so a caller has to look at errNo first.
        reply.errNo = 1;
        reply.errStr = e.what();
    }
    return reply;
}

} // namespace phprpc
