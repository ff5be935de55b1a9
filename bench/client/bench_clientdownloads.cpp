// The real client program (build/bin/lorvanet) on an X display, logged in as
// "demo" through a local Prosody, with sixty friends whose cards name head
// photos on a local HTTP server that answers each with a picture's first
// bytes and then streams on without end (its "huge" fault), all asked for at
// once after login. Prints the resident memory before, at its highest
// (sampled every 100 ms) and once the downloads have been cut, the client's
// network threads and how many endless bodies the server ended. Goals:
// growth under 150 MB, none of it kept after, one network thread. Without a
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
#include "procstatus.h"

namespace {

using namespace clientbench;

constexpr int Friends = 60;
constexpr int WatchMs = 30000;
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

} // namespace

int main(int argc, char **argv)
{
    clientbench::ensureDisplay(argc, argv);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    QString bin = QCoreApplication::applicationDirPath();
    if (const int at = int(arguments.indexOf(QStringLiteral("--bin"))); at >= 0)
        bin = arguments.value(at + 1);
    QString shot;
    if (const int at = int(arguments.indexOf(QStringLiteral("--shot"))); at >= 0)
        shot = arguments.value(at + 1);
    if (!QFile::exists(bin + QStringLiteral("/lorvanet")) || !QFile::exists(bin + QStringLiteral("/lvloginrecord"))) {
        out << "build lorvanet and lvloginrecord first\n";
        return 1;
    }

    lvtest::HttpServer http;
    if (!http.start()) {
        out << "could not start the HTTP server\n";
        return 1;
    }
    ProsodyFixture server;
    server.addAccount(Account, Pass);
    server.setCard(Account, {{QStringLiteral("username"), Account}, {QStringLiteral("nick_name"), QStringLiteral("演示玩家")}});
    QList<ProsodyFixture::RosterEntry> roster;
    for (int i = 0; i < Friends; ++i) {
        const QString name = friendName(i);
        server.addAccount(name, Pass);
        http.putFile(QStringLiteral("avatar/%1_60.png").arg(name), lvtest::HttpServer::pngBytes(60, 60));
        http.putFile(QStringLiteral("avatar/%1_22.png").arg(name), lvtest::HttpServer::pngBytes(22, 22));
        server.setCard(name, {{QStringLiteral("username"), name},
                              {QStringLiteral("nick_name"), name},
                              {QStringLiteral("avatar"), http.url(QStringLiteral("/fault/huge/avatar/%1_60.png").arg(name))}});
        roster << ProsodyFixture::RosterEntry{name, QStringLiteral("both"), false, {QStringLiteral("我的好友")}, QString()};
        server.setRoster(name, {ProsodyFixture::RosterEntry{Account, QStringLiteral("both"), false,
                                                            {QStringLiteral("我的好友")}, QString()}});
    }
    server.setRoster(Account, roster);
    if (!server.start()) {
        out << "could not start the XMPP server: " << server.errorString() << "\n";
        return 1;
    }

    ClientRun client(server, bin);
    if (!client.error().isEmpty()) {
        out << client.error() << "\n";
        return 1;
    }
    const qint64 atLoginKb = lvtest::residentKb(client.pid());
    QElapsedTimer wait;
    wait.start();
    while (!client.findFriendsWindow() && wait.elapsed() < 20000)
        client.idle(20);
    if (!client.window()) {
        out << "no friends window on the display\n";
        return 1;
    }
    qint64 peakKb = atLoginKb;
    int peakThreads = 0;
    wait.restart();
    while (wait.elapsed() < WatchMs) {
        client.idle(SampleMs);
        peakKb = std::max(peakKb, lvtest::residentKb(client.pid()));
        peakThreads = std::max(peakThreads, threadsNamed(client.pid(), "QNetworkAccess"));
    }
    client.idle(SettleMs);
    const qint64 afterKb = lvtest::residentKb(client.pid());
    const QList<qint64> ended = http.hugeBodiesSent();
    qint64 sentBytes = 0;
    for (qint64 b : ended)
        sentBytes += b;
    out << Friends << " endless head photos at login:\n"
        << "  resident memory " << atLoginKb / 1024 << " -> highest " << peakKb / 1024 << " -> " << afterKb / 1024
        << " MB (growth at most " << (peakKb - atLoginKb) / 1024 << " MB, goal < 150; kept "
        << (afterKb - atLoginKb) / 1024 << " MB)\n"
        << "  network threads at most " << peakThreads << "\n"
        << "  endless bodies ended by the client " << ended.size() << ", " << sentBytes / (1024 * 1024)
        << " MB sent in all\n";
    out.flush();
    if (!shot.isEmpty()) {
        QProcess import;
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
        import.waitForFinished(20000);
        out << "screen written to " << shot << "\n";
    }
    return 0;
}
