// lvgamewindowpeer X Y TITLE - a second game window for the full-screen test:
// a ZKGameWebWidget at X,Y whose player already entered a game, listed in the
// shared open-game file. Built into a folder of its own (its browser cache).
#include <QApplication>

#include "kwgame.h"
#include "kwgameregistry.h"
#include "zkgamewebwidget.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 4)
        return 2;
    auto *window = new ZKGameWebWidget();
    window->setGameTitle(QString::fromUtf8(argv[3]), QString());
    window->setGameEnteredForTesting(true);
    window->move(QString::fromUtf8(argv[1]).toInt(), QString::fromUtf8(argv[2]).toInt());
    kw::Game entry;
    entry.pid = int(QCoreApplication::applicationPid());
    entry.id = QStringLiteral("peer");
    kw::writeAlmanac(entry);
    window->show();
    const int code = app.exec();
    delete window;
    return code;
}
