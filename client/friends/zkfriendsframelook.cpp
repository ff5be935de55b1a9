/*
 * Dresses the friends window's widgets by handing them Qt style sheet text; nothing is remembered
 * between calls. The function that styles the whole form ends by putting the search field in its
 * resting look, so the first look and later changes of that field come from one place. The page
 * button function only builds text and leaves setting it to the caller. Setting a sheet replaces
 * the widget's former one whole, so a changed look has to repeat the rules it still needs.
 */
#include "zkfriendsframelook.h"

#include <QScrollBar>

#include "imagebuttonstyle.h"
#include "kwglobal.h"
#include "ui_zkfriendsframe.h"

namespace ZKFriendsFrameLook {

// Call this after the form's setupUi: the table below copies widget pointers, and setupUi is what
// fills them in.
void apply(Ui::zkFriendsFrame *ui)
{
    // Each picture set: <stem>normal-or-default, <stem>hover, <stem>active-or-click.
    const struct {
        QWidget *widget;
        const char *type, *stem, *rest, *down;
    } buttons[] = {
        {ui->minimize, "QToolButton", ":/img/main/button_minimize_", "normal", "active"},
        {ui->close, "QToolButton", ":/img/main/button_close_", "normal", "active"},
        {ui->help, "QToolButton", ":/img/main/btn-help-", "default", "click"},
        {ui->pbAdd, "QPushButton", ":/img/main/bottom_add_", "default", "click"},
        {ui->pbMsgs, "QPushButton", ":/img/main/bottom_msg_", "default", "click"},
        {ui->pbMoney, "QPushButton", ":/img/main/bottom_money_", "default", "click"},
        {ui->pbBbs, "QPushButton", ":/img/main/bottom_plat_", "default", "click"},
        {ui->pbOA, "QPushButton", ":/img/main/main_oa_", "default", "click"},
    };
    // For ui->close the parts are "QToolButton", ":/img/main/button_close_", "normal" and
    // "active". The type has to match the widget's class, since it serves as the selector of the
    // rules.
    for (const auto &b : buttons)
        b.widget->setStyleSheet(imageButtonStyle(b.type, b.stem, b.rest, b.down));
    ui->lbMenu->setStyleSheet(QStringLiteral("QLabel{border-image:url(:/img/main/button_left_default.png);}"
                                             "QLabel:hover{border-image:url(:/img/main/button_left_hover.png);}"));
    ui->stackedWidget->setStyleSheet(QStringLiteral("QStackedWidget{border-style:none;background-color:transparent;}"));
    for (QTreeWidget *tree : {ui->twFriends, ui->twSearch, ui->lwNear}) {
        tree->setStyleSheet(qss_tree);
        tree->verticalScrollBar()->setStyleSheet(scrollBarVerStyle);
    }
    ui->lwGame->setStyleSheet(QStringLiteral(
        "QListWidget{border-style:none;background-color:transparent; show-decoration-selected:0}"
        "QListWidget::item:hover{background-color:#fceaa4;border-style:none;show-decoration-selected:0;}"));
    // The focus rule stands after the hover rule on purpose: both weigh the same, so the later one
    // wins and a focused field keeps its active picture and black text under the mouse.
    ui->leMood->setStyleSheet(QStringLiteral(
        "QLineEdit{border-style:none;background-color:transparent;color:#ffffff}"
        "QLineEdit:hover{border-image:url(:/img/main/button_signature_hover.png);}"
        "QLineEdit:focus{border-image:url(:/img/main/button_signature_active.png);color:#000000}"));
    searchField(ui, false);
}

QString pageButton(const QString &picture, bool shown)
{
    // The text stops inside the url, so both branches must close it. With picture "x" and shown
    // true the result is QPushButton{border:none;border-image:url(:/img/main/notes_x_click.png)}.
    const QString prefix = QStringLiteral("QPushButton{border:none;border-image:url(:/img/main/notes_") + picture;
    if (shown)
        return prefix + QStringLiteral("_click.png)}");
    return prefix + QStringLiteral("_default.png)} QPushButton:hover{border:none;border-image:url(:/img/main/notes_")
        + picture + QStringLiteral("_hover.png)}");
}

void searchField(Ui::zkFriendsFrame *ui, bool typing)
{
    ui->leFind->setStyleSheet(QStringLiteral("QLineEdit{text-align:left;border-style:none;background-color: "
                                             "transparent;color:%1}")
                                  .arg(typing ? QStringLiteral("#333333") : QStringLiteral("#a9a9a9")));
    // Only the typing look has a hover rule; at rest the button shows one picture, whatever the
    // mouse does.
    if (typing)
        ui->pbSearch->setStyleSheet(
            QStringLiteral("QPushButton{border-style:none;border-image:url(:/img/main/button_search_default.png);} "
                           "QPushButton:hover{border-style:none;border-image:url(:/img/main/button_search_hover.png);}"));
    else
        ui->pbSearch->setStyleSheet(QStringLiteral("QPushButton{border-style:none;background-color:transparent;"
                                                   "border-image:url(:/img/main/button_search.png)}"));
}

} // namespace ZKFriendsFrameLook
