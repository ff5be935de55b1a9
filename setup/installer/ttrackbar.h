#pragma once

#include <QObject>

// The hidden track bar that holds the install progress: a minimum, a maximum
// and a position that always lies between them. A maximum below the minimum
// is ignored; a position outside the range is clamped.
class TTrackBar : public QObject
{
    Q_OBJECT

public:
    explicit TTrackBar(QObject *parent = nullptr);

    qint64 min() const { return m_min; }
    qint64 max() const { return m_max; }
    qint64 position() const { return m_position; }

    void setMin(qint64 value);
    void setMax(qint64 value);
    void setPosition(qint64 value);

    // Width of the part of a `fullWidth` bar that the position fills: position
    // × fullWidth ÷ maximum, rounded toward zero, without overflow; 0 while
    // the maximum is 0 or less.
    int barWidth(int fullWidth) const;

Q_SIGNALS:
    // The position or the maximum changed: the bar's width may have too.
    void signalChange();

private:
    qint64 m_min = 0;
    qint64 m_max = 10;
    qint64 m_position = 0;
};
