#pragma once

#include <stdexcept>

#include <QString>
#include <QStringList>

#include "tfileinfo.h"

class UpdateFrontend;

// The two steps of the updater and their shared routines: the login
// background (get_login_image, "login.ini") and the version check
// ("/update.ini" on the update host, else check_version), the signed setup
// package's download and its start.
namespace AutoUpdate {

// The RPC page both calls use, and the encryption they ask for.
inline constexpr const char *ClientRpcPage = "/client/rpc.html";
inline constexpr int RpcEncryptMode = 3;
inline constexpr int RpcKeyLength = 256;

// Limits of the downloads: the description and the signature are small
// texts, the package is held in memory whole; the login background is a
// picture like any other (lv::MaxPictureBytes).
inline constexpr qint64 MaxDescriptionBytes = 64 * 1024;
inline constexpr qint64 MaxSignatureBytes = 4 * 1024;
inline constexpr qint64 MaxPackageBytes = 512 * 1024 * 1024;
// Whole-transfer limit of the small downloads; the package has only the
// transfer time-out (no byte for 30 s), as a slow line may take long.
inline constexpr int SmallDownloadTimeoutMs = 60000;

// Texts of the message boxes.
inline constexpr const char *Caption = "自动更新";
inline constexpr const char *QuestionText = "Lorvanet游戏中心发现新版本，是否开始后台更新?";
inline constexpr const char *NoticeText = "注意，自动更新需要关闭Lorvanet游戏中心，现在开始更新？";
inline constexpr const char *FailureText = "更新文件下载失败";

// Files in the update folder.
inline constexpr const char *LoginIniName = "login.ini";
inline constexpr const char *UpdateIniName = "update.ini";
inline constexpr const char *PackageName = "setup.run";
// The argument that makes the package install without its window.
inline constexpr const char *SilentArgument = "/verysilent";

// The per-user data folder with a trailing "/" (not created here).
QString GetRoamingDataPath();
// GetRoamingDataPath() + "update/".
QString UpdateFolder();

// One call of `function` (no arguments) on a new client bound to the client
// page of the RPC host, encrypted. The JSON text the function returns, or the
// error text of a failed call ("<number>:<message>"). Throws only when the
// client itself cannot be made or used.
QString RpcCall(const QString &function);

// ".png" and the like when the last path segment of `address` ends in the
// suffix of a picture format Qt reads; else empty.
QString PictureExtension(const QString &address);
// UpdateFolder() + "login" + PictureExtension(address).
QString LoginPictureFile(const QString &address);

// Step one: asks get_login_image and, when its times differ from those in
// "login.ini", downloads the picture and records it. Its own failures end it
// silently; a failure of the RPC client itself escapes.
void RefreshLoginBackground();

// The dot-separated parts of `version`, appended to `parts`.
void SplitVersion(const QString &version, QStringList &parts);
// Thrown by CompareVersion when it reaches a part that is not a whole number.
struct VersionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// 1 when `remote` is newer than `local`, 0 when they count as equal (or
// `local` is empty, or both texts are identical), -1 when `remote` is older
// or empty. Parts compare in order as decimal numbers of any length, a
// missing part as 0. Reaching a part of either side that is not a whole
// number (digits only) throws VersionError: neither side counts as newer,
// and the version check ends.
int CompareVersion(const QString &remote, const QString &local);

// The version record of program `fileName` from its version file
// "<fileName>.version" beside it. False when the program or its version file
// is missing or unreadable. `extraName` (optional) names one more value.
bool ReadFileInfo(const QString &fileName, TFileInfo &info, const QString &extraName = QString());
// FileVersion of the client "lorvanet" beside the running program; empty when
// it cannot be read.
QString GetClientVersion();

// What an update description offers.
struct UpdateOffer {
    QString version;
    bool forceUpdate = false;
    QString downloadUrl;
};
// The "update" group of an "update.ini" text.
UpdateOffer ParseUpdateIni(const QByteArray &text);
// The answer of check_version: false unless it is a JSON object with the
// texts "version" and "downloadUrl" and "forceUpdate" as true/false (JSON or
// text in any letter case).
bool ParseVersionAnswer(const QString &answer, UpdateOffer *offer);

// Step two: finds the newest version and offers it through `form`. A
// version that cannot be compared ends it without an offer.
void CheckForUpdate(UpdateFrontend &form);
// Downloads the package at `address` with visible progress, checks its
// signature for `version`, saves it, shows the notice, checks that the saved
// file is still what was checked, and starts it with "/verysilent". Any
// failure shows FailureText, starts nothing and logs why ("refused:" with
// download, size, signature, save or changed).
void DownloadAndRunSetup(const QString &address, const QString &version, UpdateFrontend &form);

} // namespace AutoUpdate
