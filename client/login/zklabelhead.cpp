#include "zklabelhead.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "kwglobal.h"

namespace {

struct Presence {
    const char *text;
    const char *picture;
    const char *name;
};

// Menu order; the name is the file name of the same presence's picture in the
// friends window, which derives the announced presence from it.
const Presence Presences[] = {
    {"我在线上", ":/img/login/status-online.png", "status_online.png"},
    {"游戏中", ":/img/login/status-game.png", "status_game.png"},
    {"离开", ":/img/login/status-leave.png", "status_leave.png"},
    {"忙碌", ":/img/login/status-busy.png", "status_busy.png"},
    {"隐身", ":/img/login/status-stealth.png", "status_stealth.png"},
};

} // namespace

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
    for (const Presence &p : Presences)
        m_menu->addAction(QIcon(QString::fromUtf8(p.picture)), QString::fromUtf8(p.text));
}

void ZKLabelHead::setPhoto(QString path)
{
    m_photoPath = path;
    m_photo.load(path);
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
    for (const Presence &p : Presences) {
        if (action->text() == QString::fromUtf8(p.text)) {
            m_statusIcon.load(QString::fromUtf8(p.picture));
            m_status = QString::fromUtf8(p.name);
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
