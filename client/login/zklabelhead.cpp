#include "zklabelhead.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "kwglobal.h"
#include "kwpresence.h"
#include "kwwidgethelpers.h"

ZKLabelHead::ZKLabelHead(QWidget *parent)
    : QLabel(parent)
{
    init();
}

void ZKLabelHead::init()
{
    m_photo.load(kw::codec(":/img/headphoto/1_60.png"));
    m_statusIcon.load(QStringLiteral(":/img/login/status-online.png"));
    m_status = QStringLiteral("status_online.png");
    setFixedSize(PhotoSize, PhotoSize);
    m_menu = new QMenu(this);
    connect(m_menu, &QMenu::triggered, this, &ZKLabelHead::actionTriggered);
    for (const kw::PresenceState &state : kw::presenceStates())
        m_menu->addAction(QIcon(state.menuPicture()), state.text);
}

void ZKLabelHead::setPhoto(QString path)
{
    m_photoPath = path;
    // Fitted to the top below, aspect kept: read no larger than that.
    m_photo = kw::outsidePicture(path, QSize(PhotoSize, PhotoSize));
    update();
}

QString ZKLabelHead::photoPath()
{
    return m_photoPath;
}

QString ZKLabelHead::status()
{
    return m_status;
}

void ZKLabelHead::actionTriggered(QAction *action)
{
    // The name is the file name of the same presence's picture in the
    // friends window, which derives the announced presence from it.
    for (const kw::PresenceState &state : kw::presenceStates()) {
        if (action->text() == state.text) {
            m_statusIcon.load(state.menuPicture());
            m_status = state.iconName();
            break;
        }
    }
    update();
}

void ZKLabelHead::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && pos.x() > width() - MenuCorner && pos.y() > height() - MenuCorner) {
        m_menu->exec(QCursor::pos());
        return;
    }
    // Anything else goes on to the login window, which is dragged by it.
    event->ignore();
}

void ZKLabelHead::paintEvent(QPaintEvent *)
{
    // Fitted once into 60 x 60 with the aspect ratio kept; later paints find it fitted.
    const QSize fitted = m_photo.size().scaled(PhotoSize, PhotoSize, Qt::KeepAspectRatio);
    if (!m_photo.isNull() && m_photo.size() != fitted)
        m_photo = m_photo.scaled(PhotoSize, PhotoSize, Qt::KeepAspectRatio, Qt::FastTransformation);
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_photo);
    painter.drawPixmap(IconPos, IconPos, m_statusIcon);
}
