/*
 * Turns the byte counts of a transfer into labels, a percentage and a bar width, keeping no state.
 * Each figure tests for an unknown total before dividing, and the -1 from percent() is what
 * switches the tray hint to kilobytes.
 */
#include "updateprogress.h"

#include <algorithm>
#include <limits>

namespace {

qint64 kilobytes(qint64 bytes)
{
    // Rounds down: 2047 bytes show as 1KB. A negative count shows as 0.
    return std::max<qint64>(bytes, 0) / 1024;
}

} // namespace

QString UpdateProgress::beginLabel(qint64 total)
{
    if (total <= 0)
        return QStringLiteral("0KB");
    return QStringLiteral("0KB / %1KB").arg(kilobytes(total));
}

QString UpdateProgress::workLabel(qint64 received, qint64 total)
{
    if (total <= 0)
        return QStringLiteral("%1KB").arg(kilobytes(received));
    return QStringLiteral("%1KB / %2KB").arg(kilobytes(received)).arg(kilobytes(total));
}

int UpdateProgress::percent(qint64 received, qint64 total)
{
    if (total <= 0)
        return -1;
    received = std::clamp<qint64>(received, 0, total);
    // received <= total < 2^63 / 100 for any real download; divide first
    // where the product could overflow.
    if (received > std::numeric_limits<qint64>::max() / 100)
        return static_cast<int>(received / (total / 100));
    // Rounds down: 3 of 7 bytes give 300 / 7 = 42.
    return static_cast<int>(received * 100 / total);
}

QString UpdateProgress::workHint(qint64 received, qint64 total)
{
    const int p = percent(received, total);
    if (p < 0)
        return QStringLiteral("正在下载更新 %1KB").arg(kilobytes(received));
    // The last % has no digit after it, so arg() leaves it as a plain sign.
    return QStringLiteral("正在下载更新 %1%").arg(p);
}

int UpdateProgress::barWidth(qint64 received, qint64 total, int trackWidth)
{
    if (total <= 0 || trackWidth <= 0)
        return 0;
    received = std::clamp<qint64>(received, 0, total);
    if (received > std::numeric_limits<qint64>::max() / trackWidth)
        return static_cast<int>(received / (total / trackWidth));
    // 512 of 1024 bytes on a 200 pixel track give 102400 / 1024 = 100 pixels.
    return static_cast<int>(received * trackWidth / total);
}
