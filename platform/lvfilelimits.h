#pragma once


// How much of each per-user or configuration file the programs read. None of
// ours comes near its budget; a larger file is not read at all (its defaults
// are used) and is left as it is until the player saves over it. Plain C++
// (long long is qint64), so that libAlmanac.so reads with the same budgets.
namespace lv {

// Option files (hot keys, fonts, sounds and the other INI files).
constexpr long long MaxSettingsFileBytes = 1024 * 1024;
// The last-login record: a few hundred bytes.
constexpr long long MaxLoginRecordBytes = 64 * 1024;
// The service staff's quick replies, one a line.
constexpr long long MaxQuickReplyFileBytes = 1024 * 1024;
// The deployment settings platform.ini: a few dozen lines.
constexpr long long MaxPlatformIniBytes = 1024 * 1024;
// The key that seals the remembered password: 32 bytes.
constexpr long long MaxSecretKeyBytes = 64;
// A desktop entry of ours (autostart, menu entry): a few lines.
constexpr long long MaxDesktopEntryBytes = 64 * 1024;
// The version file beside each program ("lorvanet.version"): a few lines.
constexpr long long MaxVersionFileBytes = 64 * 1024;
// A process's lines under /proc (stat, status): a few hundred bytes.
constexpr long long MaxProcFileBytes = 64 * 1024;
// Any picture as bytes: read from disk for showing, downloaded, received in
// a message or sent in one. Here rather than with the picture budgets, as the
// updater saves the login background within it too: the login window then
// reads every background the updater kept.
constexpr long long MaxPictureBytes = 8 * 1024 * 1024;

} // namespace lv
