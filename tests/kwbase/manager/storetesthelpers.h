#pragma once

// Small helpers of the message-store tests: the sqlite3 program reads and
// writes the files, so the tests see the store as any other reader would.

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include "kwglobal.h"
#include "zkmessage.h"
#include "zkmessagemanager.h"

namespace storetest {

// Runs the sqlite3 program on `file` with `sql`; the output, trimmed.
inline QString sqlite(const QString &file, const QString &sql, bool *ok = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    const bool done = p.waitForFinished(30000);
    if (ok)
        *ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline QString storeFile(const QString &user)
{
    return ZKMessageManager::mmInstance()->msgInfoDir(user) + kw::MsgDbInfo;
}

inline QString markFile(const QString &user)
{
    return ZKMessageManager::mmInstance()->msgInfoDir(user) + QStringLiteral("revertsqlite.ini");
}

inline ZKMessage received(const QString &from, const QString &to, const QString &body,
                          const QString &time = QStringLiteral("2026/01/02 03:04:05"))
{
    ZKMessage m;
    m.type = ZKMessage::Received;
    m.msgfrom = from.toStdString();
    m.msgto = to.toStdString();
    m.msgbody = body.toStdString();
    m.msgtime = time.toStdString();
    return m;
}

inline ZKMessage sent(qint64 id, const QString &from, const QString &to, const QString &body)
{
    ZKMessage m;
    m.id = id;
    m.type = ZKMessage::Sent;
    m.msgfrom = from.toStdString();
    m.msgto = to.toStdString();
    m.msgbody = body.toStdString();
    m.msgtime = "2026/01/02 03:04:05";
    return m;
}

// Leaves the manager as a fresh login finds it.
inline void resetManager()
{
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    mm->setCanceled();
    mm->clear(true);
    mm->removeAllChatFrame();
}

} // namespace storetest
