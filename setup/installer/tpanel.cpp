/*
 * A bare page widget that leaves its background unfilled.
 */
#include "tpanel.h"

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
}
