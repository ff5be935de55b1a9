/*
 * Reads and writes hot key texts in an account's settings file, opening it anew for each access.
 * Readers fall back to a default without writing it; restoreDefaults stores the defaults.
 */
#include "zkhotkeyfile.h"

#include "lvsettingsfile.h"
#include "zkmessagemanager.h"

ZKHotkeyFile::ZKHotkeyFile(const QString &user)
    : m_path(ZKMessageManager::mmInstance()->settingsDir(user) + QStringLiteral("hotkey.ini"))
{
}

QString ZKHotkeyFile::key(Function function)
{
    switch (function) {
    case ExtractMsg:
        return QStringLiteral("ExtractMsg");
    case ScreenShot:
        return QStringLiteral("ScreenShot");
    case HideAll:
        return QStringLiteral("HideAll");
    }
    return QString();
}

QString ZKHotkeyFile::defaultText(Function function)
{
    return function == HideAll ? QStringLiteral("Alt+X") : QString::fromUtf8("无");
}

QKeySequence ZKHotkeyFile::sequence(const QString &text)
{
    return QKeySequence(text, QKeySequence::PortableText);
}

QString ZKHotkeyFile::storedText(Function function) const
{
    lv::SettingsFile iniFile(m_path);
    QSettings &ini = iniFile.ini();
    // A missing key gives a null string, while a key stored empty passes through; text() and
    // restoreDefaults() treat both as unset.
    if (!ini.contains(key(function)))
        return QString();
    return ini.value(key(function)).toString();
}

QString ZKHotkeyFile::text(Function function) const
{
    const QString stored = storedText(function);
    // The test is on the parsed sequence, not the text: a stored "无" for HideAll is returned as it
    // is, so a key the player turned off does not come back as Alt+X.
    return sequence(stored).isEmpty() ? defaultText(function) : stored;
}

void ZKHotkeyFile::setText(Function function, const QString &text)
{
    lv::SettingsFile iniFile(m_path);
    QSettings &ini = iniFile.ini();
    ini.setValue(key(function), text);
    ini.sync();
}

bool ZKHotkeyFile::restoreDefaults()
{
    // A damaged file reads as defaults and stays as it is until the player
    // saves hot keys of their own.
    if (lv::SettingsFile(m_path).isDamaged())
        return false;
    bool wrote = false;
    for (int f = 0; f < FunctionCount; ++f) {
        const auto function = static_cast<Function>(f);
        // With no keys stored, all three are written and the result is true; a second run finds
        // them set and returns false.
        if (sequence(storedText(function)).isEmpty()) {
            setText(function, defaultText(function));
            wrote = true;
        }
    }
    return wrote;
}
