#include "zkemotiontable.h"

#include <QCursor>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>

#include "kwchatpictures.h"
#include "kwglobal.h"
#include "zkmoviefactory.h"

ZKEmotionTable::ZKEmotionTable(QToolButton *button, QWidget *parent)
    : QTableWidget(parent)
    , m_button(button)
{
    setWindowFlags(Qt::Popup);
    verticalScrollBar()->setStyleSheet(scrollBarVerStyle);
    horizontalScrollBar()->setStyleSheet(scrollBarHorStyle);
    setMouseTracking(true);
    installEventFilter(this);
    setAutoScroll(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    fill();
}

void ZKEmotionTable::fill()
{
    const QDir folder(kw::emoticonFolder());
    if (!folder.exists())
        return;
    // In name order, letter case aside, as the folder lists on the system the
    // emoticons were made for; the listing order of this file system is arbitrary.
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    setColumnCount(Columns);
    setRowCount((int(files.size()) + Columns - 1) / Columns);
    for (int row = 0; row < rowCount(); ++row)
        setRowHeight(row, CellSize);
    for (int col = 0; col < Columns; ++col)
        setColumnWidth(col, CellSize);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    for (int k = 0; k < files.size(); ++k) {
        const QString path = files.at(k).absoluteFilePath();
        // Any other file leaves its cell empty; so does one the input box
        // could not send (a link, an empty or oversized file).
        if (files.at(k).suffix() != QLatin1String("gif") || !kw::isChatPicture(path))
            continue;
        auto *label = new QLabel;
        label->setAlignment(Qt::AlignCenter);
        label->setProperty(FileProperty, path);
        if (ZKMovie *movie = ZKMovieFactory::movieInstance()->createMovie(path, label, [label, this] {
                return isVisible() && label->isVisible() && !label->visibleRegion().isEmpty();
            })) {
            connect(movie, &ZKMovie::frameChanged, label,
                    [label, movie] { label->setPixmap(movie->currentPixmap()); });
            if (!movie->currentImage().isNull())
                label->setPixmap(movie->currentPixmap());
            m_movies.append(movie);
        }
        setCellWidget(k / Columns, k % Columns, label);
    }
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ZKEmotionTable::wakeEmoticons);
}

QString ZKEmotionTable::fileAt(int row, int col) const
{
    auto *label = qobject_cast<QLabel *>(cellWidget(row, col));
    return label ? label->property(FileProperty).toString() : QString();
}

void ZKEmotionTable::wakeEmoticons()
{
    for (const QPointer<ZKMovie> &movie : std::as_const(m_movies)) {
        if (movie)
            movie->wake();
    }
}

bool ZKEmotionTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return QTableWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Show) {
        // Once the cells have their places.
        QMetaObject::invokeMethod(this, &ZKEmotionTable::wakeEmoticons, Qt::QueuedConnection);
        return false;
    }
    if (event->type() == QEvent::Hide) {
        // The pop-up held the mouse while it was open, so the button never
        // saw the pointer leave: without this it keeps its hover picture.
        if (m_button) {
            m_button->setAttribute(Qt::WA_UnderMouse,
                                   m_button->rect().contains(m_button->mapFromGlobal(QCursor::pos())));
            m_button->update();
        }
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    const QRect area(mapToGlobal(QPoint(0, 0)), size());
    const bool inside = at.x() > area.left() && at.x() < area.left() + area.width() && at.y() > area.top()
        && at.y() < area.top() + area.height();
    if (!inside)
        hide();
    return true;
}
