// lorvanetgame from process start to the stand-in game page's loadFinished,
// beside a minimal Qt WebEngine program loading the same page in the same
// run, each from a fresh folder; and the game window's own resident memory
// (without the browser's helper processes) once the page is loaded; then the
// time from a request to close (SIGTERM, as on the client's quit) to the end
// of the process. Goals: at most 1.3 times the minimal program; closed within
// a second. Prints numbers; runs under its own Xvfb when there is no display.
// Usage: bench_gamewindow [ROUNDS]
#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "procstatus.h"
#include "lvhttpserver.h"
#include "lvwebengine.h"

namespace {

const int LoadWaitMs = 120000;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Starts `program` and waits until `done` holds for what it printed; the
// milliseconds from the start, or -1.
qint64 timeToLoad(QProcess &p, const QString &program, const QStringList &args,
                  const std::function<bool(const QByteArray &)> &done)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    QDeadlineTimer deadline(LoadWaitMs);
    while (!deadline.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(20);
        out += p.readAllStandardOutput() + p.readAllStandardError();
        if (done(out))
            return clock.elapsed();
    }
    std::fprintf(stderr, "%s did not load the page:\n%s\n", qPrintable(program), out.constData());
    return -1;
}

void stop(QProcess &p)
{
    p.kill();
    p.waitForFinished(10000);
}

// From a request to close to the end of the process, in milliseconds; -1
// when it does not end within the wait.
qint64 timeToClose(QProcess &p)
{
    QElapsedTimer clock;
    clock.start();
    p.terminate();
    if (!p.waitForFinished(LoadWaitMs)) {
        stop(p);
        return -1;
    }
    return clock.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    allowWebEngineAsRoot();
    const QString bin = QCoreApplication::applicationDirPath();

    QProcess xvfb;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        xvfb.setProcessChannelMode(QProcess::SeparateChannels);
        xvfb.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp") });
        if (!xvfb.waitForReadyRead(20000)) {
            std::fprintf(stderr, "no display, and Xvfb did not start\n");
            return 1;
        }
        qputenv("DISPLAY", ":" + xvfb.readLine().trimmed());
    }

    lvtest::HttpServer http;
    if (!http.start()) {
        std::fprintf(stderr, "the HTTP server did not start\n");
        return 1;
    }
    const QString page = http.url(QStringLiteral("/games/1001/servers.html?gameid=1001"));
    const QByteArray gameLoaded =
        "lorvanetgame.ui: page loaded: " + http.url(QStringLiteral("/games/1001/servers.html")).toUtf8();

    std::vector<double> game, minimal, resident, closing;
    for (int round = 0; round < rounds; ++round) {
        // Fresh per-user folders and a fresh program folder (the game
        // window's browser cache) for both, every round.
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("program"));
        QDir().mkpath(folder);
        QFile::copy(bin + QStringLiteral("/lorvanetgame"), folder + QStringLiteral("/lorvanetgame"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        QDir().mkpath(home.filePath(QStringLiteral("run")));
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                       | QFileDevice::ExeOwner);

        QProcess plain;
        plain.setProcessEnvironment(env);
        const qint64 plainMs = timeToLoad(plain, bin + QStringLiteral("/bench_webview_minimal"), { page },
                                          [](const QByteArray &out) { return out.contains("loaded\n"); });
        stop(plain);

        QProcess window;
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lorvanetgame.ui.info=true"));
        env.insert(QStringLiteral("LORVANET_TOKEN"), QStringLiteral("bench-token"));
        window.setProcessEnvironment(env);
        const QStringList eight = { QStringLiteral("game"), QString(), page, QStringLiteral("42"), QString(),
                                    QStringLiteral("-1"), QStringLiteral("server"), QStringLiteral("none") };
        const qint64 windowMs = timeToLoad(window, folder + QStringLiteral("/lorvanetgame"), eight,
                                           [&](const QByteArray &out) { return out.contains(gameLoaded); });
        const long kib = lvtest::residentKb(window.processId());
        const qint64 closeMs = windowMs < 0 ? -1 : timeToClose(window);
        stop(window);
        if (plainMs < 0 || windowMs < 0 || closeMs < 0)
            return 1;
        minimal.push_back(double(plainMs));
        game.push_back(double(windowMs));
        resident.push_back(double(kib));
        closing.push_back(double(closeMs));
        std::printf("round %d: game window %lld ms, minimal view %lld ms, game window resident %ld KiB, "
                    "closed %lld ms after the request\n",
                    round + 1, static_cast<long long>(windowMs), static_cast<long long>(plainMs), kib,
                    static_cast<long long>(closeMs));
        std::fflush(stdout);
    }

    const double ratio = median(game) / median(minimal);
    std::printf("start to loadFinished, median of %d: game window %.0f ms, minimal view %.0f ms, ratio %.2f "
                "(goal: at most 1.30) %s\n",
                rounds, median(game), median(minimal), ratio, ratio <= 1.3 ? "met" : "NOT met");
    std::printf("game window resident memory after the load, median: %.0f KiB (its own process only)\n",
                median(resident));
    std::printf("game window closed after the request, median: %.0f ms, longest %.0f ms (goal: within 1000 ms) %s\n",
                median(closing), *std::max_element(closing.begin(), closing.end()),
                median(closing) <= 1000 ? "met" : "NOT met");
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
    return 0;
}
