#pragma once

#include <QWidget>

// Common base of the client's frameless windows and of the game window. It
// adds nothing but its meta object: the frameless behaviour comes from the
// filters each window installs, and the message manager keeps chat windows
// under this type.
class KWWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KWWidget(QWidget *parent = nullptr);
    ~KWWidget() override;
};
