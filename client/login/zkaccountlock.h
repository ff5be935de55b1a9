#pragma once

#include <memory>

#include <QObject>
#include <QString>

class QLockFile;

// Marks an account as being logged in by this user, in any process: a lock
// file per account in the work folder. It is held for as long as the object
// lives, so whoever owns the object (the login window during an attempt, then
// the friends window until logout) keeps the account for itself. A process that
// dies leaves a stale file that the next login takes over.
class ZKAccountLock : public QObject
{
    Q_OBJECT
public:
    ~ZKAccountLock() override;

    // The lock of `account`, or null when a login of the same account (letter
    // case aside) holds it already, in this process or another.
    static ZKAccountLock *tryTake(const QString &account, QObject *parent);

    // Where the lock of `account` lies.
    static QString lockPath(const QString &account);

    QString account() const { return m_account; }

private:
    ZKAccountLock(const QString &account, std::unique_ptr<QLockFile> file, QObject *parent);

    QString m_account;
    std::unique_ptr<QLockFile> m_file;
};
