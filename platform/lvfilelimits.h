#pragma once

#include <QtGlobal>

// How much of each per-user file the programs read at start. None of ours
// comes near its budget; a larger file is not read at all (its defaults are
// used) and is left as it is until the player saves over it.
namespace lv {

// Option files (hot keys, fonts, sounds and the other INI files).
constexpr qint64 MaxSettingsFileBytes = 1024 * 1024;
// The last-login record: a few hundred bytes.
constexpr qint64 MaxLoginRecordBytes = 64 * 1024;
// The service staff's quick replies, one a line.
constexpr qint64 MaxQuickReplyFileBytes = 1024 * 1024;

} // namespace lv
