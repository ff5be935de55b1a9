/*
 * Keeps one photo text per account in an ini file, matching account names without regard to letter
 * case; reading and writing each open the file anew.
 */
#include "zklastphotofile.h"

#include "lvsettingsfile.h"
#include "zkmessagemanager.h"

QString ZKLastPhotoFile::filePath()
{
    return ZKMessageManager::mmInstance()->loginInfoDir() + QStringLiteral("lastphoto.ini");
}

QString ZKLastPhotoFile::photoOf(const QString &account)
{
    if (account.isEmpty())
        return QString();
    lv::SettingsFile iniFile(filePath());
    QSettings &ini = iniFile.ini();
    if (ini.contains(account))
        return ini.value(account).toString();
    const QStringList keys = ini.childKeys();
    for (const QString &key : keys) {
        if (key.compare(account, Qt::CaseInsensitive) == 0)
            return ini.value(key).toString();
    }
    return QString();
}

void ZKLastPhotoFile::setPhoto(const QString &account, const QString &photo)
{
    if (account.isEmpty())
        return;
    lv::SettingsFile iniFile(filePath());
    QSettings &ini = iniFile.ini();
    // The key list is a copy, so entries can be removed while walking it. With "Bob" stored,
    // saving for "BOB" removes "Bob" first, leaving one entry.
    const QStringList keys = ini.childKeys();
    for (const QString &key : keys) {
        if (key != account && key.compare(account, Qt::CaseInsensitive) == 0)
            ini.remove(key);
    }
    ini.setValue(account, photo);
    ini.sync();
}
