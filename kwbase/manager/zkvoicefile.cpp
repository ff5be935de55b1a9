/*
 * Reads and writes an account's two sound switches. An instance keeps only the path and opens the
 * settings file anew in each call, so a getter sees what was last saved.
 */
#include "zkvoicefile.h"

#include "lvsettingsfile.h"
#include "zkmessagemanager.h"

ZKVoiceFile::ZKVoiceFile(const QString &user)
    : m_path(ZKMessageManager::mmInstance()->settingsDir(user) + QStringLiteral("voice.ini"))
{
}

bool ZKVoiceFile::msgVoice() const
{
    return lv::SettingsFile(m_path)->value(QStringLiteral("MsgVoice"), true).toBool();
}

bool ZKVoiceFile::sysVoice() const
{
    return lv::SettingsFile(m_path)->value(QStringLiteral("SysVoice"), true).toBool();
}

void ZKVoiceFile::save(bool msgVoice, bool sysVoice)
{
    lv::SettingsFile iniFile(m_path);
    QSettings &ini = iniFile.ini();
    ini.setValue(QStringLiteral("MsgVoice"), msgVoice);
    ini.setValue(QStringLiteral("SysVoice"), sysVoice);
    // Writes both values out now instead of leaving it to a later QSettings flush.
    ini.sync();
}
