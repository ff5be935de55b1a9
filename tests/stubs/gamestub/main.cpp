// lvgamestub serve [RECORD_FILE]  - listen as a game window; each line received
//                                   is appended to RECORD_FILE; "quit:" ends it.
// lvgamestub write FIRST_PID COUNT - write COUNT open-game entries, after
//                                   printing "ready" and reading a line
//                                   (so that several writers start at once).
// lvgamestub A1 ... A8             - a game window as the client starts it:
//   writes $LVGAMESTUB_DIR/<pid>.start (its arguments, $LORVANET_TOKEN and
//   its open descriptors at start, one per line), listens on the local server
//   named by its process id once $LVGAMESTUB_LISTEN_AFTER (when set) exists,
//   appends every message (one per connection) to <pid>.messages; a message
//   "launch:BYTES" sends BYTES to the local server named by A7, "quit:" ends it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QLocalServer>
#include <QLocalSocket>

#include "kwgameregistry.h"
#include "lvpaths.h"
#include "zkgamewindowmessages.h"

namespace {

// Descriptors open now, the listing's own excepted.
QByteArray openDescriptors()
{
    QByteArray list;
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return "?";
    const int own = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        list += QByteArray(entry->d_name) + ' ';
    }
    ::closedir(dir);
    return list.trimmed();
}

void appendLine(const QString &path, const QByteArray &line)
{
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(line + '\n');
}

int actAsGameWindow(int argc, char **argv, const QByteArray &descriptors)
{
    QCoreApplication app(argc, argv);
    const QString dir = qEnvironmentVariable("LVGAMESTUB_DIR");
    if (dir.isEmpty())
        return 5;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    {
        QSaveFile start(dir + QLatin1Char('/') + pid + QStringLiteral(".start"));
        if (!start.open(QIODevice::WriteOnly))
            return 6;
        for (int i = 1; i < argc; ++i)
            start.write(QByteArray("arg") + QByteArray::number(i) + '=' + argv[i] + '\n');
        start.write("token=" + qgetenv("LORVANET_TOKEN") + '\n');
        start.write("fds=" + descriptors + '\n');
        if (!start.commit())
            return 6;
    }
    // A window still starting: no socket until the test says so.
    const QString after = qEnvironmentVariable("LVGAMESTUB_LISTEN_AFTER");
    while (!after.isEmpty() && !QFileInfo::exists(after))
        QThread::msleep(10);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = lv::localServerPath(pid);
    QLocalServer::removeServer(name);
    if (!server.listen(name))
        return 3;
    const QString messages = dir + QLatin1Char('/') + pid + QStringLiteral(".messages");
    const QString clientServer = QString::fromUtf8(argv[7]);
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *s = server.nextPendingConnection()) {
            auto *data = new QByteArray();
            QObject::connect(s, &QLocalSocket::readyRead, s, [s, data] { *data += s->readAll(); });
            QObject::connect(s, &QLocalSocket::destroyed, [data] { delete data; });
            QObject::connect(s, &QLocalSocket::disconnected, s, [s, messages, clientServer, data] {
                *data += s->readAll();
                s->deleteLater();
                // A connection that says nothing only checked that the window lives.
                if (data->isEmpty())
                    return;
                appendLine(messages, *data);
                if (data->startsWith("launch:"))
                    ZKGameWindowMessages::send(lv::localServerPath(clientServer), data->mid(7));
                else if (data->startsWith("quit:"))
                    QCoreApplication::quit();
            });
        }
    });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 9)
        return actAsGameWindow(argc, argv, openDescriptors());
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("write")) {
        const int first = args.at(2).toInt();
        const int count = args.at(3).toInt();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        char go[16];
        if (!std::fgets(go, sizeof go, stdin))
            return 4;
        for (int i = 0; i < count; ++i) {
            kw::Game g;
            g.pid = first + i;
            g.id = QStringLiteral("game");
            g.uid = QStringLiteral("1");
            kw::writeAlmanac(g);
        }
        return 0;
    }
    if (args.size() < 2 || args.at(1) != QLatin1String("serve"))
        return 2;
    const QString record = args.value(2);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = lv::localServerPath(QString::number(QCoreApplication::applicationPid()));
    QLocalServer::removeServer(name);
    if (!server.listen(name))
        return 3;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *s = server.nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, s, [s, record] {
                const QByteArray data = s->readAll();
                if (!record.isEmpty()) {
                    QFile f(record);
                    if (f.open(QIODevice::Append)) {
                        f.write(data);
                        f.write("\n");
                    }
                }
                if (data.startsWith("quit:"))
                    QCoreApplication::quit();
            });
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
