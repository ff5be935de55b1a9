#pragma once

#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

// Moves a frameless window with the pointer while the left button, pressed
// inside the window, is held.
class KWWindowDrag
{
public:
    void press(const QMouseEvent *event)
    {
        if (event->button() == Qt::LeftButton) {
            m_pressed = true;
            m_offset = event->position().toPoint();
        }
    }

    void release(const QMouseEvent *event)
    {
        if (event->button() == Qt::LeftButton)
            m_pressed = false;
    }

    // Follows the pointer; false when no drag is under way.
    bool follow(QWidget *window, const QMouseEvent *event) const
    {
        if (!m_pressed)
            return false;
        window->move(event->globalPosition().toPoint() - m_offset);
        return true;
    }

private:
    bool m_pressed = false;
    QPoint m_offset;
};
