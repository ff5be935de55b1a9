// The real client program (build/bin/lorvanet) on an X display, logged in as
// "demo" through a local Prosody, with sixty friends whose cards name head
// photos on a local HTTP server that answers each with a picture's first
// bytes and then streams on without end (its "huge" fault), all asked for at
// once after login. Prints the resident memory before, at its highest
// (sampled every 100 ms) and once the downloads have been cut, against the
// same login with ordinary photos, the client's network threads and how many
// endless bodies the server ended. Goals: growth under 150 MB, nothing kept
// after beyond the ordinary run, one network thread. Without a
// display it runs itself under xvfb-run. Prints numbers; no pass or fail.
//
//   bench_clientdownloads [--bin FOLDER] [--shot FILE]
// --shot writes the screen after login to FILE (PNG, ImageMagick's import);
// run under a panel with a tray (tint2) to see the tray icon there.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include "clientbench.h"
#include "lvhttpserver.h"
#include "pngbytes.h"
#include "procstatus.h"

namespace {

using namespace clientbench;

constexpr int Friends = 60;
constexpr int WatchMs = 30000;
constexpr int QuietMs = 5000;
constexpr int MaxWatchMs = 90000;
constexpr int SettleMs = 5000;
constexpr int SampleMs = 100;

QString friendName(int i) { return QStringLiteral("f%1").arg(i); }

int threadsNamed(qint64 pid, const QByteArray &prefix)
{
    int n = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QStringLiteral("/%1/comm").arg(tid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(prefix))
            ++n;
    }
    return n;
}

struct Result
{
    QString error;
    qint64 atLoginKb = 0;
    qint64 peakKb = 0;
    qint64 afterKb = 0;
    int peakThreads = 0;
    int ended = 0;
    qint64 sentBytes = 0;
};

// One client logged in with sixty friends whose photos are ordinary ones, or
// endless bodies.
Result runClient(const QString &bin, bool endless, const QString &shot)
{
    Result r;
    lvtest::HttpServer http;
    if (!http.start()) {
        r.error = QStringLiteral("could not start the HTTP server");
        return r;
    }
    ProsodyFixture server;
    QList<QPair<QString, Card>> friends;
    const QString prefix = endless ? QStringLiteral("/fault/huge") : QString();
    for (int i = 0; i < Friends; ++i) {
        const QString name = friendName(i);
        http.putFile(QStringLiteral("avatar/%1_60.png").arg(name), lvtest::pngBytes(60, 60));
        http.putFile(QStringLiteral("avatar/%1_22.png").arg(name), lvtest::pngBytes(22, 22));
        friends.append({name, {{QStringLiteral("username"), name}, {QStringLiteral("nick_name"), name},
                               {QStringLiteral("avatar"), http.url(prefix + QStringLiteral("/avatar/%1_60.png").arg(name))}}});
    }
    addAccountAndFriends(server, friends);
    if (!server.start()) {
        r.error = QStringLiteral("could not start the XMPP server: ") + server.errorString();
        return r;
    }

    ClientRun client(server, bin);
    if (!client.error().isEmpty()) {
        r.error = client.error();
        return r;
    }
    r.atLoginKb = lvtest::residentKb(client.pid());
    if (!client.waitForFriendsWindow()) {
        r.error = QStringLiteral("no friends window on the display");
        return r;
    }
    r.peakKb = r.atLoginKb;
    // At least WatchMs, and on until the server has ended no body for a while.
    QElapsedTimer wait;
    wait.start();
    QElapsedTimer quiet;
    quiet.start();
    qsizetype endedSoFar = 0;
    while ((wait.elapsed() < WatchMs || quiet.elapsed() < QuietMs) && wait.elapsed() < MaxWatchMs) {
        client.idle(SampleMs);
        r.peakKb = std::max(r.peakKb, lvtest::residentKb(client.pid()));
        r.peakThreads = std::max(r.peakThreads, threadsNamed(client.pid(), "QNetworkAccess"));
        if (const qsizetype n = http.hugeBodiesSent().size(); n != endedSoFar) {
            endedSoFar = n;
            quiet.restart();
        }
    }
    client.idle(SettleMs);
    r.afterKb = lvtest::residentKb(client.pid());
    const QList<qint64> ended = http.hugeBodiesSent();
    r.ended = int(ended.size());
    for (qint64 b : ended)
        r.sentBytes += b;
    if (!shot.isEmpty())
        shoot(QStringLiteral("root"), shot);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    clientbench::ensureDisplay(argc, argv);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    const QString bin = programFolder(arguments, out);
    if (bin.isEmpty())
        return 1;
    const QString shot = option(arguments, QStringLiteral("--shot"));
    // The same login with ordinary photos first: what the friends window
    // itself costs is not counted as kept by the downloads.
    const Result control = runClient(bin, false, QString());
    const Result r = runClient(bin, true, shot);
    for (const Result *one : {&control, &r}) {
        if (!one->error.isEmpty()) {
            out << one->error << "\n";
            return 1;
        }
    }
    out << Friends << " friends with ordinary head photos: resident memory " << control.atLoginKb / 1024
        << " -> highest " << control.peakKb / 1024 << " -> " << control.afterKb / 1024 << " MB\n";
    out << Friends << " endless head photos at login:\n"
        << "  resident memory " << r.atLoginKb / 1024 << " -> highest " << r.peakKb / 1024 << " -> " << r.afterKb / 1024
        << " MB (growth at most " << (r.peakKb - r.atLoginKb) / 1024 << " MB, goal < 150; after, "
        << (r.afterKb - control.afterKb) / 1024 << " MB above the ordinary photos' run, goal about 0)\n"
        << "  network threads at most " << r.peakThreads << " (ordinary photos: " << control.peakThreads << ")\n"
        << "  endless bodies ended by the client " << r.ended << ", " << r.sentBytes / (1024 * 1024)
        << " MB sent in all\n";
    if (!shot.isEmpty())
        out << "screen written to " << shot << "\n";
    return 0;
}
