#pragma once

#include <optional>

#include <QString>

// The meta elements a game page declares in its source ("win-bar",
// "win-subservers", "aid", "timeout"), read the way the platform's pages
// write them: <meta name="…" content="…">, name first, no blanks in the
// content.
class ZKGamePageMeta
{
public:
    static ZKGamePageMeta parse(const QString &source);

    // At least one meta element of a name and a content, known or not.
    bool found = false;
    // "win-bar": the content's Base64 decoded, as UTF-8 text.
    std::optional<QString> winBar;
    // "win-subservers", as written (with "&amp;").
    std::optional<QString> subServers;
    // "aid"; a page without one counts as the empty id.
    QString aid;
    // "timeout" in seconds; without it a repeated advertisement id never shows again.
    std::optional<quint64> timeout;
};

// The title strip's texts and links from a "win-bar" text: a JSON object
// whose keys are read as text, missing keys and a text that is no object
// giving empty values.
class ZKGameWinBar
{
public:
    static ZKGameWinBar parse(const QString &winBar);

    QString serverName;
    QString announcement;
    QString announcementUrl;
    QString moreUrl;
    QString chargeUrl;
};
