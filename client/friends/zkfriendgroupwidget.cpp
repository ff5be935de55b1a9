#include "zkfriendgroupwidget.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>

#include "ui_zkfriendgroupwidget.h"
#include "zkfriendsdatas.h"
#include "zkuimanager.h"

namespace {
const char *const UpArrow = ":/img/main/label_up_arrow.png";
const char *const DownArrow = ":/img/main/label_down_arrow.png";
const qint64 BlinkCountWrap = 10000;
} // namespace

zkFriendGroupWidget::zkFriendGroupWidget(int mode, QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::zkFriendGroupWidget)
    , m_mode(mode)
{
    ui->setupUi(this);
    setStyleSheet(QStringLiteral("QWidget{border-style:none;background-color:transparent;}"));
    setAutoFillBackground(true);
    ui->lbGroup->setStyleSheet(QStringLiteral("QLabel{border-style:none;background-color:transparent;color:#333333}"));
    // Group names come from the roster: shown as they are, never as markup.
    ui->lbGroup->setTextFormat(Qt::PlainText);
    ui->lbArrow->setPixmap(QPixmap(QLatin1String(mode == 1 ? DownArrow : UpArrow)));

    m_timer = new QTimer(this);
    m_timer->setInterval(BlinkIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &zkFriendGroupWidget::slotTimer);
    // Presence reaches the friend tree's headers through the tree's own
    // presence path (it recounts each changed group once per event-loop turn);
    // unread notices are few and come to every header.
    connect(ZKUIManager::instance(), &ZKUIManager::signalRecMessage, this, &zkFriendGroupWidget::slotRecMessage);
    installEventFilter(this);
}

zkFriendGroupWidget::~zkFriendGroupWidget()
{
    delete ui;
}

void zkFriendGroupWidget::setGroupName(QString name)
{
    m_name = name;
    updateCount();
}

QString zkFriendGroupWidget::groupName() const
{
    return m_name;
}

QString zkFriendGroupWidget::text() const
{
    return ui->lbGroup->text();
}

void zkFriendGroupWidget::updateCount()
{
    if (m_mode != -1) {
        ui->lbGroup->setText(m_name);
        return;
    }
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    const QString self = m_selfKey.isEmpty()
        ? zkFriendsDatas::rosterKey(QString::fromStdString(datas->getSelfCard().username))
        : m_selfKey;
    int online = 0;
    int total = 0;
    datas->countGroup(m_name, self, online, total);
    showCount(online, total);
}

void zkFriendGroupWidget::showCount(int online, int total)
{
    if (m_mode != -1)
        ui->lbGroup->setText(m_name);
    else
        ui->lbGroup->setText(QStringLiteral("%1[%2/%3]").arg(m_name).arg(online).arg(total));
}

void zkFriendGroupWidget::showOpen(bool open)
{
    ui->lbArrow->setPixmap(QPixmap(QLatin1String(open ? DownArrow : UpArrow)));
}

void zkFriendGroupWidget::slotUserStatus(std::string user, std::string)
{
    if (zkFriendsDatas::datasInstance()->getGroupOfOneUser(QString::fromStdString(user)).contains(m_name))
        updateCount();
}

void zkFriendGroupWidget::slotRecMessage(ZKMessage msg)
{
    if (msg.type != ZKMessage::Sent && msg.type != ZKMessage::Received)
        return;
    if (!m_timer->isActive())
        m_timer->start();
}

bool zkFriendGroupWidget::isBlinking() const
{
    return m_timer->isActive();
}

void zkFriendGroupWidget::setBlinkIntervalForTesting(int ms)
{
    m_timer->setInterval(ms);
}

void zkFriendGroupWidget::showLabels(bool shown)
{
    ui->lbGroup->setVisible(shown);
    ui->lbArrow->setVisible(shown);
}

void zkFriendGroupWidget::slotTimer()
{
    if (m_blinkCount > BlinkCountWrap)
        m_blinkCount = 0;
    showLabels(true);
    if (!zkFriendsDatas::datasInstance()->groupHasAnyOf(m_name, ZKUIManager::instance()->unreadList())) {
        m_timer->stop();
        return;
    }
    showLabels(m_blinkCount % 2 != 0);
    ++m_blinkCount;
}

bool zkFriendGroupWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::MouseButtonPress && m_tree) {
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton) {
            const QPoint at = m_tree->viewport()->mapFromGlobal(press->globalPosition().toPoint());
            if (QTreeWidgetItem *row = m_tree->itemAt(at)) {
                const bool open = !row->isExpanded();
                row->setExpanded(open);
                showOpen(open);
            }
        }
    }
    return KWWidget::eventFilter(watched, event);
}
