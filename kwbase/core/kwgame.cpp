#include "kwgame.h"

namespace kw {

// The texts start empty rather than null: readers test them with isEmpty().
Game::Game()
    : pid(0)
    , id(QStringLiteral(""))
    , uid(QStringLiteral(""))
    , subuid(QStringLiteral(""))
    , gid(QStringLiteral(""))
    , sid(QStringLiteral(""))
{
}

Game::Game(const Game &other) = default;
Game &Game::operator=(const Game &other) = default;
Game::~Game() = default;

} // namespace kw
