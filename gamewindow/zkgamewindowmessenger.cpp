/*
 * Hands one message to the local server of each listed game process except the caller's own. The
 * result counts attempts, not deliveries, as send reports nothing back.
 */
#include "zkgamewindowmessenger.h"

#include "kwgameregistry.h"
#include "lvpaths.h"
#include "zkgamewindowmessages.h"

int ZKGameWindowMessenger::sendToOthers(qint64 ownPid, const QByteArray &message)
{
    int tried = 0;
    for (qint64 pid : kw::openGamePids()) {
        if (pid == ownPid)
            continue;
        send(lv::localServerPath(QString::number(pid)), message);
        ++tried;
    }
    return tried;
}

void ZKGameWindowMessenger::send(const QString &serverPath, const QByteArray &message)
{
    ZKGameWindowMessages::send(serverPath, message);
}
