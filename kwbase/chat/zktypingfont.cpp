/*
 * Keeps a typing font and colour in an INI file as text. Reading lays usable values over a base
 * font; writing stores numbers and flags as strings that reading converts back.
 */
#include "zktypingfont.h"

#include "lvsettingsfile.h"

ZKTypingFont ZKTypingFont::read(const QString &file, const QFont &base)
{
    ZKTypingFont result;
    result.font = base;
    lv::SettingsFile iniFile(file);
    QSettings &ini = iniFile.ini();
    const auto text = [&ini](const char *key) { return ini.value(QLatin1String(key)).toString(); };
    // QVariant reads empty text, "0" and "false" in any letter case as false, and other text, even
    // "no", as true.
    const auto boolean = [](const QString &value) { return QVariant(value).toBool(); };

    if (!text("family").isEmpty())
        result.font.setFamily(text("family"));
    if (!text("size").isEmpty()) {
        // A text that is no number gives 0, which leaves the size alone.
        const int size = text("size").toInt();
        // Qt wants a point size above zero, so "0", "-3" and a font measured in pixels, saved as
        // -1, keep the base size.
        if (size > 0)
            result.font.setPointSize(size);
    }
    if (!text("bold").isEmpty())
        result.font.setBold(boolean(text("bold")));
    if (!text("italic").isEmpty())
        result.font.setItalic(boolean(text("italic")));
    if (!text("underline").isEmpty())
        result.font.setUnderline(boolean(text("underline")));
    // Tests for the key, not for text: an empty or unknown colour still counts as chosen but stays
    // black.
    if (ini.contains(QStringLiteral("color"))) {
        result.colorChosen = true;
        const QColor named(text("color"));
        if (!text("color").isEmpty() && named.isValid())
            result.color = named;
    }
    return result;
}

void ZKTypingFont::write(const QString &file, const QFont &font, const QColor &color)
{
    lv::SettingsFile iniFile(file);
    QSettings &ini = iniFile.ini();
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    ini.setValue(QStringLiteral("family"), font.family());
    ini.setValue(QStringLiteral("size"), QString::number(font.pointSize()));
    ini.setValue(QStringLiteral("bold"), flag(font.bold()));
    ini.setValue(QStringLiteral("italic"), flag(font.italic()));
    ini.setValue(QStringLiteral("underline"), flag(font.underline()));
    ini.setValue(QStringLiteral("color"), color.isValid() ? color.name() : QStringLiteral("#000000"));
    ini.sync();
}
