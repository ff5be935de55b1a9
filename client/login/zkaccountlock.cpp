#include "zkaccountlock.h"

#include <QDir>
#include <QLockFile>

#include "kwglobal.h"
#include "lvpaths.h"

ZKAccountLock::ZKAccountLock(const QString &account, std::unique_ptr<QLockFile> file, QObject *parent)
    : QObject(parent), m_account(account), m_file(std::move(file))
{
}

ZKAccountLock::~ZKAccountLock()
{
    m_file->unlock();
}

QString ZKAccountLock::lockPath(const QString &account)
{
    // Same folding as the account's folders: the server does not tell letter
    // cases apart, so "Alice" and "alice" are one account.
    return lv::workFolder() + QStringLiteral("/locks/") + kw::accountFolderName(account)
           + QStringLiteral(".lock");
}

ZKAccountLock *ZKAccountLock::tryTake(const QString &account, QObject *parent)
{
    if (kw::accountFolderName(account).isEmpty())
        return nullptr;
    const QString path = lockPath(account);
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto file = std::make_unique<QLockFile>(path);
    // A login lasts as long as the user likes: only a dead owner makes the
    // lock stale, never its age.
    file->setStaleLockTime(0);
    if (!file->tryLock(0))
        return nullptr;
    return new ZKAccountLock(account, std::move(file), parent);
}
