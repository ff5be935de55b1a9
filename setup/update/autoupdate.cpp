/*
 * Refreshes the login background, then looks for a newer client and can download, verify and start
 * its setup package. CheckForUpdate fills an UpdateOffer from the downloaded description, or from
 * an RPC answer when that offers nothing newer with an address, and compares it with the version
 * file beside the client. A forced or accepted offer goes to DownloadAndRunSetup, whose order
 * matters: fetch, check the signature in memory, save, notify, compare digests, start. State
 * between runs lies in the update folder, and the player is reached only through UpdateFrontend.
 */
#include "autoupdate.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QUrl>
#include <QVariantMap>

#include <sys/stat.h>

#include "lvatomicfile.h"
#include "lvconfig.h"
#include "lvfilelimits.h"
#include "lvpaths.h"
#include "lvsettingsfile.h"
#include "lvsignature.h"
#include "phprpchttpclient.h"
#include "plainini.h"
#include "qjson.h"
#include "updatefrontend.h"
#include "updatehttpclient.h"
#include "updatelog.h"

namespace AutoUpdate {

namespace {

const QString VersionGroup = QStringLiteral("StringFileInfo");

// A JSON member read as text: a string as it is, a number as its decimal text.
bool jsonText(const QVariantMap &map, const QString &key, QString *out)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return false;
    // The number 12 and the text "12" both give "12". Booleans, nulls, lists and objects are
    // refused, so a caller gets either a text or false.
    switch (it->typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        *out = it->toString();
        return true;
    default:
        return false;
    }
}

// Writes `*map` only on success. The error text of a failed RPC call is no JSON object, so callers
// need no separate test for it.
bool jsonObject(const QString &text, QVariantMap *map)
{
    bool ok = false;
    const QVariant value = QJson().parse(text.toUtf8(), &ok);
    if (!ok || value.typeId() != QMetaType::QVariantMap)
        return false;
    *map = value.toMap();
    return true;
}

// Only the ASCII digits pass; a sign, a space or an empty text does not. compareDecimal relies on
// this, since its length rule holds for plain digits alone.
bool isDecimal(const QString &part)
{
    return !part.isEmpty()
        && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Two decimal texts of any length, compared as numbers.
int compareDecimal(QString a, QString b)
{
    // The last digit stays even when it is zero, so "000" becomes "0" and not an empty text.
    auto strip = [](QString &s) {
        int i = 0;
        while (i + 1 < s.size() && s[i] == u'0')
            ++i;
        s.remove(0, i);
    };
    strip(a);
    strip(b);
    // Without leading zeros the longer text is the larger number, and texts of equal length order
    // as their digits do: "10" beats "9" by length, "12" beats "10" by its second digit. Nothing
    // is converted, so no part can overflow.
    if (a.size() != b.size())
        return a.size() > b.size() ? 1 : -1;
    const int c = a.compare(b);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// The high and low words of a dotted version of up to four parts of at most
// 65535 each; zeros for any other text.
std::pair<quint32, quint32> versionWords(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return {0, 0};
    quint32 v[4] = {0, 0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const uint n = parts[i].toUInt(&ok);
        // toUInt alone would accept a sign or surrounding spaces, hence the digit test. An empty
        // version splits into one empty part and fails here too.
        if (!ok || !isDecimal(parts[i]) || n > 0xFFFF)
            return {0, 0};
        v[i] = n;
    }
    // Missing parts stay 0: "1.2.3" gives 0x00010002 and 0x00030000. The 0xFFFF limit keeps a part
    // from spilling into its neighbour.
    return {(v[0] << 16) | v[1], (v[2] << 16) | v[3]};
}

bool saveFile(const QString &path, const QByteArray &data, mode_t mode)
{
    lv::SaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The temporary file gets its final mode before a byte is written.
    if (::fchmod(out.handle(), mode) != 0)
        return false;
    // The commit comes only after a write that took every byte; a short write returns false
    // without it.
    return out.write(data) == data.size() && out.commit();
}

// Hashes the file in pieces, so the package is not held in memory a second time. Any result but
// Read gives an empty array, which cannot equal the 32 bytes of a SHA-256 digest, so
// DownloadAndRunSetup treats a failed read as a changed file.
QByteArray fileDigest(const QString &path)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const lv::ReadResult result = lv::streamFile(path, MaxPackageBytes, [&hash](const char *data, std::size_t size) {
        hash.addData(QByteArrayView(data, qsizetype(size)));
        return true;
    });
    return result == lv::ReadResult::Read ? hash.result() : QByteArray();
}

QString platformAddress(const char *key, const QString &path)
{
    return lv::serverBase(QLatin1String(key)) + path;
}

// Why the package may not run ("signature: ..."); empty when its signature
// holds for `version`.
QString signatureRefusal(const QString &address, const QString &version, const QByteArray &package)
{
    // No key, no check, no start: never run what we cannot tell from a stranger's.
    const QByteArray key = lv::setupPublicKey();
    if (key.isEmpty())
        return QStringLiteral("signature: no public key: setup/public_key names no readable key file");
    QByteArray signature;
    // A client of its own with the small limits, 4 KiB and 60 seconds, as the package's client
    // allows far more.
    UpdateHttpClient http(MaxSignatureBytes, SmallDownloadTimeoutMs);
    const QString signatureAddress = lv::signatureAddress(address);
    if (!http.get(signatureAddress, &signature))
        return QStringLiteral("signature: not fetched: %1 (%2)").arg(http.errorString(), signatureAddress);
    // The offered version takes part in the check: the result holds for this package under this
    // version, not for the package alone.
    const lv::SignatureCheck check = lv::verifyPackage(key, version, package, signature);
    if (check != lv::SignatureCheck::Valid)
        return QStringLiteral("signature: %1 for version %2 (%3)")
            .arg(QString::fromLatin1(lv::signatureCheckText(check)), version, address);
    return QString();
}

// Only reports the failure; the caller must still return to stop the update.
void refuse(UpdateFrontend &form, const QString &why)
{
    // The player sees the one failure text; the log says which check failed.
    qCWarning(lvUpdateUi).noquote() << "refused:" << why;
    form.showMessage(QString::fromUtf8(FailureText));
}

void offerUpdate(const UpdateOffer &offer, UpdateFrontend &form)
{
    // A forced offer skips the question, since the left side of the test already decides. A "no"
    // ends the step without a download.
    if (offer.forceUpdate || form.askYesNo(QString::fromUtf8(QuestionText)))
        DownloadAndRunSetup(offer.downloadUrl, offer.version, form);
}

} // namespace

QString GetRoamingDataPath()
{
    return lv::dataHome() + QStringLiteral("/lorvanet/");
}

// The folder may not exist yet, so the functions that write into it call mkpath first.
QString UpdateFolder()
{
    return GetRoamingDataPath() + QStringLiteral("update/");
}

// Each call makes a new client, so no client state passes from get_login_image to check_version.
QString RpcCall(const QString &function)
{
    phprpc::TPHPRPCSynaHttpClient client;
    client.UseService(platformAddress(lv::keys::RpcHost, QLatin1String(ClientRpcPage)).toStdString());
    // After the binding, which resets both.
    client.SetEncryptMode(RpcEncryptMode);
    client.SetKeyLength(RpcKeyLength);
    const phprpc::TPHPValue result = client.Invoke(function.toStdString());
    return QString::fromStdString(result.ToString());
}

QString PictureExtension(const QString &address)
{
    // Taking only the path drops a query, so "/img/Bg.PNG?v=2" leads to ".png". Decoding comes
    // before the split, so an encoded slash separates segments too.
    const QString path = QUrl(address.trimmed()).path(QUrl::FullyDecoded);
    const QString last = path.section(QLatin1Char('/'), -1);
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString suffix = last.mid(dot + 1).toLower();
    // The suffix becomes part of a local file name, so only the names of formats Qt can read get
    // through; "bg." and "bg.txt" give an empty extension.
    if (suffix.isEmpty() || !QImageReader::supportedImageFormats().contains(suffix.toLatin1()))
        return {};
    return QLatin1Char('.') + suffix;
}

QString LoginPictureFile(const QString &address)
{
    return UpdateFolder() + QStringLiteral("login") + PictureExtension(address);
}

void RefreshLoginBackground()
{
    // Stays outside the try block: an exception here reaches the caller, while those below end in
    // the handler.
    const QString answer = RpcCall(QStringLiteral("get_login_image"));
    try {
        QVariantMap map;
        QString url, begin, end;
        if (!jsonObject(answer, &map) || !jsonText(map, QStringLiteral("url"), &url)
            || !jsonText(map, QStringLiteral("beginTime"), &begin) || !jsonText(map, QStringLiteral("endTime"), &end))
            return;
        if (url.isEmpty())
            return;

        const QString iniPath = UpdateFolder() + QLatin1String(LoginIniName);
        {
            const lv::SettingsFile storedFile(iniPath);
            const QSettings &stored = storedFile.ini();
            // Both times must match to skip the download. They are compared as texts, not as
            // dates, so the same moment written differently fetches the picture again.
            if (stored.value(QStringLiteral("loginBK/beginTime")).toString() == begin
                && stored.value(QStringLiteral("loginBK/endTime")).toString() == end)
                return;
        }

        // The picture is stored before its times are recorded. If fetching or saving fails, the
        // old times stay in the ini file and the next run tries again.
        QByteArray picture;
        UpdateHttpClient http(lv::MaxPictureBytes, SmallDownloadTimeoutMs);
        if (!http.get(url, &picture))
            return;
        if (!QDir().mkpath(UpdateFolder()))
            return;
        const QString file = LoginPictureFile(url);
        if (!saveFile(file, picture, 0644))
            return;

        // Through QSettings, so that no value can add a line or a key.
        lv::SettingsFile iniFile(iniPath);
        QSettings &ini = iniFile.ini();
        ini.beginGroup(QStringLiteral("loginBK"));
        ini.setValue(QStringLiteral("beginTime"), begin);
        ini.setValue(QStringLiteral("endTime"), end);
        ini.setValue(QStringLiteral("file"), file);
        ini.endGroup();
        ini.sync();
    } catch (...) {
        // The step's failures end it quietly; the version check follows.
    }
}

// Appends without clearing, so CompareVersion passes empty lists. An empty version gives one empty
// part, not none.
void SplitVersion(const QString &version, QStringList &parts)
{
    parts.append(version.split(QLatin1Char('.')));
}

// The first differing part decides: "1.10" against "1.9" gives 1, and "1.2" against "1.2.0" gives
// 0. Later parts are not looked at, so "2.x" against "1.0" gives 1, while "1.x" against "1.0"
// throws.
int CompareVersion(const QString &remote, const QString &local)
{
    // Comes before any check of the parts, so two identical texts that are not numeric count as
    // equal and do not throw.
    if (remote == local)
        return 0;
    // An unknown local version gives no offer, because CheckForUpdate acts only on 1.
    if (local.isEmpty())
        return 0;
    if (remote.isEmpty())
        return -1;
    QStringList r, l;
    SplitVersion(remote, r);
    SplitVersion(local, l);
    const int n = std::max(r.size(), l.size());
    for (int i = 0; i < n; ++i) {
        const QString rp = i < r.size() ? r[i] : QStringLiteral("0");
        const QString lp = i < l.size() ? l[i] : QStringLiteral("0");
        if (!isDecimal(rp) || !isDecimal(lp))
            throw VersionError("version part is not a whole number");
        const int c = compareDecimal(rp, lp);
        if (c != 0)
            return c;
    }
    return 0;
}

bool ReadFileInfo(const QString &fileName, TFileInfo &info, const QString &extraName)
{
    // Cleared first, so that no value of an earlier call survives a failure.
    info = TFileInfo();
    // The program itself must exist, although only its version file is read.
    if (!QFileInfo(fileName).isFile())
        return false;
    QByteArray version;
    if (lv::readFile(fileName + QStringLiteral(".version"), lv::MaxVersionFileBytes, &version) != lv::ReadResult::Read)
        return false;
    // A missing key leaves its text empty and the function still returns true, so success does not
    // promise a FileVersion.
    const PlainIni ini(version);
    info.CommpanyName = ini.value(VersionGroup, QStringLiteral("CompanyName"));
    info.FileDescription = ini.value(VersionGroup, QStringLiteral("FileDescription"));
    info.FileVersion = ini.value(VersionGroup, QStringLiteral("FileVersion"));
    info.InternalName = ini.value(VersionGroup, QStringLiteral("InternalName"));
    info.LegalCopyright = ini.value(VersionGroup, QStringLiteral("LegalCopyright"));
    info.LegalTrademarks = ini.value(VersionGroup, QStringLiteral("LegalTrademarks"));
    info.OriginalFileName = ini.value(VersionGroup, QStringLiteral("OriginalFileName"));
    info.ProductName = ini.value(VersionGroup, QStringLiteral("ProductName"));
    info.ProductVersion = ini.value(VersionGroup, QStringLiteral("ProductVersion"));
    info.Comments = ini.value(VersionGroup, QStringLiteral("Comments"));

    const auto file = versionWords(info.FileVersion);
    const auto product = versionWords(info.ProductVersion);
    info.VsFixedFileInfo = {0xFEEF04BD, 0x00010000, file.first, file.second, product.first, product.second,
                            0x3F,       0,          0,          1 /* application */, 0, 0, 0};
    if (!extraName.isEmpty())
        info.UserDefineValue = ini.value(VersionGroup, extraName);
    return true;
}

// An empty result makes CompareVersion return 0, so an unreadable version file holds back even a
// forced update.
QString GetClientVersion()
{
    TFileInfo info;
    if (!ReadFileInfo(lv::appDir() + QStringLiteral("/lorvanet"), info))
        return {};
    return info.FileVersion;
}

// A text without the "update" group gives an empty version, which CompareVersion does not count as
// newer.
UpdateOffer ParseUpdateIni(const QByteArray &text)
{
    const PlainIni ini(text);
    const QString group = QStringLiteral("update");
    UpdateOffer offer;
    offer.version = ini.value(group, QStringLiteral("version"));
    bool ok = false;
    // "1" and "0x1" force the update; "0", "true" and an empty text do not, as toInteger takes
    // only integers.
    offer.forceUpdate = PlainIni::toInteger(ini.value(group, QStringLiteral("forceUpdate")), &ok) != 0 && ok;
    offer.downloadUrl = ini.value(group, QStringLiteral("downloadUrl"));
    return offer;
}

bool ParseVersionAnswer(const QString &answer, UpdateOffer *offer)
{
    QVariantMap map;
    if (!jsonObject(answer, &map))
        return false;
    const QVariant version = map.value(QStringLiteral("version"));
    const QVariant force = map.value(QStringLiteral("forceUpdate"));
    const QVariant url = map.value(QStringLiteral("downloadUrl"));
    // A missing member is an invalid QVariant and fails this test like one of the wrong type. A
    // version sent as a JSON number is refused too, not turned into text.
    if (version.typeId() != QMetaType::QString || url.typeId() != QMetaType::QString)
        return false;
    // Filled aside and copied at the end, so a refused answer leaves `*offer` as it was.
    UpdateOffer out;
    if (force.typeId() == QMetaType::Bool) {
        out.forceUpdate = force.toBool();
    } else if (force.typeId() == QMetaType::QString) {
        const QString t = force.toString();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            out.forceUpdate = true;
        else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
            return false;
    } else {
        return false;
    }
    out.version = version.toString();
    out.downloadUrl = url.toString();
    *offer = out;
    return true;
}

void CheckForUpdate(UpdateFrontend &form)
{
    const QString copy = UpdateFolder() + QLatin1String(UpdateIniName);
    QDir().mkpath(UpdateFolder());
    // Removed before the download, so that a failed one leaves no description of an earlier run in
    // the folder.
    QFile::remove(copy);

    UpdateOffer offer;
    {
        QByteArray text;
        UpdateHttpClient http(MaxDescriptionBytes, SmallDownloadTimeoutMs);
        if (http.get(platformAddress(lv::keys::UpdateHost, QStringLiteral("/update.ini")), &text)
            && saveFile(copy, text, 0644)) {
            // The offer is parsed from the copy as saved. If fetching, saving or reading back
            // fails, it stays empty and the check moves on to the RPC call.
            QByteArray saved;
            if (lv::readFile(copy, MaxDescriptionBytes, &saved) == lv::ReadResult::Read)
                offer = ParseUpdateIni(saved);
        }
    }
    try {
        // A newer version with an empty downloadUrl falls through to check_version.
        if (CompareVersion(offer.version, GetClientVersion()) == 1 && !offer.downloadUrl.isEmpty()) {
            offerUpdate(offer, form);
            // Reached after a declined question as well: the second source is not asked once the
            // first has made an offer.
            return;
        }

        UpdateOffer answer;
        if (!ParseVersionAnswer(RpcCall(QStringLiteral("check_version")), &answer))
            return;
        if (CompareVersion(answer.version, GetClientVersion()) == 1)
            offerUpdate(answer, form);
    } catch (const VersionError &) {
        // Not comparable is not newer: no offer, and no further source asked.
    }
}

void DownloadAndRunSetup(const QString &address, const QString &version, UpdateFrontend &form)
{
    form.showTrayIcon();
    const QString path = UpdateFolder() + QLatin1String(PackageName);
    // Outlives the block below, which frees the package's bytes before the notice waits for the
    // player.
    QByteArray digest;
    {
        QByteArray package;
        UpdateHttpClient http(MaxPackageBytes, 0);
        // The callbacks hold `form` by reference, which is sound because the client ends with this
        // block.
        http.setProgress([&form](qint64 max) { form.workBegin(max); }, [&form](qint64 n) { form.work(n); },
                         [&form] { form.workEnd(); });
        if (!http.get(address, &package)) {
            refuse(form, QStringLiteral("%1: %2 (%3)")
                             .arg(http.wasTooLarge() ? QStringLiteral("size") : QStringLiteral("download"),
                                  http.errorString(), address));
            return;
        }
        // Checked in memory first: bytes that fail never reach the disk.
        const QString refusal = signatureRefusal(address, version, package);
        if (!refusal.isEmpty()) {
            refuse(form, refusal);
            return;
        }
        // Taken from the checked bytes in memory, not from the file, so the later comparison ties
        // the disk to what the signature covered.
        digest = QCryptographicHash::hash(package, QCryptographicHash::Sha256);
        // Mode 0700, because the file is started directly as a program and only its owner needs
        // it.
        if (!QDir().mkpath(UpdateFolder()) || !saveFile(path, package, 0700)) {
            refuse(form, QStringLiteral("save: cannot write %1").arg(path));
            return;
        }
    }

    // Waits until the box is closed. showMessage returns no answer, so closing it in whatever way
    // goes on to the digest check.
    form.showMessage(QString::fromUtf8(NoticeText));

    // The file waited on disk while the notice was open: start it only if it
    // still holds exactly the bytes that were checked.
    if (fileDigest(path) != digest) {
        refuse(form, QStringLiteral("changed: %1 no longer holds the checked package").arg(path));
        return;
    }
    // An argument list, no shell: the path is never read as a command.
    QProcess::startDetached(path, {QString::fromLatin1(SilentArgument)});
    qCInfo(lvUpdateUi).noquote() << "started:" << path << SilentArgument;
}

} // namespace AutoUpdate
