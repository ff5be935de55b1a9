/*
 * Moves a widget from x 183 to 300, its size and height kept; prepare() supplies the target, so it
 * precedes start().
 */
#include "zkheadlabelanimation.h"

#include <QRect>
#include <QWidget>

ZKHeadLabelAnimation::ZKHeadLabelAnimation(QObject *parent)
    : QPropertyAnimation(nullptr)
{
    QObject::setParent(parent);
}

void ZKHeadLabelAnimation::prepare(QWidget *label)
{
    setPropertyName("geometry");
    setTargetObject(label);
    setDuration(Duration);
    setStartValue(QRect(183, 311, 60, 60));
    setEndValue(QRect(300, 311, 60, 60));
}
