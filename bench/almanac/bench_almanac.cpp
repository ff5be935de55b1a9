// One GetAlmanac call (key exchange in two requests plus the call) against the
// local PHP service, beside a plain libcurl loop making the same three POST
// round trips; prints the medians and their ratio. Goal: within 1.3 times.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "rpcservice.h"

typedef const char16_t *(*Func2)(const char16_t *, const char16_t *);

static size_t discard(char *, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(size * count, 'x');
    return size * count;
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The same three requests the client makes, without the client: exchange
// step one, step two with a public value, and the call in the clear.
static bool plainRoundTrips(const std::string &base, int n)
{
    const std::string url = base + "/v2_client/rpc.html?phprpc_id=plain" + std::to_string(n);
    const char *bodies[] = {
        "phprpc_encrypt=true&phprpc_keylen=256",
        "phprpc_encrypt=1234567890123456789012345678901234567890",
        "phprpc_func=get_apps&phprpc_args=YToyOntpOjA7czoyOiI0MiI7aToxO3M6MzoidG9rIjt9"
        "&phprpc_encrypt=0&phprpc_ref=false",
    };
    for (const char *body : bodies) {
        CURL *curl = curl_easy_init();
        std::string reply;
        curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (rc != CURLE_OK || status != 200)
            return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 40;
    curl_global_init(CURL_GLOBAL_DEFAULT);

    RpcService service;
    if (!service.start()) {
        std::fprintf(stderr, "the PHP RPC service did not start\n");
        return 1;
    }
    QTemporaryDir config;
    QFile ini(config.filePath("platform.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[rpc]\nhost=%1\n").arg(service.base()).toUtf8());
    ini.close();
    qputenv("LORVANET_PLATFORM_INI", ini.fileName().toLocal8Bit());

    QLibrary lib(QStringLiteral(ALMANAC_LIBRARY_PATH));
    auto getAlmanac = reinterpret_cast<Func2>(lib.resolve("GetAlmanac"));
    if (!getAlmanac) {
        std::fprintf(stderr, "%s\n", qPrintable(lib.errorString()));
        return 1;
    }

    // Warm up both paths (PHP's opcode cache, the first connection).
    getAlmanac(u"42", u"tok");
    plainRoundTrips(service.base().toStdString(), -1);

    std::vector<double> almanac, plain;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        // Interleaved, so that drift on the machine hits both alike.
        t.start();
        const char16_t *r = getAlmanac(u"42", u"tok");
        almanac.push_back(t.nsecsElapsed() / 1e6);
        if (!r || r[0] != u'{') {
            std::fprintf(stderr, "GetAlmanac failed\n");
            return 1;
        }
        t.start();
        if (!plainRoundTrips(service.base().toStdString(), i)) {
            std::fprintf(stderr, "plain libcurl round trips failed\n");
            return 1;
        }
        plain.push_back(t.nsecsElapsed() / 1e6);
    }
    const double a = median(almanac), p = median(plain);
    std::printf("rounds                          %d\n", rounds);
    std::printf("GetAlmanac median               %.3f ms\n", a);
    std::printf("plain libcurl 3 POSTs median    %.3f ms\n", p);
    std::printf("ratio                           %.3f (goal <= 1.3)\n", a / p);
    return 0;
}
