/*
 * Composes style sheet text that draws buttons from resource pictures, and sets it on the widgets
 * of a chat form. apply() needs a form whose widgets exist, since it goes through them directly;
 * maximizeButton() is also used by the chat window each time it switches between maximised and
 * normal. Nothing is stored here: each sheet follows from the arguments alone.
 */
#include "zkchatformstyle.h"
#include "ui_zkchatframe.h"

#include <QListView>
#include <QScrollBar>

#include "kwglobal.h"

namespace {

// A button drawn by three pictures: `rest`, `hover` and `down` in the state
// `downState` ("pressed" or "checked").
QString pictureButtonStyle(const char *type, const QString &rest, const QString &hover, const QString &down,
                           const char *downState = "pressed")
{
    // The order of the three rules matters. They are equally specific, so the later one wins: a
    // button that is both under the mouse and in its down state shows `down`, not `hover`. `%1`
    // occurs three times and is filled each time; with "QToolButton" and "checked" the last
    // selector becomes `QToolButton:checked`.
    return QStringLiteral("%1{border:none;border-image:url(%2);}%1:hover{border:none;border-image:url(%3);}"
                          "%1:%5{border:none;border-image:url(%4);}")
        .arg(QLatin1String(type), rest, hover, down, QLatin1String(downState));
}

} // namespace

QString ZKChatFormStyle::maximizeButton(bool maximized)
{
    // For a maximised window the stem is `:/img/chat/button_restore_`, so the resting picture is
    // `:/img/chat/button_restore_normal.png`.
    const QString stem = QStringLiteral(":/img/chat/button_%1_").arg(maximized ? "restore" : "max");
    return pictureButtonStyle("QToolButton", stem + QLatin1String("normal.png"), stem + QLatin1String("hover.png"),
                              stem + QLatin1String("active.png"));
}

void ZKChatFormStyle::apply(Ui::ZKChatFrame *ui)
{
    ui->close->setStyleSheet(pictureButtonStyle("QToolButton", QStringLiteral(":/img/pub_btn/button_close_normal.png"),
                                                QStringLiteral(":/img/pub_btn/button_close_hover.png"),
                                                QStringLiteral(":/img/pub_btn/button_close_active.png")));
    ui->minimize->setStyleSheet(pictureButtonStyle("QToolButton", QStringLiteral(":/img/pub_btn/button_min_normal.png"),
                                                   QStringLiteral(":/img/pub_btn/button_min_hover.png"),
                                                   QStringLiteral(":/img/pub_btn/button_min_active.png")));
    // The form starts in the normal state; ZKChatFrame::slotMaxOrNormal() replaces this sheet at
    // each switch.
    ui->maximize->setStyleSheet(maximizeButton(false));

    // The position in this list selects the picture: the number is the index plus one, padded to
    // two digits, so tbFont gets `icon-01` and tbPrintScreen `icon-04`. Reordering the list swaps
    // the pictures.
    const QList<QToolButton *> tools = {ui->tbFont, ui->tbExpress, ui->tbTrans, ui->tbPrintScreen};
    for (int i = 0; i < tools.size(); ++i) {
        const QString stem = QStringLiteral(":/img/chat/icon-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        // "checked" keeps the down picture for as long as the tool is switched on, not just while
        // the mouse button is held.
        tools[i]->setStyleSheet(pictureButtonStyle("QToolButton", stem + QLatin1String(".png"),
                                                   stem + QLatin1String("-hover.png"),
                                                   stem + QLatin1String("-click.png"), "checked"));
    }
    ui->tbMsgHistory->setStyleSheet(pictureButtonStyle("QToolButton",
                                                       QStringLiteral(":/img/chat/icon-07-msghis-default.png"),
                                                       QStringLiteral(":/img/chat/icon-07-msghis-hover.png"),
                                                       QStringLiteral(":/img/chat/icon-07-msghis-click.png"),
                                                       "checked"));
    const QString plain = pictureButtonStyle("QPushButton", QStringLiteral(":/img/chat/button-01.png"),
                                             QStringLiteral(":/img/chat/button-01-hover.png"),
                                             QStringLiteral(":/img/chat/button-01-click.png"));
    for (QPushButton *button : {ui->tbQuickReply, ui->pbClose, ui->pbSurvey})
        button->setStyleSheet(plain);
    ui->pbSend->setStyleSheet(pictureButtonStyle("QPushButton", QStringLiteral(":/img/chat/button-02-left.png"),
                                                 QStringLiteral(":/img/chat/button-02-left_hover.png"),
                                                 QStringLiteral(":/img/chat/button-02-left_click.png")));
    ui->pbSelect->setStyleSheet(pictureButtonStyle("QPushButton", QStringLiteral(":/img/chat/button-02-right.png"),
                                                   QStringLiteral(":/img/chat/button-02-right_hover.png"),
                                                   QStringLiteral(":/img/chat/button-02-right_click.png")));
    ui->histroyWidget->setStyleSheet(QStringLiteral("border-style:none;background-color:#f0f7fa;"));
    ui->pageWidget->setStyleSheet(QStringLiteral("border-style:none;background-color:transparent;"));
    ui->textEdit->setStyleSheet(QStringLiteral("QTextEdit{border-style:none;}"));
    ui->textEdit->horizontalScrollBar()->setStyleSheet(scrollBarHorStyle);
    ui->textEdit->verticalScrollBar()->setStyleSheet(scrollBarVerStyle);
    ui->teMsg->setStyleSheet(QStringLiteral("margin-left:3px;border-style:none;"));
    // The casts give the braced list a single element type. The scroll bars get sheets of their
    // own because a sheet without a selector, like the one on teMsg, also applies to child
    // widgets; a widget's own sheet takes precedence over an inherited one.
    for (QTextEdit *view : {static_cast<QTextEdit *>(ui->teMsg), static_cast<QTextEdit *>(ui->teMsgHistory)}) {
        view->horizontalScrollBar()->setStyleSheet(scrollBarHorStyle);
        view->verticalScrollBar()->setStyleSheet(scrollBarVerStyleForTextEdit);
    }
    // With tracking on, the scroll bars receive mouse moves while no button is held.
    ui->teMsgHistory->horizontalScrollBar()->setMouseTracking(true);
    ui->teMsgHistory->verticalScrollBar()->setMouseTracking(true);
    ui->customWidget->setStyleSheet(QStringLiteral("background-color:#d3e2ef"));

    // The second member is the stem of the picture's file name, not of the widget's: tbUnderline
    // uses `:/img/chat/overline-default.png` and its two companions.
    const QList<QPair<QToolButton *, const char *>> fontButtons = {
        {ui->tbBold, "bold"}, {ui->tbItalic, "italic"}, {ui->tbUnderline, "overline"}, {ui->tbColor, "color"}};
    for (const auto &[button, stem] : fontButtons) {
        const QString base = QStringLiteral(":/img/chat/%1-").arg(QLatin1String(stem));
        button->setStyleSheet(pictureButtonStyle("QToolButton", base + QLatin1String("default.png"),
                                                 base + QLatin1String("hover.png"), base + QLatin1String("click.png"),
                                                 "checked"));
    }
    for (QComboBox *box : {static_cast<QComboBox *>(ui->cbFontType), ui->cbFontSize}) {
        box->setStyleSheet(comboxStyle);
        // The drop-down list is a separate view with its own scroll bar, so it is styled apart
        // from the box.
        box->view()->verticalScrollBar()->setStyleSheet(scrollBarVerStyleForComboBox);
    }
}

