/*
 * Turns the alternate-account operations into calls of named exports of the Almanac library and
 * reads their JSON answers into plain structs. A call passes from a free function or a
 * ZKAccountCalls method through change() or fetch() to callExport(), and the answer text comes
 * back through readObject(), which both readers share. A failure on the way ends in a
 * default-constructed answer, so callers need no separate error path. The library folder is the
 * state the calls share, and a mutex guards it.
 */
#include "zkaccountcalls.h"

#include <QMutex>
#include <QMutexLocker>
#include <QVariant>

#include <optional>

#include "lvalmanaclibrary.h"
#include "qjson.h"

namespace {

QMutex g_folderLock;
QString g_libraryFolder;

std::optional<QString> callExport(const char *name, const QStringList &args)
{
    // The folder is copied under the lock and the lock released before the export runs: the call
    // blocks until the remote side has answered, and holding the mutex that long would queue up
    // the other calls.
    QString folder;
    {
        QMutexLocker locker(&g_folderLock);
        folder = g_libraryFolder;
    }
    return LvAlmanacLibrary::callShared(folder, name, args);
}

// The answer as an object of exactly two members ("status" and "list" or
// "message"; a missing one reads as empty).
std::optional<QVariantMap> readObject(const QString &answer)
{
    // The service may send Chinese as raw UTF-8 as well as escaped: the text
    // is read whole, never narrowed to Latin-1.
    bool ok = false;
    QJson json;
    const QVariant value = json.parse(answer.toUtf8(), &ok);
    if (!ok || value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    // The count is checked, not the names: {"status":1} alone is refused, while
    // {"status":1,"other":2} passes and its message then reads as empty.
    if (map.size() != 2)
        return std::nullopt;
    return map;
}

AccountChangeAnswer change(const char *name, const QStringList &args)
{
    // No answer and a malformed one end the same way: answered false, status false and an empty
    // message.
    const std::optional<QString> answer = callExport(name, args);
    return answer ? ZKAccountCalls::readChange(*answer) : AccountChangeAnswer();
}

void copyChange(const AccountChangeAnswer &answer, QString &message, bool &status)
{
    // Written even after a failure, so a true left from an earlier call can't pass for success.
    status = answer.status;
    // A failed call leaves the caller's message as it was.
    if (answer.answered)
        message = answer.message;
}

} // namespace

AccountListAnswer ZKAccountCalls::readList(const QString &answer)
{
    AccountListAnswer out;
    const std::optional<QVariantMap> map = readObject(answer);
    if (!map)
        return out;
    out.status = jsonTruth(map->value(QStringLiteral("status")));
    // An element that is no object still adds an entry, built from missing values, so the list
    // keeps the length and order of the answer's array.
    for (const QVariant &element : map->value(QStringLiteral("list")).toList()) {
        const QVariantMap item = element.toMap();
        AccountEntry entry;
        entry.level = jsonText(item.value(QStringLiteral("level")));
        entry.username = jsonText(item.value(QStringLiteral("username")));
        entry.note = jsonText(item.value(QStringLiteral("note")));
        entry.url = jsonText(item.value(QStringLiteral("url")));
        entry.uid = jsonText(item.value(QStringLiteral("uid")));
        entry.bind_status = jsonTruth(item.value(QStringLiteral("bind_status")));
        out.list.append(entry);
    }
    return out;
}

AccountChangeAnswer ZKAccountCalls::readChange(const QString &answer)
{
    AccountChangeAnswer out;
    const std::optional<QVariantMap> map = readObject(answer);
    if (!map)
        return out;
    out.answered = true;
    out.status = jsonTruth(map->value(QStringLiteral("status")));
    out.message = jsonText(map->value(QStringLiteral("message")));
    return out;
}

void ZKAccountCalls::setLibraryFolderForTesting(const QString &folder)
{
    // A call that has already copied the folder keeps the old one; the new one counts from the
    // next copy on.
    QMutexLocker locker(&g_folderLock);
    g_libraryFolder = folder;
}

AccountListAnswer ZKAccountCalls::fetch(const QString &uid, const QString &token)
{
    const std::optional<QString> answer = callExport("GetAccountInfo", { uid, token });
    return answer ? readList(*answer) : AccountListAnswer();
}

AccountChangeAnswer ZKAccountCalls::bind(const QString &uid, const QString &token, const QString &user,
                                         const QString &password)
{
    // The export takes the token last, unlike this method's parameters. All four are strings, so a
    // swapped order would still compile.
    return change("BindAccount", { uid, user, password, token });
}

AccountChangeAnswer ZKAccountCalls::edit(const QString &uid, const QString &token, const QString &user,
                                         const QString &note)
{
    return change("EditAccount", { uid, user, note, token });
}

AccountChangeAnswer ZKAccountCalls::remove(const QString &uid, const QString &token, const AccountEntry &entry)
{
    // The entry's kind picks the export: a child is named by its username, a parent goes by the
    // uid alone. An entry that is neither makes no call and comes back as unanswered.
    if (entry.isChild())
        return change("DeleteAccount", { uid, entry.username, token });
    if (entry.isParent())
        return change("SubDeleteAccount", { uid, token });
    return AccountChangeAnswer();
}

AccountChangeAnswer ZKAccountCalls::rebind(const QString &uid, const QString &user, const QString &password,
                                           const QString &token)
{
    return change("ReBindAccount", { uid, user, password, token });
}

void getAccountInfo(const QString &uid, const QString &token, bool &status, QList<AccountEntry> &list)
{
    const AccountListAnswer answer = ZKAccountCalls::fetch(uid, token);
    status = answer.status;
    list = answer.list;
}

void bindAccount(const QString &uid, const QString &token, const QString &user, const QString &password,
                 QString &message, bool &status)
{
    copyChange(ZKAccountCalls::bind(uid, token, user, password), message, status);
}

void editAccount(const QString &uid, const QString &token, const QString &user, const QString &note,
                 QString &message, bool &status)
{
    copyChange(ZKAccountCalls::edit(uid, token, user, note), message, status);
}

void deleteAccount(const QString &uid, const QString &token, const QString &user, QString &message, bool &status)
{
    copyChange(change("DeleteAccount", { uid, user, token }), message, status);
}

void subDeleteAccount(const QString &uid, const QString &token, QString &message, bool &status)
{
    copyChange(change("SubDeleteAccount", { uid, token }), message, status);
}

void reBindAccount(const QString &uid, const QString &user, const QString &password, const QString &token,
                   QString &message, bool &status)
{
    copyChange(ZKAccountCalls::rebind(uid, user, password, token), message, status);
}
