/*
 * Constructs a widget that adds no behaviour or state to QWidget.
 */
#include "kwwidget.h"

KWWidget::KWWidget(QWidget *parent)
    : QWidget(parent)
{
}

KWWidget::~KWWidget() = default;
