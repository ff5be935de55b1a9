/*
 * Holds three global shortcuts for the life of the object and gives them their combinations from
 * an account's file. The shortcuts exist from construction on but have no combination until load
 * runs; the settings window gets the same objects, not copies. The screenshot tool uses none of
 * this state, and is static for that reason.
 */
#include "zkhotkeys.h"

#include "qxtglobalshortcut.h"
#include "zkchatframe.h"
#include "zkhotkeyfile.h"
#include "zkmessagemanager.h"
#include "zkscreenshotlabel.h"
#include "zksettingframe.h"

ZKHotKeys::ZKHotKeys(QObject *parent)
    : QObject(parent)
{
    // The loop variable is a reference to the pointer, so the array itself is filled; `this` as
    // parent frees the shortcuts.
    for (QxtGlobalShortcut *&key : m_keys)
        key = new QxtGlobalShortcut(this);
}

QxtGlobalShortcut *ZKHotKeys::key(HotKey which) const
{
    return m_keys[which];
}

void ZKHotKeys::load(const QString &account)
{
    ZKHotkeyFile file(account);
    // Must come before the reading below, which counts on missing keys having their defaults.
    file.restoreDefaults();
    const std::pair<ZKHotkeyFile::Function, HotKey> keys[] = {{ZKHotkeyFile::ScreenShot, ScreenShotKey},
                                                               {ZKHotkeyFile::ExtractMsg, ExtractMsgKey},
                                                               {ZKHotkeyFile::HideAll, HideAllKey}};
    for (const auto &[function, which] : keys) {
        // "无" names a key no keyboard has: the shortcut holds no hot key.
        m_keys[which]->setShortcut(ZKHotkeyFile::sequence(file.text(function)));
    }
}

void ZKHotKeys::handTo(ZKSettingFrame *settings) const
{
    settings->setShortcuts(m_keys[ExtractMsgKey], m_keys[ScreenShotKey], m_keys[HideAllKey]);
}

ZKScreenshotLabel *ZKHotKeys::screenshotTool()
{
    auto *label = new ZKScreenshotLabel(nullptr);
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    for (const QString &peer : mm->chatFrameList()) {
        auto *chat = qobject_cast<ZKChatFrame *>(mm->getChatFrame(peer));
        if (chat && chat->isVisible() && chat->inputHasFocus()) {
            QObject::connect(label, &ZKScreenshotLabel::signalPixFile, chat, &ZKChatFrame::slotGetScreenshotPix);
            // One chat at most gets the picture. With none being typed in, the label is returned
            // without a receiver.
            break;
        }
    }
    return label;
}
