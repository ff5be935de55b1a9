#include "lvconfig.h"

#include <QFileInfo>
#include <QHash>
#include <QSettings>

#include "lvpaths.h"

namespace lv {

static const QHash<QString, QString> &defaults()
{
    static const QHash<QString, QString> table = {
        {keys::XmppDomain, QStringLiteral("localhost")},
        {keys::XmppHost, QStringLiteral("127.0.0.1")},
        {keys::XmppPort, QStringLiteral("5222")},
        {keys::XmppCaFile, QString()},
        {keys::WebBase, QStringLiteral("http://127.0.0.1:8080")},
        {keys::WelcomeBase, QStringLiteral("http://127.0.0.1:8080")},
        {keys::StaticBase, QStringLiteral("http://127.0.0.1:8080")},
        {keys::RegisterHost, QStringLiteral("http://127.0.0.1:8080")},
        {keys::AccountHost, QStringLiteral("http://127.0.0.1:8080")},
        {keys::ApiHost, QStringLiteral("http://127.0.0.1:8080")},
        {keys::RpcHost, QStringLiteral("http://127.0.0.1:8081")},
        {keys::UpdateHost, QStringLiteral("http://127.0.0.1:8080")},
        {keys::StatsHost, QStringLiteral("http://127.0.0.1:8080")},
        {keys::WelcomeSalt, QString()},
        {keys::SetupPublicKey, QString()},
        {keys::AboutMakerAddress, QStringLiteral("http://127.0.0.1:8080/about/maker")},
        {keys::AboutBrandAddress, QStringLiteral("http://127.0.0.1:8080/about/brand")},

        {keys::ServicePhone, QStringLiteral("400-000-0000")},
        {keys::ServiceMail, QStringLiteral("service@lorvanet.local")},
    };
    return table;
}

QString platformIniPath()
{
    const QString env = qEnvironmentVariable("LORVANET_PLATFORM_INI");
    if (!env.isEmpty())
        return env;
    const QString user = configHome() + QStringLiteral("/lorvanet/platform.ini");
    if (QFileInfo::exists(user))
        return user;
    return appDir() + QStringLiteral("/platform.ini");
}

QString setting(const QString &key)
{
    QSettings ini(platformIniPath(), QSettings::IniFormat);
    const QVariant v = ini.value(key);
    if (v.isValid())
        return v.toString();
    return defaults().value(key);
}

int settingInt(const QString &key)
{
    return setting(key).toInt();
}

QString staticBase()
{
    QString base = setting(QLatin1String(keys::StaticBase));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/');
}

QString serverBase(const QString &key)
{
    QString base = setting(key).trimmed();
    if (base.isEmpty())
        return base;
    if (!base.contains(QLatin1String("://")))
        base.prepend(QLatin1String("http://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace lv
