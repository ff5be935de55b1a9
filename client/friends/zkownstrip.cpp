#include "zkownstrip.h"

#include <algorithm>

#include <QGraphicsColorizeEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <gloox/tag.h>

#include "kwglobal.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkheadphoto.h"
#include "zknickwidget.h"
#include "zkvcard.h"
#include "zkxmppthread.h"

namespace {

QString oneLine(const std::string &text)
{
    return QString::fromStdString(text).remove(QLatin1Char('\n'));
}

} // namespace

ZKOwnStrip::ZKOwnStrip(zkNickWidget *nick, QLineEdit *mood, QLabel *photo, QObject *parent)
    : QObject(parent)
    , m_nick(nick)
    , m_mood(mood)
    , m_photo(photo)
{
    connect(m_mood, &QLineEdit::textEdited, this, [this] { m_moodEdited = true; });
    m_mood->installEventFilter(this);
    m_photo->installEventFilter(this);
}

void ZKOwnStrip::showInfo(const zkVCard &card)
{
    m_nick->setNick(QString::fromStdString(card.nick_name.empty() ? card.username : card.nick_name));
    showMood(card);
}

void ZKOwnStrip::showPhoto(const zkVCard &card)
{
    QString small, large;
    zkFriendsDatas::datasInstance()->localHpPath(QString::fromStdString(card.avatar), small, large);
    m_photoPath = large;
    m_photo->setPixmap(ZKHeadPhoto::load(large));
}

void ZKOwnStrip::showCardAgain(const zkVCard &card)
{
    m_nick->setNick(QString::fromStdString(card.nick_name.empty() ? card.username : card.nick_name));
    if (!m_moodEdited && !m_moodPending)
        showMood(card);
    showPhoto(card);
}

void ZKOwnStrip::showOffline(bool offline)
{
    for (QWidget *w : {static_cast<QWidget *>(m_nick), static_cast<QWidget *>(m_photo)}) {
        if (offline) {
            auto *effect = new QGraphicsColorizeEffect(w);
            effect->setColor(Qt::darkGray);
            w->setGraphicsEffect(effect);
        } else {
            w->setGraphicsEffect(nullptr);
        }
    }
}

void ZKOwnStrip::showMood(const zkVCard &card)
{
    m_moodEdited = false;
    m_moodPending = false;
    m_mood->setMaxLength(MoodMaxLength);
    m_mood->setText(kw::getSomeChar(oneLine(card.signature), MoodWidth));
    m_mood->setCursorPosition(0);
}

bool ZKOwnStrip::eventFilter(QObject *watched, QEvent *event)
{
    // The line shows the signature shortened; it is edited whole.
    if (watched == m_mood && event->type() == QEvent::FocusIn && !m_moodEdited && !m_moodPending) {
        const QString whole = oneLine(zkFriendsDatas::datasInstance()->getSelfCard().signature);
        m_mood->setMaxLength(std::max(MoodMaxLength, int(whole.size())));
        m_mood->setText(whole);
        m_mood->end(false);
    }
    if (watched != m_photo)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            emit photoPressed();
        return true;
    case QEvent::Enter:
        m_photo->setCursor(Qt::PointingHandCursor);
        return true;
    case QEvent::Leave:
        m_photo->setCursor(Qt::ArrowCursor);
        return true;
    default:
        return false;
    }
}

void ZKOwnStrip::storeMood()
{
    // Every end of editing stores the own card again, changed or not. Where
    // the user typed nothing the line may show the signature shortened: the
    // card is then stored as it stands, never with the shortened text. An
    // edit that could not be stored yet stays in the line, pending: Return
    // in the line tries it again.
    const bool edited = m_moodEdited || (m_moodPending && m_mood->hasFocus());
    m_moodEdited = false;
    const QString text = m_mood->text();
    m_mood->clearFocus();
    m_mood->setCursorPosition(0);

    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    zkVCard card = datas->getSelfCard();
    if (!edited && m_moodPending)
        return;
    if (!datas->selfCardKnown()) {
        // Stored on a card the server never gave, the mood would wipe every
        // other field there. With nothing typed there is nothing to keep.
        if (!edited) {
            showMood(card);
            return;
        }
        ZKXmppThread::xmppInstance()->requestOwnCard();
        m_mood->setText(text);
        m_mood->setCursorPosition(0);
        m_moodPending = true;
        zkFriendsFrame::showMessage(false, kw::codec("提示"), kw::codec("个人资料尚未取得,没有保存,请稍后再试."));
        return;
    }
    if (edited)
        card.signature = text.toStdString();
    gloox::Tag *element = card.tag();
    auto *stored = new zkVCard(element);
    delete element;
    // The server keeps the avatar relative to the static-file server.
    stored->avatar = zkFriendsDatas::serverAvatar(QString::fromStdString(stored->avatar)).toStdString();
    ZKXmppThread::xmppInstance()->storeCard(stored);
    datas->setSelfcard(card);
    showMood(card);
}
