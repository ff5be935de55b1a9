#pragma once

#include <QObject>
#include <QString>

class QxtGlobalShortcut;
class ZKScreenshotLabel;
class ZKSettingFrame;

// The friends window's three system-wide hot keys, their combinations read
// from the own account's "hotkey.ini", and the screenshot tool they start.
class ZKHotKeys : public QObject
{
    Q_OBJECT

public:
    enum HotKey { ExtractMsgKey, ScreenShotKey, HideAllKey };

    explicit ZKHotKeys(QObject *parent);

    QxtGlobalShortcut *key(HotKey which) const;
    // Reads "hotkey.ini" of `account`, writes the defaults of missing keys
    // back and gives the keys their combinations.
    void load(const QString &account);
    // The settings window shows and changes these keys.
    void handTo(ZKSettingFrame *settings) const;
    // The screenshot tool, not begun yet: its picture goes into the first
    // showing chat window being typed in.
    static ZKScreenshotLabel *screenshotTool();

private:
    QxtGlobalShortcut *m_keys[3] = {};
};
