#pragma once

#include <QString>

// A tool tip that shows `text` as it stands: Qt reads a tip that looks like
// markup as rich text, which would load the pictures it names (a FIFO or a
// device among them). Longer texts are cut to `limit` characters and "…".
inline QString zkPlainToolTip(const QString &text, int limit = 2000)
{
    if (text.isEmpty())
        return QString();
    const QString shown = text.size() > limit ? text.left(limit) + QStringLiteral("…") : text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + shown.toHtmlEscaped() + QStringLiteral("</p>");
}
