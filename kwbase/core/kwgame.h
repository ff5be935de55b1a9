#pragma once

#include <QMetaType>
#include <QString>

namespace kw {

// One open game window as kept in the shared open-game file.
class Game
{
public:
    Game();
    Game(const Game &other);
    Game &operator=(const Game &other);
    ~Game();

    int pid;
    QString id;
    QString uid;
    QString subuid;
    QString gid;
    QString sid;
};

} // namespace kw

Q_DECLARE_METATYPE(kw::Game)
