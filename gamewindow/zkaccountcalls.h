#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

#include "accountentry.h"

// The six alternate-account calls over the Almanac library's exports. Each
// blocks until the remote call has returned: run them off the GUI thread
// (ZKAccountCalls::run). A failed call leaves status false, the message as the
// caller set it and the list empty. The password goes to the export only.
void getAccountInfo(const QString &uid, const QString &token, bool &status, QList<AccountEntry> &list);
void bindAccount(const QString &uid, const QString &token, const QString &user, const QString &password,
                 QString &message, bool &status);
void editAccount(const QString &uid, const QString &token, const QString &user, const QString &note,
                 QString &message, bool &status);
void deleteAccount(const QString &uid, const QString &token, const QString &user, QString &message, bool &status);
void subDeleteAccount(const QString &uid, const QString &token, QString &message, bool &status);
void reBindAccount(const QString &uid, const QString &user, const QString &password, const QString &token,
                   QString &message, bool &status);

// Answers of the calls, as they cross from the worker to the GUI thread.
struct AccountListAnswer
{
    bool status = false;
    QList<AccountEntry> list;
};

struct AccountChangeAnswer
{
    // The service gave a well-formed answer (else the call failed before one).
    bool answered = false;
    bool status = false;
    QString message;
};

class ZKAccountCalls
{
public:
    // Reading of the export's answer text (exactly two members, or failure).
    static AccountListAnswer readList(const QString &answer);
    static AccountChangeAnswer readChange(const QString &answer);

    // The folder libAlmanac.so is loaded from (the program's folder when empty).
    static void setLibraryFolderForTesting(const QString &folder);

    // Runs `work` on the thread pool and hands its result to `apply` on
    // `context`'s thread; nothing is applied once `context` is gone.
    template <typename Work, typename Apply>
    static void run(QObject *context, Work work, Apply apply)
    {
        using Result = std::invoke_result_t<Work>;
        auto *watcher = new QFutureWatcher<Result>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, apply = std::move(apply)] {
            apply(watcher->result());
            watcher->deleteLater();
        });
        watcher->setFuture(QtConcurrent::run(std::move(work)));
    }

    static AccountListAnswer fetch(const QString &uid, const QString &token);
    static AccountChangeAnswer bind(const QString &uid, const QString &token, const QString &user,
                                    const QString &password);
    static AccountChangeAnswer edit(const QString &uid, const QString &token, const QString &user,
                                    const QString &note);
    static AccountChangeAnswer remove(const QString &uid, const QString &token, const AccountEntry &entry);
    static AccountChangeAnswer rebind(const QString &uid, const QString &user, const QString &password,
                                      const QString &token);
};
