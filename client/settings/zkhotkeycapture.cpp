/*
 * Turns a key press into the text of a hot-key combination, testing the key first and the
 * modifiers second.
 */
#include "zkhotkeycapture.h"

QString ZKHotkeyCapture::textFor(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        return QString::fromUtf8("无");
    if (key < Qt::Key_A || key > Qt::Key_Z)
        return QString();
    QString prefix;
    // The whole modifier set is compared, so an added Meta or a third modifier matches no branch.
    if (modifiers == Qt::AltModifier)
        prefix = QStringLiteral("Alt+");
    else if (modifiers == Qt::ControlModifier)
        prefix = QStringLiteral("Ctrl+");
    else if (modifiers == Qt::ShiftModifier)
        prefix = QStringLiteral("Shift+");
    else if (modifiers == (Qt::ControlModifier | Qt::AltModifier))
        prefix = QStringLiteral("Ctrl+Alt+");
    else if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        prefix = QStringLiteral("Ctrl+Shift+");
    else if (modifiers == (Qt::AltModifier | Qt::ShiftModifier))
        prefix = QStringLiteral("Shift+Alt+");
    else
        return QString();
    // Qt::Key_A to Qt::Key_Z equal the capitals' character codes: key 0x43 with Ctrl gives
    // "Ctrl+C".
    return prefix + QChar(key);
}
