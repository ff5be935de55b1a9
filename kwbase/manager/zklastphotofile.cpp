#include "zklastphotofile.h"

#include <QSettings>

#include "zkmessagemanager.h"

QString ZKLastPhotoFile::filePath()
{
    return ZKMessageManager::mmInstance()->loginInfoDir() + QStringLiteral("lastphoto.ini");
}

QString ZKLastPhotoFile::photoOf(const QString &account)
{
    if (account.isEmpty())
        return QString();
    QSettings ini(filePath(), QSettings::IniFormat);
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
    QSettings ini(filePath(), QSettings::IniFormat);
    const QStringList keys = ini.childKeys();
    for (const QString &key : keys) {
        if (key != account && key.compare(account, Qt::CaseInsensitive) == 0)
            ini.remove(key);
    }
    ini.setValue(account, photo);
    ini.sync();
}
