#pragma once

#include <QString>

// What the progress window and the tray hint show for a download: kilobytes,
// whole per cent and the bar's width, all in 64-bit arithmetic. A total of 0
// or less means the server announced no length: nothing is divided by it,
// the bar stays empty and the figures give the kilobytes received. More bytes
// than announced count as 100 per cent and the full bar.
class UpdateProgress
{
public:
    // Label at the start of the transfer: "0KB / <total>KB".
    static QString beginLabel(qint64 total);
    // Label for each block: "<received>KB / <total>KB".
    static QString workLabel(qint64 received, qint64 total);
    // Whole per cent received, 0 to 100; -1 when the total is unknown.
    static int percent(qint64 received, qint64 total);
    // Tray hint for each block: "正在下载更新 <per cent>%".
    static QString workHint(qint64 received, qint64 total);
    // Width of the bar on a track `trackWidth` pixels wide.
    static int barWidth(qint64 received, qint64 total, int trackWidth);

    static QString startHint() { return QStringLiteral("0%"); }
    static QString endHint() { return QStringLiteral("更新下载完成"); }
};
