/*
 * Shows the own nick and presence and lets the user choose another presence. The icon's file name
 * is the state kept: statusText looks the matching text up in the shared presence table, and
 * sendPresence announces that text. A choice in the menu goes through actionTriggered, which
 * updates the icon, the server and the tray together.
 */
#include "zknickwidget.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

#include "kwpresence.h"
#include "kwwidgethelpers.h"
#include "ui_zknickwidget.h"
#include "zktrayicon.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

namespace {

QString stripPicture(const QString &iconName)
{
    return QStringLiteral(":/img/main/") + iconName;
}

} // namespace

zkNickWidget::zkNickWidget(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::zkNickWidget)
{
    ui->setupUi(this);
    ui->leNick->setStyleSheet(QStringLiteral("QLineEdit{border-style:none;background-color:transparent;color:#ffffff}"));
    kw::setTextColor(Qt::white, ui->leNick);
    // A press on the nick belongs to the strip: the whole strip opens the menu.
    ui->leNick->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_menu = new QMenu(this);
    for (const kw::PresenceState &state : kw::presenceStates())
        m_menu->addAction(QIcon(state.menuPicture()), state.text);
    connect(m_menu, &QMenu::triggered, this, &zkNickWidget::actionTriggered);
}

zkNickWidget::~zkNickWidget()
{
    delete ui;
}

void zkNickWidget::setNick(QString nick)
{
    m_nick = nick;
    ui->leNick->setText(nick);
    // A nick too long for the line shows its beginning, not its end.
    ui->leNick->setCursorPosition(0);
}

// Changes the display alone: neither the server nor the tray hears of it. Callers that want it
// announced call sendPresence afterwards.
void zkNickWidget::setStatusIcon(QString iconName)
{
    m_iconName = iconName;
    ui->lbStatus->setPixmap(QPixmap(stripPicture(iconName)));
}

QString zkNickWidget::statusText() const
{
    for (const kw::PresenceState &state : kw::presenceStates()) {
        if (state.iconName() == m_iconName)
            return state.text;
    }
    return QStringLiteral("Unavailable");
}

void zkNickWidget::sendPresence()
{
    const QString text = statusText();
    // statusText's answer for an unknown icon is a marker, not a status to send.
    if (text == QLatin1String("Unavailable"))
        return;
    ZKXmppThread::xmppInstance()->setPresence(text.toStdString());
}

void zkNickWidget::actionTriggered(QAction *action)
{
    QPixmap picture;
    for (const kw::PresenceState &state : kw::presenceStates()) {
        // Entries are recognised by their text, so the menu must keep the table's texts unaltered.
        if (action->text() == state.text) {
            picture.load(stripPicture(state.iconName()));
            // Remembered so that a later sendPresence repeats this choice.
            m_iconName = state.iconName();
        }
    }
    ui->lbStatus->setPixmap(picture);
    ZKXmppThread::xmppInstance()->setPresence(action->text().toStdString());
    ZKUIManager::instance()->trayIcon()->setStatus(action->text());
}

void zkNickWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Blocks until the menu closes; the choice arrives through the triggered signal, so the return
    // value is not needed.
    m_menu->exec(QCursor::pos());
}
