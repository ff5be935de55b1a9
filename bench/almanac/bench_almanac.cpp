// One GetAlmanac call (key exchange in two requests plus the call) against the
// local PHP service, beside a plain libcurl loop making the same three POST
// round trips; prints the medians and their ratio. Goal: within 1.3 times.
//
// Then hostile answers, lists of empty arrays and of empty objects in three
// sizes up to about 10 MB of serial text: for each, the answer's bytes (the
// reply body as sent), the call's peak resident growth and its time, wall
// clock and this thread's processor time (the service's own work is not in
// it). Goals: growth at most 10 times the answer's bytes, processor time
// linear in the size.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLibrary>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>

#include <curl/curl.h>

#include "rpcservice.h"

typedef const char16_t *(*Func2)(const char16_t *, const char16_t *);

static size_t discard(char *, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(size * count, 'x');
    return size * count;
}

// A field of /proc/self/status in kB.
static long statusKb(const char *key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}

// Starts the resident high-water mark (VmHWM) afresh from the current size.
static bool resetPeak()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    return bool(f);
}

static double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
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

    if (!resetPeak()) {
        std::fprintf(stderr, "the resident high-water mark cannot be reset here\n");
        return 1;
    }
    std::printf("\nhostile answers (goal: growth <= 10x the answer's bytes, processor time linear in size)\n");
    std::printf("%-8s %8s %12s %12s %10s %7s %9s %9s %10s\n", "kind", "count", "answer B", "serial B", "growth MB",
                "x ans", "wall ms", "cpu ms", "cpu ms/MB");
    bool within = true;
    const struct {
        const char *kind;
        int full;
    } hostile[] = {{"arrays", 700000}, {"objects", 450000}};
    for (const auto &h : hostile) {
        for (int part : {4, 2, 1}) {
            const int count = h.full / part;
            // The shared result of the last call goes first, and what the
            // allocator keeps back is handed back, so that the growth counts
            // this call alone.
            service.clearFaults();
            getAlmanac(u"42", u"tok");
            service.setFaults(QJsonObject {{"result", QStringLiteral("%1:%2").arg(h.kind).arg(count)}});
            service.clearLog();
            malloc_trim(0);
            const long before = statusKb("VmRSS:");
            resetPeak();
            t.start();
            const double cpu = threadCpuMs();
            const char16_t *r = getAlmanac(u"42", u"tok");
            const double cpuMs = threadCpuMs() - cpu;
            const double wallMs = t.nsecsElapsed() / 1e6;
            const long growthKb = statusKb("VmHWM:") - before;
            const QList<QJsonObject> calls = RpcService::steps(service.log(), QStringLiteral("call"));
            if (!r || r[0] != u'a' || calls.isEmpty()) {
                std::fprintf(stderr, "GetAlmanac did not give the hostile answer's text (%s %d)\n", h.kind, count);
                return 1;
            }
            const double answer = calls.last().value(QStringLiteral("reply_bytes")).toDouble();
            const double serial = calls.last().value(QStringLiteral("result_bytes")).toDouble();
            const double ratio = growthKb * 1024.0 / answer;
            within = within && ratio <= 10;
            std::printf("%-8s %8d %12.0f %12.0f %10.1f %7.2f %9.0f %9.0f %10.1f\n", h.kind, count, answer, serial,
                        growthKb / 1024.0, ratio, wallMs, cpuMs, cpuMs / (answer / 1048576.0));
        }
    }
    std::printf("growth within 10x the answer: %s\n", within ? "yes" : "no");
    return 0;
}
