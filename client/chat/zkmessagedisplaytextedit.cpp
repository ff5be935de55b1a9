/*
 * Lays messages into a text document and answers clicks on their links. Headers and bodies wait in
 * one queue, m_pending, which a timer empties in slices; insertHeader and insertBody turn the
 * entries into text, links and pictures. For own messages the header's block number and the
 * receiver are kept under the message id, and the failure tip and the resend link find their
 * message through these two maps. A header must be queued before its body, which records the
 * receiver only once the header is known. slotAnchorClicked resends a message, answers a survey or
 * opens a web address.
 */
#include "zkmessagedisplaytextedit.h"
#include "ui_zkmessagedisplaytextedit.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QMovie>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTimer>
#include <QUuid>

#include "kwchatpictures.h"
#include "kwglobal.h"
#include "lvuilog.h"
#include "zkchatlink.h"
#include "zkmessageformat.h"
#include "zkmessagemanager.h"
#include "zkmessageresend.h"
#include "zkmoviefactory.h"
#include "zkvotewidget.h"

namespace {

const QString HeaderFontFamily = QStringLiteral("微软雅黑");
const int HeaderPointSize = 9;
const QColor OwnHeaderColour(QStringLiteral("#007f3f"));
const QColor PeerHeaderColour(QStringLiteral("#0000ff"));
const QColor TipColour(QStringLiteral("#999999"));
const QString FailedText = QStringLiteral("  发送失败,");
const QString ResendLabel = QStringLiteral("重新发送");
const QString VoteBoxTitle = QStringLiteral("系统消息");
const QString AlreadyVoted = QStringLiteral("亲，您已经投票啦，感谢您的支持！");

// Waiting messages go into the document in slices of about this long, so a
// burst (a thousand unread messages released at once) never stalls the GUI thread.
const qint64 AppendSliceMs = 20;
// A slice grows only while it stays well under its time, and never past this
// many entries: a slice that meets a full relayout (the scroll bar appearing)
// must still end soon.
const int MaxSliceEntries = 64;

// The tip methods recognise a shown tip by the header text ending in this, so showSendFailedTip
// has to insert exactly these two parts in this order.
QString failedTip()
{
    return FailedText + ResendLabel;
}

// Any kind but 0 and 1, such as the -1 passed for the failure tip, gets the font only and leaves
// the colour to the caller.
QTextCharFormat headerFormat(int kind)
{
    QTextCharFormat format;
    format.setFontFamilies({HeaderFontFamily});
    format.setFontPointSize(HeaderPointSize);
    if (kind == 0)
        format.setForeground(OwnHeaderColour);
    else if (kind == 1)
        format.setForeground(PeerHeaderColour);
    return format;
}

// Empty blocks take the plain format, so the gap between messages does not
// grow with the sender's font.
void insertLineBreaks(QTextCursor &cursor, int count)
{
    cursor.beginEditBlock();
    for (int i = 0; i < count; ++i)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.endEditBlock();
}

bool isGif(const QString &file)
{
    return file.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive);
}

} // namespace

ZKMessageDisplayTextEdit::ZKMessageDisplayTextEdit(QWidget *parent)
    : ZKChatTextBrowser(parent)
    , ui(new Ui::ZKMessageDisplayTextEdit)
{
    ui->setupUi(this);
    // Interval 0 fires as soon as the event loop is free. Being single-shot, the timer runs one
    // slice per start; appendSlice starts it again while entries remain.
    m_appendTimer = new QTimer(this);
    m_appendTimer->setSingleShot(true);
    m_appendTimer->setInterval(0);
    connect(m_appendTimer, &QTimer::timeout, this, &ZKMessageDisplayTextEdit::appendSlice);
    loadEmotions();
    setOpenExternalLinks(false);
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ZKMessageDisplayTextEdit::slotAnchorClicked);
}

ZKMessageDisplayTextEdit::~ZKMessageDisplayTextEdit()
{
    delete ui;
}


// Headers and bodies share one list, so they reach the document in call order. Starting a running
// timer only restarts it: a burst of calls still has one timeout pending.
void ZKMessageDisplayTextEdit::appendMsgHeader(QString name, QString time, int kind, int msgId)
{
    Pending entry;
    entry.header = true;
    entry.name = name;
    entry.time = time;
    entry.kind = kind;
    entry.msgId = msgId;
    m_pending.append(entry);
    m_appendTimer->start();
}

void ZKMessageDisplayTextEdit::appendMsgBody(ZKMessage msg, QStringList picFiles)
{
    Pending entry;
    entry.msg = std::move(msg);
    entry.picFiles = picFiles;
    m_pending.append(std::move(entry));
    m_appendTimer->start();
}

void ZKMessageDisplayTextEdit::appendPendingNow()
{
    if (!m_pending.isEmpty())
        insertPending(-1);
}

void ZKMessageDisplayTextEdit::clear()
{
    // Without dropping the queue, messages queued before the call would turn up in the emptied
    // view at the next timeout.
    m_pending.clear();
    m_appendTimer->stop();
    QTextBrowser::clear();
}

// One slice of the waiting messages, sized so that a slice takes about
// AppendSliceMs: the GUI thread paints and answers between slices.
void ZKMessageDisplayTextEdit::appendSlice()
{
    QElapsedTimer clock;
    clock.start();
    insertPending(m_sliceSize);
    const qint64 took = clock.elapsed();
    // Under 5 ms the size doubles, over 20 ms it halves, in between it stays. From the initial 8,
    // three quick slices give 16, 32 and 64, where growth ends; a 30 ms slice then brings it back
    // to 32. The floor of 1 keeps the queue moving.
    if (took < AppendSliceMs / 4)
        m_sliceSize = std::min(m_sliceSize * 2, MaxSliceEntries);
    else if (took > AppendSliceMs)
        m_sliceSize = std::max(m_sliceSize / 2, 1);
    if (!m_pending.isEmpty())
        m_appendTimer->start();
}

// Inserts up to `count` waiting entries (all for a negative count) in one
// edit block, so the document is laid out once for them, and leaves the
// view's cursor at the end, which keeps the newest message in sight.
void ZKMessageDisplayTextEdit::insertPending(int count)
{
    // textCursor() returns a copy, which goes to the end wherever the user's cursor stood. Setting
    // it back below also drops the user's selection.
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (int n = 0; !m_pending.isEmpty() && (count < 0 || n < count); ++n) {
        const Pending entry = m_pending.takeFirst();
        if (entry.header)
            insertHeader(cursor, entry.name, entry.time, entry.kind, entry.msgId);
        else
            insertBody(cursor, entry.msg, entry.picFiles);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void ZKMessageDisplayTextEdit::insertHeader(QTextCursor &cursor, const QString &name, const QString &time, int kind,
                                            int msgId)
{
    cursor.beginEditBlock();
    cursor.insertText(name + QLatin1Char(' ') + time, headerFormat(kind));
    // Taken before the line break below, while the cursor is still in the header's block. Later
    // messages come after it and the tip goes inside it, so neither changes the number.
    if (kind == 0)
        m_headerBlocks.insert(msgId, cursor.blockNumber());
    cursor.endEditBlock();
    insertLineBreaks(cursor, 1);
}

void ZKMessageDisplayTextEdit::insertBody(QTextCursor &cursor, const ZKMessage &msg, const QStringList &picFiles)
{
    if (ZKMessageManager::isSurveyRequest(msg)) {
        showSurvey(cursor);
        return;
    }
    // The receiver is kept only for a sent message whose header is already recorded. resend needs
    // both entries and does nothing when one is absent.
    if (msg.type == ZKMessage::Sent && msg.id >= 0 && m_headerBlocks.contains(int(msg.id)))
        m_sentTo.insert(int(msg.id), QString::fromStdString(msg.msgto));

    QTextCharFormat format;
    format.setFont(ZKMessageFormat::displayFont(msg.font));
    const QColor colour(QString::fromStdString(msg.color));
    if (colour.isValid())
        format.setForeground(colour);

    const QList<ZKMessageFormat::Piece> pieces =
        ZKMessageFormat::parse(QString::fromStdString(msg.msgformat), picFiles, m_emotions);
    cursor.beginEditBlock();
    for (const ZKMessageFormat::Piece &piece : pieces) {
        switch (piece.kind) {
        case ZKMessageFormat::Piece::Text:
        case ZKMessageFormat::Piece::MissingPicture:
            cursor.insertText(piece.text, format);
            break;
        case ZKMessageFormat::Piece::Link:
            insertLink(cursor, piece.text, piece.text, format);
            break;
        case ZKMessageFormat::Piece::Picture:
        case ZKMessageFormat::Piece::Emoticon:
            insertPicture(cursor, piece.text);
            break;
        }
    }
    cursor.endEditBlock();
    // With the last line of the body in block 5, the two breaks leave block 6 empty as the gap,
    // and the next header starts in block 7.
    insertLineBreaks(cursor, 2);
}

void ZKMessageDisplayTextEdit::showSurvey(QTextCursor &cursor)
{
    // A new survey opens the vote again. The flag is one for the whole view, so an answer given
    // through an older survey's link uses up the new vote too.
    m_voted = false;
    QTextCharFormat question;
    question.setForeground(QColor(Qt::darkRed));
    cursor.beginEditBlock();
    cursor.insertText(QStringLiteral("请问您对本次服务是否满意？"), question);
    cursor.endEditBlock();
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    const QList<QPair<ZKChatLink::Kind, QString>> answers = {
        {ZKChatLink::Satisfied, QStringLiteral("满意")},
        {ZKChatLink::General, QStringLiteral("一般")},
        {ZKChatLink::Unsatisfied, QStringLiteral("不满意")},
        {ZKChatLink::Suggestion, QStringLiteral("建议")},
    };
    cursor.beginEditBlock();
    for (qsizetype i = 0; i < answers.size(); ++i) {
        insertLink(cursor, ZKChatLink::surveyTarget(answers.at(i).first), answers.at(i).second, QTextCharFormat());
        if (i + 1 < answers.size())
            cursor.insertText(QString(3, QChar(0x00A0)), QTextCharFormat());
    }
    cursor.endEditBlock();
    insertLineBreaks(cursor, 2);
}

// Links are formats on plain text: the target is never parsed as markup.
void ZKMessageDisplayTextEdit::insertLink(QTextCursor &cursor, const QString &target, const QString &label,
                                          QTextCharFormat format)
{
    // `format` is a copy, so the caller's text format stays free of the anchor. The link colour
    // replaces the foreground passed in, such as the grey of the failure tip.
    format.setAnchor(true);
    format.setAnchorHref(target);
    format.setForeground(palette().link());
    format.setFontUnderline(true);
    cursor.insertText(label, format);
}

void ZKMessageDisplayTextEdit::insertPicture(QTextCursor &cursor, const QString &file)
{
    const QString name = kw::chatImageName(file);
    // A GIF that may not play (or no longer fits the view's pictures) shows
    // as a still, drawn by the view itself.
    QMovie *movie = isGif(file) ? ZKMovieFactory::movieInstance()->createMovie(file) : nullptr;
    if (movie) {
        // The movie has read the file already: its frame saves the document a second read.
        const QPixmap frame = movie->currentPixmap();
        if (!frame.isNull() && chargePicture(name, frame.size())) {
            // The unique connection keeps animate from running twice per frame if the same movie
            // comes back for a second picture. The frame is stored under the name that the image
            // format below carries, which is how the document finds it.
            connect(movie, &QMovie::frameChanged, this, &ZKMessageDisplayTextEdit::animate, Qt::UniqueConnection);
            document()->addResource(QTextDocument::ImageResource, QUrl(name), frame);
        }
    }
    QTextImageFormat image;
    image.setName(name);
    cursor.insertImage(image);
}

void ZKMessageDisplayTextEdit::moveViewCursorToEnd()
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

// The block holding the header of the own message `msgId`; invalid when this
// view shows no such header.
QTextBlock ZKMessageDisplayTextEdit::headerBlock(int msgId)
{
    // The header may still be queued, and m_headerBlocks knows it only after insertion, so the
    // queue is emptied before the lookup.
    appendPendingNow();
    const auto found = m_headerBlocks.constFind(msgId);
    return found == m_headerBlocks.constEnd() ? QTextBlock() : document()->findBlockByNumber(found.value());
}

bool ZKMessageDisplayTextEdit::showSendFailedTip(int msgId)
{
    const QTextBlock block = headerBlock(msgId);
    if (!block.isValid() || block.text().endsWith(failedTip()))
        return false;
    QTextCursor cursor(block);
    // A block's length counts its closing separator, so one less is the end of its text: a block
    // at position 100 with 20 characters has length 21, and the cursor goes to 120.
    cursor.setPosition(block.position() + block.length() - 1);
    QTextCharFormat tip = headerFormat(-1);
    tip.setForeground(TipColour);
    cursor.beginEditBlock();
    cursor.insertText(FailedText, tip);
    insertLink(cursor, ZKChatLink::resendTarget(msgId), ResendLabel, tip);
    cursor.endEditBlock();
    moveViewCursorToEnd();
    return true;
}

void ZKMessageDisplayTextEdit::removeSendFailedTip(int msgId)
{
    const QTextBlock block = headerBlock(msgId);
    if (!block.isValid() || !block.text().endsWith(failedTip()))
        return;
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + block.length() - 1);
    // Selects backwards from the end of the header: 7 characters of FailedText and 4 of
    // ResendLabel, 11 in all. The check above ensures that these are the tip, not the sender's
    // name or the time.
    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, int(failedTip().size()));
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

QMap<QString, QString> ZKMessageDisplayTextEdit::getEmotionMap() const
{
    return m_emotions;
}

void ZKMessageDisplayTextEdit::loadEmotions()
{
    const QDir folder(kw::emoticonFolder());
    if (!folder.exists())
        return;
    // Symbolic links are left out. The name up to the last dot becomes the key, so a.b.gif is
    // found as a.b. The constructor makes the only call, so files added later stay unknown to this
    // view.
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.gif")}, QDir::Files | QDir::NoSymLinks,
                                                     QDir::Unsorted);
    for (const QFileInfo &file : files)
        m_emotions.insert(file.completeBaseName(), file.absoluteFilePath());
}


void ZKMessageDisplayTextEdit::slotAnchorClicked(QUrl url)
{
    // The kind follows from the target alone, so classify has to know the targets that insertLink
    // is given for surveys and resends.
    const ZKChatLink link = ZKChatLink::classify(url);
    switch (link.kind()) {
    case ZKChatLink::Resend:
        resend(link.messageId());
        break;
    case ZKChatLink::Satisfied:
    case ZKChatLink::General:
    case ZKChatLink::Unsatisfied:
    case ZKChatLink::Suggestion:
        showVoteAnswer(link.kind());
        break;
    case ZKChatLink::Web:
        kw::openUrl(link.address());
        break;
    }
}

// Only a message of ours shown in this view, still waiting for its receipt,
// goes out again; one whose receipt came meanwhile just loses its notice.
void ZKMessageDisplayTextEdit::resend(int msgId)
{
    if (!m_headerBlocks.contains(msgId) || !m_sentTo.contains(msgId))
        return;
    const ZKMessageResend::Outcome outcome = ZKMessageResend::resend(msgId, m_sentTo.value(msgId));
    if (outcome == ZKMessageResend::Refused)
        return;
    qCInfo(lvUi).noquote() << (outcome == ZKMessageResend::Resent ? "resent:" : "resend: already confirmed") << msgId;
    removeSendFailedTip(msgId);
}

void ZKMessageDisplayTextEdit::showVoteAnswer(int kind)
{
    if (m_voted) {
        QMessageBox::information(nullptr, VoteBoxTitle, AlreadyVoted);
        return;
    }
    // Set before the box or dialog opens: the vote is used up by the click, even when the
    // suggestion dialog is cancelled.
    m_voted = true;
    switch (kind) {
    case ZKChatLink::Satisfied:
        QMessageBox::information(nullptr, VoteBoxTitle,
                                 QStringLiteral("感谢您对我们服务的认可，您的支持是我们不断前进的动力。"));
        break;
    case ZKChatLink::General:
        QMessageBox::information(nullptr, VoteBoxTitle,
                                 QStringLiteral("开心果，看来我们的服务做的还不够细致，我们会更加努力改进的。"));
        break;
    case ZKChatLink::Unsatisfied:
        QMessageBox::information(nullptr, VoteBoxTitle,
                                 QStringLiteral("亲，先消消气，我们的服务有哪些地方做的不好吗？\n"
                                                "您可以点右边的提交意见提出您宝贵的意见。"));
        break;
    // Suggestion lands here, as slotAnchorClicked passes only the four survey kinds. The dialog
    // lives on the stack, since exec returns only once it is closed.
    default: {
        ZKVoteWidget vote;
        vote.exec();
        break;
    }
    }
}



void ZKMessageDisplayTextEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        const QString image = imageNameAt(event->position().toPoint());
        QMenu *menu = new QMenu();
        // The save menu needs an image under the pointer and a view that cannot take a paste at
        // that moment; otherwise the text menu is shown.
        if (!image.isEmpty() && !canPaste()) {
            setPixToSave(image);
            connect(menu->addAction(QStringLiteral("另存为")), &QAction::triggered, this,
                    &ZKMessageDisplayTextEdit::slotSavePix);
        } else {
            QAction *copyAction = menu->addAction(QStringLiteral("复制"));
            copyAction->setEnabled(textCursor().hasSelection());
            connect(copyAction, &QAction::triggered, this, &QTextEdit::copy);
            connect(this, &QTextEdit::copyAvailable, copyAction, &QAction::setEnabled);
            connect(menu->addAction(QStringLiteral("全部选中")), &QAction::triggered, this, &QTextEdit::selectAll);
        }
        // exec blocks until the menu closes, and the slot of a chosen action has run by then, so
        // the menu and its actions can go at once.
        menu->exec(event->globalPosition().toPoint());
        delete menu;
    }
    QTextBrowser::mousePressEvent(event);
    // The menu has answered a right press; it goes no further up.
    if (event->button() == Qt::RightButton)
        event->accept();
}

void ZKMessageDisplayTextEdit::insertFromMimeData(const QMimeData *source)
{
    // A source that holds both an image and text gives only the image.
    if (!source || !source->hasImage()) {
        QTextBrowser::insertFromMimeData(source);
        return;
    }
    insertPastedImage(qvariant_cast<QImage>(source->imageData()));
}


