#pragma once

#include <QWidget>

// A page of the installer laid over the window's background picture. It
// paints no background of its own, so what its parent shows behind it (the
// picture and the parent's other pictures) shows through its empty areas;
// the window's backing store paints parent and panel in one off-screen pass,
// so nothing flickers.
class TPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TPanel(QWidget *parent = nullptr);
};
