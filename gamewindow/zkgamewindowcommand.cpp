/*
 * Turns one socket message into a set of flags and optional values, and those back into a line for
 * the log. parse strips each prefix it finds and reads the rest as that word's value; summary
 * names what was set.
 */
#include "zkgamewindowcommand.h"

#include <QStringList>

ZKGameWindowCommand ZKGameWindowCommand::parse(const QString &message, qint64 ownPid)
{
    ZKGameWindowCommand command;
    QString text = message;
    const QString pidWord = QStringLiteral("pid:");
    if (text.contains(pidWord)) {
        // With ownPid 42, "pid:42" leaves "42" and matches; "pid:42show:normal" leaves no number
        // and counts as another window's. A matching message therefore carries no further command.
        text.remove(pidWord);
        // A text that is no number reads as 0, which is no window's id.
        if (text.toLongLong(nullptr, 10) != ownPid) {
            command.forAnotherWindow = true;
            return command;
        }
        command.bringForward = true;
    }
    const QString tokenWord = QStringLiteral("token:");
    if (text.contains(tokenWord)) {
        text.remove(tokenWord);
        command.token = text;
    }
    command.unregisterF11 = text.contains(QLatin1String("unregister:f11"));
    command.showNormal = text.contains(QLatin1String("show:normal"));
    const QString hideAllWord = QStringLiteral("hideall:");
    if (text.contains(hideAllWord)) {
        text.remove(hideAllWord);
        // The whole remaining text is compared: "hideall:0" and a bare "hideall:" give false,
        // "hideall:1" gives true.
        command.hideAll = !(text.isEmpty() || text == QLatin1String("0")
                            || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }
    return command;
}

QString ZKGameWindowCommand::summary() const
{
    if (forAnotherWindow)
        return QStringLiteral("pid of another window");
    QStringList parts;
    if (bringForward)
        parts << QStringLiteral("pid");
    if (token)
        parts << QStringLiteral("token");
    if (unregisterF11)
        parts << QStringLiteral("unregister:f11");
    if (showNormal)
        parts << QStringLiteral("show:normal");
    if (hideAll)
        parts << (*hideAll ? QStringLiteral("hideall true") : QStringLiteral("hideall false"));
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}
