#pragma once

#include <QKeySequence>
#include <QString>

// "hotkey.ini" of an account's settings folder: the combination of each of
// the three global hot keys as text ("Ctrl+Shift+K", or "无" for none), in
// the general section. The friends window registers what it finds at its
// start; the settings window shows and rewrites it.
class ZKHotkeyFile
{
public:
    enum Function { ExtractMsg, ScreenShot, HideAll };
    static constexpr int FunctionCount = 3;

    // `user`: the account's user name, unescaped (the own card's username).
    explicit ZKHotkeyFile(const QString &user);

    QString filePath() const { return m_path; }
    static QString key(Function function);
    // What a reader takes for a missing or empty key: "无", "无", "Alt+X".
    static QString defaultText(Function function);
    // The combination as a key sequence in the portable text form. "无" is
    // not empty as a sequence: it names a key no keyboard has, so a shortcut
    // given it holds no hot key.
    static QKeySequence sequence(const QString &text);

    // The stored text; a null string when the file lacks the key.
    QString storedText(Function function) const;
    // The stored text, or the default when it is missing or gives an empty
    // key sequence.
    QString text(Function function) const;
    void setText(Function function, const QString &text);
    // Writes the default of every key that is missing or empty, as the
    // friends window does at its start; true when it wrote one. A file that
    // is there but damaged (lv::SettingsFile::isDamaged) is not written.
    bool restoreDefaults();

private:
    QString m_path;
};
