/*
 * Collects a game window's start values from the command line, with the token taken from the
 * environment when its argument is empty.
 */
#include "zkgamelaunch.h"

#include <cstdlib>
#include <cstring>

#include "kwglobal.h"

QByteArray ZKGameLaunch::takeTokenFromEnvironment()
{
    char *value = std::getenv(TokenVariable);
    if (!value)
        return QByteArray();
    // Copied before the wipe, since `value` points into the environment text itself.
    const QByteArray token(value);
    // The text lies in the process's initial environment block, which
    // /proc/<pid>/environ shows even after unsetenv.
    std::memset(value, 0, std::strlen(value));
    ::unsetenv(TokenVariable);
    return token;
}

bool ZKGameLaunch::read(int argc, char **argv, const QByteArray &environmentToken)
{
    // Checked before argv is indexed up to 8; on false the fields keep their former values.
    if (argc != ArgumentCount)
        return false;
    gameName = kw::codec(argv[1]);
    iconPath = QString::fromUtf8(argv[2]);
    gameUrl = QString::fromUtf8(argv[3]);
    uid = QString::fromUtf8(argv[4]);
    token = QString::fromUtf8(argv[5]);
    if (token.isEmpty())
        token = QString::fromUtf8(environmentToken);
    accountKind = QString::fromUtf8(argv[6]).toInt(nullptr, 10);
    serverName = QString::fromUtf8(argv[7]);
    subDisplayName = kw::codec(argv[8]);
    return true;
}
