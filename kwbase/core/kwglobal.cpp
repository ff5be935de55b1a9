#include "kwglobal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>

#include "lvconfig.h"
#include "lvpaths.h"
#include "lvweb.h"

namespace kw {

extern const char pinyinInitials[20903];

namespace {
const QString Escape = QStringLiteral("kwzaldia");
const QString RedirectPath = QStringLiteral("/client/redirect.html?type=");

QString webBase() { return lv::setting(QLatin1String(lv::keys::WebBase)); }
} // namespace

const QString server = lv::setting(QLatin1String(lv::keys::XmppDomain));
const QString TokenVersion = QStringLiteral("&ver=3");
const QString DefaultHeadPhotoPath60 = QStringLiteral(":/img/headphoto/1_60.png");
const QString LORVA_NORMAL_SERVICE = QStringLiteral("LORVA_NORMAL_SERVICE");
const QString BroadcastUser = QStringLiteral("BROADCAST");
const QString DefaulLoginBackground = QStringLiteral(":/img/login/background.png");
const QString MsgDbInfo = QStringLiteral("msginfo1_60.db");
const QString URL_SAFE_CENTER = webBase() + RedirectPath + QStringLiteral("safe");
const QString URL_CHANGE_PASSWORD = webBase() + RedirectPath + QStringLiteral("password");
const QString URL_ADDICTION = webBase() + RedirectPath + QStringLiteral("addiction");
const QString URL_SERVICE = webBase() + RedirectPath + QStringLiteral("service");
const QString URL_BBS = webBase() + RedirectPath + QStringLiteral("bbs");
const QString URL_COMPLAINT = webBase() + RedirectPath + QStringLiteral("complaint");
const QString URL_NEWS = webBase() + RedirectPath + QStringLiteral("news");
const QString URL_WALLET = webBase() + RedirectPath + QStringLiteral("wallet");
const QString URL_CustomAvatar = webBase() + RedirectPath + QStringLiteral("avatar");
const QString URL_OA = lv::setting(QLatin1String(lv::keys::WelcomeBase)) + QStringLiteral("/welcome/ravo?uid=");
const QString LV_SatisfactionSurvey = QStringLiteral("satisfaction survey from lorvanet game center");

QString codec(const char *text)
{
    return QString::fromLocal8Bit(text);
}

QString replaceStr(QString text, RevertUsername mode)
{
    switch (mode) {
    case ReplaceAt:
        // Scanning on after each insertion: the escape itself holds no "@".
        return text.replace(QLatin1Char('@'), Escape);
    case RevertAt:
        while (text.contains(Escape))
            text.replace(text.indexOf(Escape), Escape.size(), QLatin1String("@"));
        return text;
    }
    return text;
}

bool isChineseHz(ushort unit) { return unit >= 0x4E00 && unit <= 0x9FFF; }
bool isUnicodeHz(ushort unit) { return unit >= 0x4E00 && unit <= 0x9FA5; }

QString boundedPeerText(const QString &text)
{
    if (text.size() <= MaxPeerTextChars)
        return text;
    // Never half a surrogate pair.
    const int cut = text.at(MaxPeerTextChars - 1).isHighSurrogate() ? MaxPeerTextChars - 1 : MaxPeerTextChars;
    return text.left(cut);
}

std::string boundedPeerText(const std::string &utf8)
{
    // A UTF-8 text of no more bytes has no more characters.
    if (utf8.size() <= size_t(MaxPeerTextChars))
        return utf8;
    return boundedPeerText(QString::fromStdString(utf8)).toStdString();
}

QString getSomeChar(const QString &text, int width)
{
    QString out;
    int w = 0;
    bool cut = false;
    for (const QChar c : text) {
        if (w > width) {
            cut = true;
            break;
        }
        w += isChineseHz(c.unicode()) ? 2 : 1;
        out.append(c);
    }
    if (cut)
        out.append(QLatin1String("..."));
    return out;
}

QString getPinyin1Astr(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isUnicodeHz(c.unicode()))
            out.append(QLatin1Char(pinyinInitials[c.unicode() - 0x4E00]));
        else
            out.append(c);
    }
    return out;
}

void zkInfo(QString) {}
void zkInfo(std::string) {}

Birth dateToBirth(qint64 seconds)
{
    Birth birth;
    // The seconds come from a card, that is from the server: an instant
    // outside the years 1 to 9999 is no birthday (and would overflow below).
    if (seconds < EarliestBirthSeconds || seconds > LatestBirthSeconds)
        return birth;
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime);
    const QStringList parts = dt.toString(QStringLiteral("yyyy:M:d")).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() == 3) {
        birth.year = parts.at(0).toInt();
        birth.month = parts.at(1).toInt();
        birth.day = parts.at(2).toInt();
    }
    return birth;
}

QString GetConstellation(uint month, uint day)
{
    const uint v = month * 100 + day;
    if (v < 120 || v >= 1222) return codec("摩羯座");
    if (v <= 218) return codec("水瓶座");
    if (v <= 320) return codec("双鱼座");
    if (v <= 419) return codec("白羊座");
    if (v <= 520) return codec("金牛座");
    if (v <= 621) return codec("双子座");
    if (v <= 722) return codec("巨蟹座");
    if (v <= 822) return codec("狮子座");
    if (v <= 922) return codec("处女座");
    if (v <= 1023) return codec("天秤座");
    if (v <= 1122) return codec("天蝎座");
    return codec("射手座");
}

QString tokenPageAddress(const QString &page, const QString &uid, const QString &token)
{
    return page + QLatin1String("&uid=") + QString::fromLatin1(QUrl::toPercentEncoding(uid))
        + QLatin1String("&token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)) + TokenVersion;
}

void openUrl(QString address)
{
    lv::openWebAddress(address);
}

QString workDir()
{
    return lv::workFolder();
}

void deleteDir(QFileInfo entry)
{
    // A link is removed as a link: its target may lie anywhere and is not ours.
    if (entry.isSymLink()) {
        QFile::remove(entry.absoluteFilePath());
        return;
    }
    // A folder named with a trailing separator is looked up through a link
    // of that name: the link goes, not what it points at.
    if (entry.fileName().isEmpty()) {
        const QFileInfo named(QDir::cleanPath(entry.filePath()));
        if (named.isSymLink()) {
            QFile::remove(named.absoluteFilePath());
            return;
        }
    }
    if (entry.isDir()) {
        QDir dir(entry.absoluteFilePath());
        const QFileInfoList list = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo &child : list)
            deleteDir(child);
        // Only the folder named: a parent emptied on the way stays, so
        // emptying ".cache/" (its sub-folders one by one) keeps ".cache".
        if (!entry.fileName().isEmpty())
            QDir().rmdir(entry.absoluteFilePath());
        return;
    }
    if (entry.exists() && !entry.fileName().isEmpty())
        entry.dir().remove(entry.fileName());
}

QString accountFolderName(const QString &user)
{
    // The server does not tell letter cases apart, so neither do the folders.
    QString name = user.toLower();
    name.replace(QLatin1Char('%'), QLatin1String("%25"));
    name.replace(QLatin1Char('/'), QLatin1String("%2F"));
    name.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    name.replace(QChar(0), QLatin1String("%00"));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.replace(QLatin1Char('.'), QLatin1String("%2E"));
    return name;
}

} // namespace kw
