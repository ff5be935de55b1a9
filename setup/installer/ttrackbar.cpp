/*
 * Keeps a position within a range and reports changes that can alter the bar's width.
 */
#include "ttrackbar.h"

TTrackBar::TTrackBar(QObject *parent)
    : QObject(parent)
{
}

void TTrackBar::setMin(qint64 value)
{
    if (value > m_max || value == m_min)
        return;
    m_min = value;
    // Clamping again lifts a position that is now below the new minimum.
    setPosition(m_position);
}

void TTrackBar::setMax(qint64 value)
{
    if (value < m_min || value == m_max)
        return;
    m_max = value;
    // Set directly and not through setPosition(), so one call emits a single signal.
    if (m_position > m_max)
        m_position = m_max;
    Q_EMIT signalChange();
}

void TTrackBar::setPosition(qint64 value)
{
    const qint64 clamped = qBound(m_min, value, m_max);
    if (clamped == m_position)
        return;
    m_position = clamped;
    Q_EMIT signalChange();
}

int TTrackBar::barWidth(int fullWidth) const
{
    if (m_max <= 0 || m_position <= 0)
        return 0;
    // The product of two 64-bit values needs 128 bits before the division.
    const __int128 width = static_cast<__int128>(m_position) * fullWidth / m_max;
    return static_cast<int>(width);
}
