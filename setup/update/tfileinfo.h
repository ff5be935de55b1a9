#pragma once

#include <array>

#include <QString>

// The version record of one program: the texts of its version file and the
// fixed numbers derived from them, in the order the updater reads them.
struct TFileInfo {
    QString CommpanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    // Signature, structure version, file version (high, low), product version
    // (high, low), flags mask, flags, system, type, subtype, date (high, low).
    std::array<quint32, 13> VsFixedFileInfo{};
    QString UserDefineValue;
};
