#include "zkchatframe.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>

#include "kwglobal.h"
#include "zkmessagemanager.h"
#include "zksizeablewidgetfilter.h"

namespace {

// A picture's file name comes from the sender: keep only its last part, so
// that no message can write outside the temporary folder.
QString safePictureName(const std::string &name)
{
    const QString base = QFileInfo(QString::fromStdString(name)).fileName();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    return base;
}

} // namespace

ZKChatFrame::ZKChatFrame(QWidget *parent)
    : KWWidget(parent)
{
    setObjectName(QStringLiteral("ZKChatFrame"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(545, 515);
    setMinimumSize(545, 515);

    m_maximize = new QToolButton(this);
    m_maximize->setObjectName(QStringLiteral("maximize"));
    m_maximize->setFocusPolicy(Qt::NoFocus);
    m_maximize->setFixedSize(27, 22);
    setMaxButtonPictures(QStringLiteral("max"));
    connect(m_maximize, &QToolButton::clicked, this, &ZKChatFrame::slotMaxOrNormal);

    m_filter = new ZKSizeableWidgetFilter(this);
    m_filter->setNinePara(98, 2, 2, 2, QStringLiteral(":/img/chat/chat_back.png"));
    connect(m_filter, &ZKSizeableWidgetFilter::signalMaxOrNormal, this, &ZKChatFrame::slotMaxOrNormal);
}

ZKChatFrame::~ZKChatFrame()
{
    unregister();
}

void ZKChatFrame::setUserData(UserData user)
{
    m_user = user;
    QString title = QString::fromStdString(user.card.nick_name);
    if (title.isEmpty())
        title = QString::fromStdString(user.card.username);
    if (title.isEmpty())
        title = kw::replaceStr(QString::fromStdString(user.name), RevertAt);
    setWindowTitle(title);
}

void ZKChatFrame::appendMessage(ZKMessage msg)
{
    const QString folder = ZKMessageManager::mmInstance()->tempDir();
    for (const auto &picture : std::as_const(msg.filenames)) {
        const QString name = safePictureName(picture.first);
        if (name.isEmpty() || picture.second.empty())
            continue;
        QFile file(folder + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::fromBase64(QByteArray::fromStdString(picture.second)));
    }
    m_messages.append(msg);
}

void ZKChatFrame::slotMaxOrNormal()
{
    if (isMaximized()) {
        showNormal();
        setMaxButtonPictures(QStringLiteral("max"));
        m_maxState = QStringLiteral("normal");
    } else {
        setMaxButtonPictures(QStringLiteral("restore"));
        showMaximized();
        m_maxState = QStringLiteral("max");
    }
    activateWindow();
}

void ZKChatFrame::closeEvent(QCloseEvent *event)
{
    KWWidget::closeEvent(event);
    if (event->isAccepted())
        unregister();
}

void ZKChatFrame::unregister()
{
    // Removed by pointer: the window may have been registered under a name
    // other than the one its record carries (a stranger's record has none).
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const QList<QString> peers = mm->chatFrameList();
    for (const QString &peer : peers) {
        if (mm->getChatFrame(peer) == this)
            mm->romoveChatFrame(peer);
    }
}

void ZKChatFrame::setMaxButtonPictures(const QString &kind)
{
    m_maximize->setStyleSheet(QStringLiteral(
        "QToolButton{border:none;border-image:url(:/img/chat/button_%1_normal.png);}"
        "QToolButton:hover{border:none;border-image:url(:/img/chat/button_%1_hover.png);}"
        "QToolButton:pressed{border:none;border-image:url(:/img/chat/button_%1_active.png);}")
                                  .arg(kind));
}
