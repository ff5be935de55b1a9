#pragma once

#include <QString>

// "voice.ini" of an account's settings folder: whether the message sound
// and the system sound play (keys MsgVoice and SysVoice, "true" or "false";
// a missing key counts as on).
class ZKVoiceFile
{
public:
    // `user`: the account's user name, unescaped (the own card's username).
    explicit ZKVoiceFile(const QString &user);

    QString filePath() const { return m_path; }
    bool msgVoice() const;
    bool sysVoice() const;
    void save(bool msgVoice, bool sysVoice);

private:
    QString m_path;
};
