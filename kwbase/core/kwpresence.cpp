/*
 * Holds the one table of choosable presences and the test that splits status texts into offline
 * and online. The table is built on the first call and handed out by reference, so it lives until
 * the program ends.
 */
#include "kwpresence.h"

namespace kw {

const QList<PresenceState> &presenceStates()
{
    static const QList<PresenceState> states = {
        {QStringLiteral("我在线上"), QStringLiteral("online")},
        {QStringLiteral("游戏中"), QStringLiteral("game")},
        {QStringLiteral("离开"), QStringLiteral("leave")},
        {QStringLiteral("忙碌"), QStringLiteral("busy")},
        {QStringLiteral("隐身"), QStringLiteral("stealth")},
    };
    return states;
}

bool isOfflineStatus(const QString &status)
{
    return status == QLatin1String("Unavailable") || status == QStringLiteral("隐身");
}

bool isOfflineStatus(const std::string &status)
{
    return status == "Unavailable" || status == "隐身";
}

} // namespace kw
