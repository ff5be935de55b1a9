#pragma once

#include <QList>
#include <QPointer>
#include <QTableWidget>

class QToolButton;
class ZKMovie;

// The chat window's emoticon pop-up: one GIF of the emoticon folder a cell,
// in columns of Columns. A cell plays its emoticon only while the pop-up
// shows it. A press outside the pop-up hides it.
class ZKEmotionTable : public QTableWidget
{
    Q_OBJECT

public:
    static constexpr int Columns = 5;
    static constexpr int CellSize = 64;
    // The property of a cell's label that holds its emoticon file.
    static constexpr const char *FileProperty = "emoticonFile";

    // `button` opens the pop-up; it is given back its hover picture when the
    // pop-up closes.
    ZKEmotionTable(QToolButton *button, QWidget *parent);

    // The emoticon file of a cell, empty for an empty cell.
    QString fileAt(int row, int col) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();
    void wakeEmoticons();

    QToolButton *m_button = nullptr;
    QList<QPointer<ZKMovie>> m_movies;
};
