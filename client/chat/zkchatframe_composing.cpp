// The composing half of the chat window: the font bar, the send key, quick
// replies, emoticons, screenshots and picked pictures.
#include "ui_zkchatframe.h"
#include "zkchatframe.h"

#include <QAction>
#include <QColorDialog>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTextCharFormat>
#include <QTextCursor>

#include "kwchatpictures.h"
#include "kwglobal.h"
#include "kwmessagepictures.h"
#include "kwwidgethelpers.h"
#include "lvsettingsfile.h"
#include "zkquickreplyfile.h"
#include "zkscreenshotlabel.h"
#include "zktypingfont.h"
#include "zkuimanager.h"

namespace {

// These hooks are shared by all chat windows; while one is empty, the real dialog or an unprepared
// capture surface is used.
std::function<QString()> g_openFileNameProvider;
std::function<QColor(const QColor &)> g_colorProvider;
std::function<void(ZKScreenshotLabel *)> g_screenshotPreparer;

} // namespace

// Both actions are plain checkable entries without an exclusive group, so the two trigger slots
// keep exactly one of them checked. Enter starts checked to agree with the initial value of
// m_sendShortcut.
void ZKChatFrame::initSendKey()
{
    m_sendKeyMenu = new QMenu(this);
    m_enterAction = m_sendKeyMenu->addAction(QStringLiteral("按Enter键发送"));
    m_enterAction->setData(QStringLiteral("enter"));
    m_enterAction->setCheckable(true);
    m_enterAction->setChecked(true);
    connect(m_enterAction, &QAction::triggered, this, &ZKChatFrame::slotEnterTrigger);
    m_ctrlEnterAction = m_sendKeyMenu->addAction(QStringLiteral("按Ctrl+Enter键发送"));
    m_ctrlEnterAction->setData(QStringLiteral("ctrlenter"));
    m_ctrlEnterAction->setCheckable(true);
    connect(m_ctrlEnterAction, &QAction::triggered, this, &ZKChatFrame::slotCtrlTrigger);
}

// The saved font and colour go into the members before any control is touched, because the
// controls' slots write back into m_inputFont and apply m_inputColor.
void ZKChatFrame::initFontBar()
{
    ui->widgetFont->hide();
    ui->cbFontType->setWritingSystem(QFontDatabase::Any);
    const ZKTypingFont typing = ZKTypingFont::read(ownSettingsDir() + QStringLiteral("font.ini"), ui->textEdit->font());
    m_inputFont = typing.font;
    m_inputColor = typing.color;
    // Setting a control runs its slot, which re-sets the (empty) input box.
    ui->cbFontType->setCurrentFont(m_inputFont);
    // The list index is the point size less 8, so 8 points selects entry 0 and 12 points entry 4.
    // A font sized in pixels reports -1, gives -9 and leaves the list as it is.
    const int sizeIndex = m_inputFont.pointSize() - 8;
    if (sizeIndex >= 0 && sizeIndex < ui->cbFontSize->count())
        ui->cbFontSize->setCurrentIndex(sizeIndex);
    ui->tbBold->setChecked(m_inputFont.bold());
    ui->tbItalic->setChecked(m_inputFont.italic());
    ui->tbUnderline->setChecked(m_inputFont.underline());
    if (typing.colorChosen)
        ui->tbColor->setChecked(true);
    // A control that already had the wanted state emits nothing, so its slot may not have run.
    // Font and colour are therefore applied here once more, whatever the controls did.
    ui->textEdit->setCurrentFont(m_inputFont);
    ui->textEdit->setFont(m_inputFont);
    ui->textEdit->setTextColor(m_inputColor);
}

void ZKChatFrame::on_tbFont_toggled(bool checked)
{
    ensureForm();
    ui->widgetFont->setVisible(checked);
    kw::setWidgetPalette(ui->widgetFont, checked ? QColor(QStringLiteral("#dfeaf3")) : QColor(Qt::transparent));
}

// The new font (and colour) is merged over everything the box holds, so its
// pictures and emoticons stay and typed text that looks like markup stays text.
void ZKChatFrame::resetInput(bool withColour)
{
    // FontPropertiesAll also carries the properties left at their defaults, so the merge can take
    // bold or italic away as well as add it. Without withColour the format has no foreground and
    // the text keeps the colours it has.
    QTextCharFormat format;
    format.setFont(m_inputFont, QTextCharFormat::FontPropertiesAll);
    if (withColour)
        format.setForeground(m_inputColor);
    ui->textEdit->setFont(m_inputFont);
    QTextCursor all(ui->textEdit->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    // An empty box has no characters to merge into; this gives the next typed character the new
    // format.
    ui->textEdit->mergeCurrentCharFormat(format);
}

void ZKChatFrame::on_tbBold_toggled(bool checked)
{
    ensureForm();
    m_inputFont.setBold(checked);
    resetInput(false);
}

void ZKChatFrame::on_tbItalic_toggled(bool checked)
{
    ensureForm();
    m_inputFont.setItalic(checked);
    resetInput(false);
}

void ZKChatFrame::on_tbUnderline_toggled(bool checked)
{
    ensureForm();
    m_inputFont.setUnderline(checked);
    resetInput(false);
}

void ZKChatFrame::on_tbColor_clicked()
{
    ensureForm();
    // A click flips a checkable button, so it is set back to pressed here and stays down even
    // after a second click or a cancelled dialog.
    ui->tbColor->setChecked(true);
    const QColor chosen = g_colorProvider ? g_colorProvider(m_inputColor) : QColorDialog::getColor(m_inputColor, this);
    // A cancelled dialog keeps the colour the user had.
    if (chosen.isValid())
        m_inputColor = chosen;
    resetInput(true);
}

void ZKChatFrame::on_cbFontType_currentIndexChanged(int)
{
    ensureForm();
    m_inputFont.setFamily(ui->cbFontType->currentText());
    resetInput(true);
}

void ZKChatFrame::on_cbFontSize_currentIndexChanged(int)
{
    ensureForm();
    // Text that is not a number converts to 0, and the font then keeps its size.
    const int size = ui->cbFontSize->currentText().toInt();
    if (size > 0)
        m_inputFont.setPointSize(size);
    resetInput(true);
}

void ZKChatFrame::formatChanged()
{
    ensureForm();
    // Setting the colour can make the box emit its own format signals. They are held back until
    // this returns, so the slot cannot set itself off through them.
    const QSignalBlocker block(ui->textEdit);
    ui->textEdit->setTextColor(m_inputColor);
}

void ZKChatFrame::slotEnterTrigger()
{
    ensureForm();
    m_sendShortcut = QStringLiteral("enter");
    // Choosing the entry that is already checked would uncheck it, hence the explicit true.
    // setChecked does not emit triggered, so the two slots do not call each other.
    m_enterAction->setChecked(true);
    m_ctrlEnterAction->setChecked(false);
    saveSendShortcut();
}

void ZKChatFrame::slotCtrlTrigger()
{
    ensureForm();
    m_sendShortcut = QStringLiteral("ctrlenter");
    m_ctrlEnterAction->setChecked(true);
    m_enterAction->setChecked(false);
    saveSendShortcut();
}

void ZKChatFrame::saveSendShortcut()
{
    lv::SettingsFile ini(ownSettingsDir() + QStringLiteral("sendshortcut.ini"));
    ini->setValue(QStringLiteral("SendShortcut"), m_sendShortcut);
}

// False tells the caller that the key is still to be handled; true means it was used up here,
// either by sending or by a line break.
bool ZKChatFrame::handleSendKey(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Exactly Control: the keypad Enter carries the keypad modifier too, so
    // Ctrl with it counts as no Ctrl, as do Shift and Alt.
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    // Sends when the use of Ctrl matches the mode. In "enter" mode a plain Enter gives false ==
    // false and sends, while Ctrl+Enter gives true == false and breaks the line; in "ctrlenter"
    // mode it is the other way round.
    const bool sends = ctrl == (m_sendShortcut == QLatin1String("ctrlenter"));
    if (sends)
        on_pbSend_clicked();
    else
        ui->textEdit->insertPlainText(QStringLiteral("\n"));
    return true;
}

void ZKChatFrame::setOpenFileNameProviderForTesting(std::function<QString()> provider)
{
    g_openFileNameProvider = std::move(provider);
}

void ZKChatFrame::setColorProviderForTesting(std::function<QColor(const QColor &)> provider)
{
    g_colorProvider = std::move(provider);
}

void ZKChatFrame::setScreenshotPreparerForTesting(std::function<void(ZKScreenshotLabel *)> preparer)
{
    g_screenshotPreparer = std::move(preparer);
}

void ZKChatFrame::buildEmotionTable()
{
    m_emotionTable = new ZKEmotionTable(ui->tbExpress, this);
    connect(m_emotionTable, &QTableWidget::cellClicked, this, &ZKChatFrame::slotCellClicked);
}

void ZKChatFrame::on_tbExpress_clicked()
{
    ensureForm();
    // The pop-up takes global coordinates. In a window 600 high its top is at 600 - 352 = 248 and,
    // being 180 high, it ends at 428, which is 172 above the window's bottom.
    m_emotionTable->move(mapToGlobal(QPoint(2, height() - EmotionTableRise)));
    m_emotionTable->resize(EmotionTableWidth, EmotionTableHeight);
    m_emotionTable->show();
}

void ZKChatFrame::slotCellClicked(int row, int col)
{
    ensureForm();
    m_emotionTable->hide();
    // A cell without a file closes the pop-up and inserts nothing.
    const QString file = m_emotionTable->fileAt(row, col);
    if (file.isEmpty())
        return;
    ui->textEdit->insertPicture(file);
}

void ZKChatFrame::on_tbQuickReply_clicked()
{
    ensureForm();
    // Only read: the file is the quick-reply editor's.
    const QStringList replies = ZKQuickReplyFile::read();
    if (replies.isEmpty())
        return;
    // The menu lives on the stack: exec returns only after a choice or a dismissal, so the action
    // passed to slotQuickReply still exists while that slot runs.
    QMenu menu;
    connect(&menu, &QMenu::triggered, this, &ZKChatFrame::slotQuickReply);
    for (const QString &reply : replies) {
        // A menu reads "&" as a mnemonic and a tab as the start of a shortcut.
        QString shown = reply;
        shown.replace(QLatin1Char('&'), QLatin1String("&&")).replace(QLatin1Char('\t'), QLatin1Char(' '));
        // The unchanged reply travels as the action's data: "A&B" is listed as "A&&B" but goes
        // into the box as "A&B".
        menu.addAction(shown)->setData(reply);
    }
    menu.exec(QCursor::pos());
}

void ZKChatFrame::slotQuickReply(QAction *ac)
{
    ensureForm();
    // An action without data offers its visible text instead.
    const QString reply = ac->data().isValid() ? ac->data().toString() : ac->text();
    ui->textEdit->clear();
    // Clearing can also reset the current character format, so the user's font and colour are put
    // back before the reply goes in. It is inserted as plain text, so markup in it is not
    // interpreted.
    resetInput(true);
    ui->textEdit->insertPlainText(reply);
}

void ZKChatFrame::on_tbPrintScreen_clicked()
{
    ensureForm();
    auto *label = new ZKScreenshotLabel(nullptr);
    // The surface has no parent; the guarded pointer turns null by itself when the surface is
    // deleted.
    m_screenshot = label;
    connect(label, &ZKScreenshotLabel::signalPixFile, this, &ZKChatFrame::slotGetScreenshotPix);
    connect(label, &ZKScreenshotLabel::signalEnd, this, &ZKChatFrame::slotShotEnd);
    if (g_screenshotPreparer)
        g_screenshotPreparer(label);
    // The shortcut is off from before the capture begins until slotShotEnd turns it on again, so a
    // second capture cannot be started by key meanwhile. The signals are connected before begin
    // for the same reason of order: an early end must not be missed.
    ZKUIManager::instance()->setScreenshotShortcutEnabled(false);
    label->begin();
}

void ZKChatFrame::slotGetScreenshotPix(QString fileName)
{
    ensureForm();
    ui->textEdit->insertPicture(fileName);
}

void ZKChatFrame::slotShotEnd()
{
    ZKUIManager::instance()->setScreenshotShortcutEnabled(true);
}

void ZKChatFrame::on_tbTrans_clicked()
{
    ensureForm();
    const QString chosen = g_openFileNameProvider
        ? g_openFileNameProvider()
        : QFileDialog::getOpenFileName(this, tr("Select Image File"), QDir::homePath(),
                                       tr("Images (*.png *.gif *.jpg *.bmp)"));
    if (chosen.isEmpty())
        return;
    QString copied;
    QString refusal;
    // Success inserts the temporary copy, not the picked file, and returns at once. The other
    // outcomes only choose a text and share the message box at the end.
    switch (kw::copyPickedPicture(chosen, &copied)) {
    case kw::PickedPicture::Copied:
        ui->textEdit->insertPicture(copied);
        return;
    case kw::PickedPicture::TooLarge:
        // The division is whole-numbered, so a limit of 5.5 MiB would be shown as 5.
        refusal = QStringLiteral("图片太大,不能超过%1M。").arg(kw::MaxPictureBytes / (1024 * 1024));
        break;
    case kw::PickedPicture::NotAPicture:
        refusal = QStringLiteral("只能发送png、gif、jpg或bmp图片。");
        break;
    case kw::PickedPicture::Unreadable:
        refusal = QStringLiteral("无法读取这张图片。");
        break;
    case kw::PickedPicture::NotWritten:
        refusal = QStringLiteral("图片无法复制到临时文件夹。");
        break;
    }
    QMessageBox::information(this, QStringLiteral("提示"), refusal);
}
