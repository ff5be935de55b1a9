#include "zkvoicefile.h"

#include <QSettings>

#include "zkmessagemanager.h"

ZKVoiceFile::ZKVoiceFile(const QString &user)
    : m_path(ZKMessageManager::mmInstance()->settingsDir(user) + QStringLiteral("voice.ini"))
{
}

bool ZKVoiceFile::msgVoice() const
{
    return QSettings(m_path, QSettings::IniFormat).value(QStringLiteral("MsgVoice"), true).toBool();
}

bool ZKVoiceFile::sysVoice() const
{
    return QSettings(m_path, QSettings::IniFormat).value(QStringLiteral("SysVoice"), true).toBool();
}

void ZKVoiceFile::save(bool msgVoice, bool sysVoice)
{
    QSettings ini(m_path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("MsgVoice"), msgVoice);
    ini.setValue(QStringLiteral("SysVoice"), sysVoice);
    ini.sync();
}
