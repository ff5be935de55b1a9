/*
 * Looks up deployment settings: setting() asks the values of the INI file first and the built-in
 * table second, and settingInt, staticBase and serverBase shape its result. platformValues finds
 * the file, takes its stat data and parses again only when these differ from the cached version.
 * Parsing runs through readFile and then iniValues, which hands the bytes to QSettings. The cached
 * values, their version and the loaded flag are shared by all threads and used only under one
 * mutex.
 */
#include "lvconfig.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QTemporaryFile>

#include "lvatomicfile.h"
#include "lvfilelimits.h"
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
    // The variable wins without a check that its file exists, so naming a missing file shuts out
    // both other places and leaves the built-in values. Set but empty, it counts as unset.
    const QString env = qEnvironmentVariable("LORVANET_PLATFORM_INI");
    if (!env.isEmpty())
        return env;
    const QString user = configHome() + QStringLiteral("/lorvanet/platform.ini");
    if (QFileInfo::exists(user))
        return user;
    return appDir() + QStringLiteral("/platform.ini");
}

namespace {

// What identifies one version of the file without opening it: a changed file
// is read again, an unchanged one costs a stat.
struct IniVersion
{
    QString path;
    bool exists = false;
    dev_t device = 0;
    // Device and inode reveal a file renamed over the old one, even with equal size and
    // modification time. The change time reveals a rewrite whose modification time was set back.
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0;
    qint64 changed = 0;

    bool operator==(const IniVersion &o) const
    {
        return path == o.path && exists == o.exists && device == o.device && inode == o.inode && size == o.size
            && modified == o.modified && changed == o.changed;
    }
};

IniVersion versionOf(const QString &path)
{
    IniVersion v;
    v.path = path;
    struct stat st;
    // A missing file is a version too, with exists false and zeros, so its empty result is cached
    // until a file appears.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return v;
    v.exists = true;
    v.device = st.st_dev;
    v.inode = st.st_ino;
    v.size = st.st_size;
    v.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    v.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return v;
}

// The file is read through the one reading point (a FIFO, a device behind a
// link or a huge file costs an open and an fstat) and only again when it
// changed; a file that cannot be used is said once per version.
QHash<QString, QString> platformValues()
{
    static QMutex lock;
    static IniVersion cachedVersion;
    static QHash<QString, QString> cached;
    static bool loaded = false;
    const QString path = platformIniPath();
    // The version is taken before the read. If the file changes in between, the newer contents are
    // stored under the older version and the next call reads again; the other order could keep old
    // contents under the new version.
    const IniVersion version = versionOf(path);
    // Held during the read as well, so threads that meet a changed file wait for one parse instead
    // of each making their own.
    QMutexLocker locker(&lock);
    if (loaded && version == cachedVersion)
        return cached;
    QByteArray bytes;
    FileFacts facts;
    const ReadResult read = readFile(path, MaxPlatformIniBytes, &bytes, Links::Follow, &facts);
    QString why = QString::fromStdString(whyNotRead(read, facts, MaxPlatformIniBytes));
    // Binary bytes are no settings text; other text is taken as QSettings
    // always took it.
    if (read == ReadResult::Read && bytes.contains('\0'))
        why = QStringLiteral("it is no text");
    cached = why.isEmpty() && read == ReadResult::Read ? iniValues(bytes) : QHash<QString, QString>();
    if (!why.isEmpty())
        qWarning("%s", qUtf8Printable(QStringLiteral("The deployment settings %1 are not used: %2. The built-in "
                                                     "settings apply.").arg(path, why)));
    cachedVersion = version;
    loaded = true;
    return cached;
}

} // namespace

QHash<QString, QString> iniValues(const QByteArray &bytes)
{
    // QSettings reads only files, so the bounded bytes go through a private copy.
    QHash<QString, QString> values;
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/lorvanet-ini-XXXXXX.ini"));
    // Without the flush the bytes could still sit in this object's buffer, while QSettings opens
    // the file by name and would see less. Any failure here gives an empty table.
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return values;
    const QSettings ini(copy.fileName(), QSettings::IniFormat);
    for (const QString &key : ini.allKeys())
        values.insert(key, ini.value(key).toString());
    return values;
}

QString setting(const QString &key)
{
    // A copy of the table, since another thread may replace the cached one while the iterator
    // below is in use.
    const QHash<QString, QString> values = platformValues();
    const auto found = values.constFind(key);
    // A key that is present but empty in the file still wins over the default: "port=" under
    // [xmpp] gives "", which settingInt turns into 0.
    if (found != values.constEnd())
        return *found;
    return defaults().value(key);
}

int settingInt(const QString &key)
{
    // Text that is no whole number, or is out of range for int, gives 0.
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
    // An empty value stays empty, so callers can tell it is not set; the steps below would turn it
    // into "http:".
    if (base.isEmpty())
        return base;
    if (!base.contains(QLatin1String("://")))
        base.prepend(QLatin1String("http://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace lv
