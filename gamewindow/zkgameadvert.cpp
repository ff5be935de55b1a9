/*
 * Decides whether a page's advertisement opens by comparing its id and load time with those last
 * stored for the account in an ini file.
 */
#include "zkgameadvert.h"

#include <limits>

#include <QDir>

#include "kwglobal.h"
#include "lvsettingsfile.h"

namespace {

QString accountGroup(const QString &uid)
{
    return QStringLiteral("ad/") + uid;
}

} // namespace

QString ZKGameAdvert::filePath()
{
    const QString dir = kw::workDir() + QStringLiteral("/login");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/ad.ini");
}

bool ZKGameAdvert::shouldOpen(const QString &uid, const QString &aid, std::optional<quint64> timeout, quint64 now)
{
    lv::SettingsFile iniFile(filePath());
    QSettings &ini = iniFile.ini();
    QString storedId = QStringLiteral("-1");
    quint64 storedTime = 0;
    if (ini.childGroups().contains(QStringLiteral("ad"))) {
        ini.beginGroup(QStringLiteral("ad"));
        if (ini.childGroups().contains(uid)) {
            storedId = ini.value(uid + QStringLiteral("/ad_id")).toString();
            storedTime = ini.value(uid + QStringLiteral("/ad_lastTime")).toULongLong();
        }
        ini.endGroup();
    }
    // Returns before the writes, so the stored id and time outlive a page with id "0".
    if (aid == QLatin1String("0"))
        return false;
    // Unsigned on purpose: a stored time in the future counts as long ago.
    const quint64 limit = timeout.value_or(std::numeric_limits<quint64>::max());
    // The time is stored on refused loads too, so the wait counts from the last load. With timeout
    // 60 and one id, loads at 100, 150 and 200 open only the first.
    const bool open = aid != storedId || now - storedTime > limit;
    ini.beginGroup(accountGroup(uid));
    ini.setValue(QStringLiteral("ad_id"), aid);
    ini.setValue(QStringLiteral("ad_lastTime"), now);
    ini.endGroup();
    ini.sync();
    return open;
}
