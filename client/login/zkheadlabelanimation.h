#pragma once

#include <QPropertyAnimation>

class QWidget;

// Slides the login window's head label to the right while a login runs.
class ZKHeadLabelAnimation : public QPropertyAnimation
{
public:
    static constexpr int Duration = 500;

    explicit ZKHeadLabelAnimation(QObject *parent = nullptr);

    void prepare(QWidget *label);
};
