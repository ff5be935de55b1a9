// lvgamestub serve [RECORD_FILE]  - listen as a game window; each line received
//                                   is appended to RECORD_FILE; "quit:" ends it.
// lvgamestub write FIRST_PID COUNT - write COUNT open-game entries, after
//                                   printing "ready" and reading a line
//                                   (so that several writers start at once).
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include "kwgameregistry.h"
#include "lvpaths.h"

int main(int argc, char **argv)
{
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
