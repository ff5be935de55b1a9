#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The chat window's typing font and colour as kept in the user's "font.ini"
// (QSettings INI, keys family, size, bold, italic, underline, color, no group).
// Shared by all chat windows of the user: the last one to close wins.
class ZKTypingFont
{
public:
    QFont font;
    QColor color = Qt::black;
    // The file named a colour key (even an empty one): the colour button
    // shows as chosen.
    bool colorChosen = false;

    // Starts from `base` (the input box's own font) and black; every key that
    // is present and not empty replaces its part. A missing or unreadable file
    // leaves the defaults.
    static ZKTypingFont read(const QString &file, const QFont &base);
    // Writes all six keys; the colour as "#rrggbb" (black for an invalid one).
    static void write(const QString &file, const QFont &font, const QColor &color);
};
