#include "zkmessagemanager.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringDecoder>

#include "kwglobal.h"
#include "lvsecret.h"

namespace {

// Marks a password in protected form; never a hexadecimal digit, so older
// records (hex of Base64) are told apart.
constexpr char ProtectedMarker = '!';

QByteArray encodeOldForm(const QByteArray &bytes)
{
    return bytes.toBase64().toHex();
}

QByteArray decodeOldForm(const QByteArray &field)
{
    return QByteArray::fromBase64(QByteArray::fromHex(field));
}

bool isHexOnly(const QByteArray &field)
{
    for (char c : field) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// Names are written as UTF-8; records of the older form hold Latin-1 bytes,
// which are rarely valid UTF-8.
QString textFromBytes(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace

namespace kw {
QString getNameByUrl(QString address)
{
    return ZKMessageManager::mmInstance()->tempDir() + address.section(QLatin1Char('/'), -1);
}
} // namespace kw

ZKMessageManager *ZKMessageManager::mmInstance()
{
    static ZKMessageManager *instance = new ZKMessageManager(nullptr);
    return instance;
}

ZKMessageManager::ZKMessageManager(QObject *parent)
    : QObject(parent)
    , m_workDir(kw::workDir())
{
}

ZKMessageManager::~ZKMessageManager() = default;

QString ZKMessageManager::folder(const QString &relative)
{
    const QString path = m_workDir + relative;
    QDir dir(path);
    if (!dir.exists())
        QDir().mkpath(path);
    QString clean = QDir::fromNativeSeparators(path);
    while (clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean + QLatin1Char('/');
}

QString ZKMessageManager::customHeadDir() { return folder(QStringLiteral("/avatar")); }
QString ZKMessageManager::updateDir() { return folder(QStringLiteral("/update")); }
QString ZKMessageManager::tempDir() { return folder(QStringLiteral("/tmp")); }
QString ZKMessageManager::loginInfoDir() { return folder(QStringLiteral("/login")); }

QString ZKMessageManager::settingsDir(QString user)
{
    return folder(QStringLiteral("/settings/") + kw::accountFolderName(user));
}

QString ZKMessageManager::msgInfoDir(QString user)
{
    return folder(QStringLiteral("/message/") + kw::accountFolderName(user));
}

void ZKMessageManager::setOpenNearGame(QString user, bool on)
{
    QSettings ini(settingsDir(user) + QStringLiteral("openneargame.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("OpenNearGame"), on);
}

bool ZKMessageManager::isOpenNearGame(QString user)
{
    QSettings ini(settingsDir(user) + QStringLiteral("openneargame.ini"), QSettings::IniFormat);
    if (!ini.contains(QStringLiteral("OpenNearGame")))
        return true;
    const QString v = ini.value(QStringLiteral("OpenNearGame")).toString();
    return !(v.isEmpty() || v == QLatin1String("0") || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

void ZKMessageManager::saveLoginInfo(QString user, QString password, int remember, int autoLogin)
{
    QFile file(loginInfoDir() + QStringLiteral("lastlogininfo.info"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_4_0);
    out << encodeOldForm(user.toUtf8());
    // The password is never written in a form that can be read back without
    // this user's key; when sealing fails it is left out.
    QByteArray sealed = lv::protectSecret(password.toUtf8());
    QByteArray field;
    if (!sealed.isEmpty()) {
        field.append(ProtectedMarker);
        field.append(sealed);
    }
    out << field;
    out << qint32(remember) << qint32(autoLogin);
}

bool ZKMessageManager::loadLoginInfo(QString &user, QString &password, int &remember, int &autoLogin)
{
    QFile file(loginInfoDir() + QStringLiteral("lastlogininfo.info"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_4_0);
    QByteArray account, secret;
    qint32 rem = 0, autoL = 0;
    in >> account;
    in >> secret;
    in >> rem >> autoL;
    user = textFromBytes(decodeOldForm(account));
    if (secret.isEmpty() || isHexOnly(secret)) {
        password = textFromBytes(decodeOldForm(secret));
    } else if (secret.at(0) == ProtectedMarker) {
        bool ok = false;
        const QByteArray plain = lv::unprotectSecret(secret.mid(1), &ok);
        password = ok ? QString::fromUtf8(plain) : QString();
    } else {
        password.clear();
    }
    remember = rem;
    autoLogin = autoL;
    return true;
}
