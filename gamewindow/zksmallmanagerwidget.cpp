/*
 * Runs the window that lists a user's accounts and, in the same space, a form for adding one or
 * verifying an expired one. setServerName and setGameTitle must come before setAccounts, since the
 * rows copy those values when fillList builds them. Requests go through ZKAccountCalls, and their
 * answers change the view; a successful bind or verify fetches the list anew, and a delete removes
 * just its row. m_listView tells whether list or form is showing, m_busy keeps bind and verify
 * from overlapping, and m_failCount decides when the form also wants a check code.
 */
#include "zksmallmanagerwidget.h"

#include <QListWidgetItem>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRandomGenerator>

#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "lvconfig.h"
#include "ui_zksmallmanagerwidget.h"
#include "zkaccountcalls.h"
#include "zkgameuilog.h"
#include "zksmallitemwidget.h"

namespace {

const QString Picture = QStringLiteral(":/img/small/chatu.png");
const QString Background = QStringLiteral(":/img/small/back.png");
const QSize RowSize(350, 40);
const int AddFormHeight = 361;
// Asked for with the check-code row; the window's maximum makes it 389.
const int CheckCodeFormHeight = 390;

// Builds three rules for one widget class: normal, hover and a third state named by the caller.
// With kind "QPushButton" and thirdName "pressed", the last rule begins "QPushButton:pressed". The
// placeholders follow the argument order, so %5 is the state's name although it stands before %4,
// its picture.
QString buttonStyle(const QString &kind, const QString &normal, const QString &hover, const QString &third,
                    const QString &thirdName)
{
    return QStringLiteral("%1{border:none;border-image:url(:/img/small/%2);}"
                          "%1:hover{border:none;border-image:url(:/img/small/%3);}"
                          "%1:%5{border:none;border-image:url(:/img/small/%4);}")
        .arg(kind, normal, hover, third, thirdName);
}

} // namespace

ZKSmallManagerWidget::ZKSmallManagerWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::ZKSmallManagerWidget)
{
    m_ui->setupUi(this);
    initStyle();
    setWindowFlags(Qt::FramelessWindowHint);
    connect(m_ui->close, &QToolButton::clicked, this, &QWidget::close);
    // Presses on this widget are handled in eventFilter, which opens the registration page.
    m_ui->lbReg->installEventFilter(this);
    m_ui->pbSave->hide();
    // label_3 and widget_2 form the check-code row; it stays hidden until enough binds have
    // failed.
    m_ui->label_3->hide();
    m_ui->widget_2->hide();
    m_ui->lbSubnote->hide();
}

ZKSmallManagerWidget::~ZKSmallManagerWidget()
{
    delete m_ui;
}

void ZKSmallManagerWidget::initStyle()
{
    m_ui->close->setStyleSheet(buttonStyle(QStringLiteral("QToolButton"), QStringLiteral("close-default.png"),
                                           QStringLiteral("close-hover.png"), QStringLiteral("close-click.png"),
                                           QStringLiteral("checked")));
    m_ui->setting->setStyleSheet(buttonStyle(QStringLiteral("QToolButton"), QStringLiteral("edit-default.png"),
                                             QStringLiteral("edit-hover.png"), QStringLiteral("edit-click.png"),
                                             QStringLiteral("checked")));
    const QString bottom = buttonStyle(QStringLiteral("QPushButton"), QStringLiteral("button_bottom_default.png"),
                                       QStringLiteral("button_bottom_hover.png"),
                                       QStringLiteral("button_bottom_click.png"), QStringLiteral("pressed"));
    for (QPushButton *button : { m_ui->pbSwitch, m_ui->pbSave, m_ui->pbAdd, m_ui->pbVerify, m_ui->pbCancelorReturn })
        button->setStyleSheet(bottom);
    m_ui->lwSmall->setStyleSheet(
        QStringLiteral("QListWidget{border-style:none;background-color:transparent; show-decoration-selected:0}"));
}

void ZKSmallManagerWidget::setServerName(QString name)
{
    m_serverName = name;
}

void ZKSmallManagerWidget::setGameTitle(QString gameName, QString iconPath)
{
    m_gameName = gameName;
    m_iconPath = iconPath;
    const QPixmap icon(QStringLiteral(":/img/small/smallwidget.png"));
    m_ui->lbGameIcon->setPixmap(icon.scaled(20, 20, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    setWindowTitle(QStringLiteral("小号助手 ") + gameName);
    m_ui->lbName->setText(QStringLiteral(" 小号助手  "));
    m_ui->lbGame->setText(gameName);
    setWindowIcon(icon);
}

// Replaces everything shown and returns to the list view, whatever form was open. The arguments
// are taken by value, so refreshList can pass the window's own members.
void ZKSmallManagerWidget::setAccounts(QString subServersUrl, QString uid, QString token, QList<AccountEntry> list)
{
    // Removes the old rows before fillList appends new ones, as fillList itself clears nothing. A
    // delete request still waiting for its answer then finds its row gone.
    m_ui->lwSmall->clear();
    m_subServersUrl = subServersUrl;
    m_listView = true;
    m_accounts = list;
    m_uid = uid;
    m_token = token;
    m_ui->userWidget->hide();
    m_ui->pbCancelorReturn->hide();
    m_ui->pbAdd->hide();
    m_ui->pbVerify->hide();
    m_ui->pbSwitch->show();
    resize(width(), minimumHeight());
    // Must follow the assignments above: each row copies uid, token and address from the members
    // when it is made.
    fillList();
    // Leaves edit mode through on_setting_toggled.
    m_ui->setting->setChecked(false);
}

// Chooses among three states: no accounts shows the picture, a single parent entry shows the
// explanation without switch or edit buttons, and anything else is a normal list. A list of one
// child is therefore an ordinary AccountList.
void ZKSmallManagerWidget::fillList()
{
    m_ui->pbAdd->hide();
    m_ui->pbVerify->hide();
    if (m_accounts.isEmpty()) {
        showPicture();
        m_ui->setting->hide();
        m_ui->lbSubnote->hide();
        m_mode = NoAccounts;
        return;
    }
    m_ui->stackedWidget->setCurrentWidget(m_ui->page_2);
    if (m_accounts.size() == 1 && m_accounts.first().isParent()) {
        // The account is itself an alternate one: it may bind none of its own.
        m_ui->pbSwitch->hide();
        m_ui->lbSubnote->show();
        m_ui->setting->hide();
        m_mode = SingleParent;
    } else {
        m_ui->lbSubnote->hide();
        m_ui->setting->show();
        m_mode = AccountList;
    }
    for (const AccountEntry &entry : std::as_const(m_accounts)) {
        // Made without a parent; setItemWidget below hands the row to the list widget, which then
        // owns it.
        auto *row = new ZKSmallItemWidget();
        connect(row, &ZKSmallItemWidget::signalDeleteItem, this, &ZKSmallManagerWidget::slotDeleteItem);
        connect(row, &ZKSmallItemWidget::signalRebind, this, &ZKSmallManagerWidget::slotRebind);
        row->setContext(m_uid, m_subServersUrl, m_gameName, m_iconPath, m_token);
        row->setData(entry, m_serverName);
        auto *item = new QListWidgetItem(m_ui->lwSmall);
        // The list takes the row's height from the item's hint, not from the widget placed on it.
        item->setSizeHint(RowSize);
        m_ui->lwSmall->setItemWidget(item, row);
    }
}

void ZKSmallManagerWidget::showPicture()
{
    m_ui->stackedWidget->setCurrentWidget(m_ui->page);
    m_ui->lbMovie->setPixmap(QPixmap(Picture));
}

// Fetches the accounts and rebuilds the list when the answer arrives; until then the old rows stay
// in view.
void ZKSmallManagerWidget::refreshList()
{
    const int fetch = ++m_fetches;
    const QString uid = m_uid, token = m_token;
    ZKAccountCalls::run(
        this, [uid, token] { return ZKAccountCalls::fetch(uid, token); },
        [this, fetch](const AccountListAnswer &answer) {
            // Only the newest fetch counts: if fetches 4 and 5 overlap, the answer to 4 is dropped
            // even when it comes last.
            if (fetch != m_fetches)
                return;
            m_accounts = answer.list;
            setAccounts(m_subServersUrl, m_uid, m_token, m_accounts);
            qCInfo(lvGameUi, "assistant: %d accounts", int(m_accounts.size()));
        });
}

// Opens the form for adding an account, with its fields emptied.
void ZKSmallManagerWidget::on_pbSwitch_clicked()
{
    if (m_mode == SingleParent && m_ui->lwSmall->count() == 1)
        return;
    m_ui->lbInfo->clear();
    m_ui->pbSwitch->hide();
    m_ui->pbSave->hide();
    m_ui->lbUser->clear();
    m_ui->lePass->clear();
    // Strictly greater: a count equal to the limit still gives the short form. When the row is
    // shown here, its number is the one showCheckCode drew last; no new one is drawn.
    if (m_failCount > FailuresBeforeCheckCode) {
        m_ui->label_3->show();
        m_ui->widget_2->show();
        resize(width(), CheckCodeFormHeight);
    } else {
        m_ui->label_3->hide();
        m_ui->widget_2->hide();
        resize(width(), AddFormHeight);
    }
    m_ui->userWidget->show();
    m_ui->pbCancelorReturn->show();
    m_ui->pbAdd->show();
    // From now on on_setting_toggled keeps the save button hidden, and showCheckCode may enlarge
    // the window.
    m_listView = false;
    update();
}

// Add and verify share one form and one flag, so neither can start while the other waits. The
// handlers test m_busy as well, which also covers calls that don't come from the buttons.
void ZKSmallManagerWidget::setBusy(bool busy)
{
    m_busy = busy;
    m_ui->pbAdd->setEnabled(!busy);
    m_ui->pbVerify->setEnabled(!busy);
}

void ZKSmallManagerWidget::showCheckCode()
{
    m_ui->label_3->show();
    m_ui->widget_2->show();
    // bounded excludes its upper end, so the number runs from 0 to CheckCodeRange - 1. Each
    // further failure draws a new one.
    m_ui->lcdNumber->display(int(QRandomGenerator::global()->bounded(CheckCodeRange)));
    // The user may have gone back to the list while the bind was under way; the list then keeps
    // its height, and on_pbSwitch_clicked sets the form's height next time.
    if (!m_listView)
        resize(width(), CheckCodeFormHeight);
}

// Checks the input locally, then binds the account. A failed local check only changes the hint: it
// sends nothing and does not raise m_failCount.
void ZKSmallManagerWidget::on_pbAdd_clicked()
{
    if (m_busy)
        return;
    const QString user = m_ui->lbUser->text();
    const QString password = m_ui->lePass->text();
    if (user.size() < MinimumLength || password.size() < MinimumLength) {
        m_ui->lbInfo->setText(QStringLiteral("请输入正确的用户名和密码"));
        return;
    }
    // The expected number is read back from the display, so what is compared is what the user
    // sees.
    if (m_failCount > FailuresBeforeCheckCode && m_ui->leCheckNum->text().toInt() != m_ui->lcdNumber->intValue()) {
        m_ui->lbInfo->setText(QStringLiteral("请输入正确的验证码"));
        return;
    }
    setBusy(true);
    const QString uid = m_uid, token = m_token;
    ZKAccountCalls::run(
        this, [uid, token, user, password] { return ZKAccountCalls::bind(uid, token, user, password); },
        [this](const AccountChangeAnswer &answer) {
            // Comes before either outcome, so that a refused attempt leaves the buttons usable for
            // the next one.
            setBusy(false);
            // Without an answer there is no message to show, and the old hint is cleared.
            m_ui->lbInfo->setText(answer.answered ? answer.message : QString());
            qCInfo(lvGameUi, "bind: %s", answer.status ? "accepted" : "refused");
            if (answer.status) {
                m_ui->userWidget->hide();
                m_ui->pbCancelorReturn->hide();
                m_ui->pbAdd->hide();
                m_ui->pbSwitch->show();
                resize(width(), minimumHeight());
                m_listView = true;
                // A success ends the check-code demand; the row itself is hidden when
                // on_pbSwitch_clicked next opens the form.
                m_failCount = 0;
                refreshList();
                return;
            }
            ++m_failCount;
            // The count is raised first, so the failure that passes the limit already brings up
            // the check code.
            if (m_failCount > FailuresBeforeCheckCode)
                showCheckCode();
        });
}

// Opens the same form for an expired account, with the row's user name filled in. The verify
// button takes the place of the add button, so the fields go to rebind instead of bind.
void ZKSmallManagerWidget::slotRebind(QString user)
{
    m_listView = false;
    resize(width(), maximumHeight());
    m_ui->lbInfo->setText(QStringLiteral("密码已过期,请重新验证"));
    m_ui->pbVerify->setText(QStringLiteral("验证"));
    m_ui->userWidget->show();
    m_ui->lbUser->setText(user);
    m_ui->btnWidget->show();
    m_ui->pbSwitch->hide();
    m_ui->pbAdd->hide();
    m_ui->pbVerify->show();
    m_ui->pbCancelorReturn->show();
    m_ui->pbSave->hide();
    update();
}

void ZKSmallManagerWidget::on_pbVerify_clicked()
{
    const QString user = m_ui->lbUser->text();
    const QString password = m_ui->lePass->text();
    if (m_busy || user.isEmpty() || password.isEmpty())
        return;
    setBusy(true);
    const QString uid = m_uid, token = m_token;
    ZKAccountCalls::run(
        this, [uid, user, password, token] { return ZKAccountCalls::rebind(uid, user, password, token); },
        [this](const AccountChangeAnswer &answer) {
            setBusy(false);
            m_ui->lbInfo->setText(answer.answered ? answer.message : QString());
            qCInfo(lvGameUi, "verify: %s", answer.status ? "accepted" : "refused");
            // On success the refreshed list closes the form through setAccounts. On refusal the
            // form stays open with the message, ready for another try.
            if (answer.status)
                refreshList();
        });
}

// Goes back to the list without a new fetch. A request already sent is not stopped: its answer is
// still handled, and the buttons stay disabled until then.
void ZKSmallManagerWidget::on_pbCancelorReturn_clicked()
{
    m_ui->userWidget->hide();
    m_ui->pbCancelorReturn->hide();
    m_ui->pbAdd->hide();
    m_ui->pbSwitch->show();
    m_ui->pbVerify->hide();
    resize(width(), minimumHeight());
    // The rows now in the list decide the page, so after the last one was deleted the picture
    // appears.
    if (m_ui->lwSmall->count() > 0)
        m_ui->stackedWidget->setCurrentWidget(m_ui->page_2);
    else
        showPicture();
    m_listView = true;
    // Edit mode may have outlasted the form, which hid the save button; the button returns with
    // the list if the setting is still checked.
    m_ui->pbSave->setVisible(m_ui->setting->isChecked());
    update();
}

void ZKSmallManagerWidget::on_setting_toggled(bool checked)
{
    for (ZKSmallItemWidget *row : rowsForTesting())
        row->setEditable(checked);
    // Over an open form the save button stays hidden even in edit mode;
    // on_pbCancelorReturn_clicked brings it back.
    m_ui->pbSave->setVisible(checked && m_listView);
}

// Only leaves edit mode: each row sends its own note when the field is finished.
void ZKSmallManagerWidget::on_pbSave_clicked()
{
    // Called directly because setChecked emits nothing when the button is already unchecked. If it
    // was checked, the slot runs twice with the same result.
    on_setting_toggled(false);
    m_ui->setting->setChecked(false);
}

void ZKSmallManagerWidget::slotDeleteItem(QPoint globalPos)
{
    Q_UNUSED(globalPos);
    // The row whose button was pressed, wherever the cursor is by now.
    QPointer<ZKSmallItemWidget> row = qobject_cast<ZKSmallItemWidget *>(sender());
    if (!row)
        return;
    const AccountEntry entry = row->entry();
    // An entry of neither kind starts no request.
    if (!entry.isChild() && !entry.isParent())
        return;
    // Blocks a second delete of this row while the first waits; a refusal below enables the button
    // again.
    row->setDeletePending(true);
    const QString uid = m_uid, token = m_token;
    ZKAccountCalls::run(
        this, [uid, token, entry] { return ZKAccountCalls::remove(uid, token, entry); },
        [this, row](const AccountChangeAnswer &answer) {
            qCInfo(lvGameUi, "delete: %s", answer.status ? "confirmed" : "refused");
            // A newer list replaced the row meanwhile: that list stands.
            if (!row)
                return;
            if (!answer.status) {
                row->setDeletePending(false);
                return;
            }
            // The item is searched for by its widget, since other rows may have been removed
            // during the wait and an index noted earlier could point to a neighbour.
            for (int i = 0; i < m_ui->lwSmall->count(); ++i) {
                QListWidgetItem *item = m_ui->lwSmall->item(i);
                if (m_ui->lwSmall->itemWidget(item) != row)
                    continue;
                m_ui->lwSmall->removeItemWidget(item);
                // takeItem gives up ownership, so the item must be deleted here. The row itself
                // goes by deleteLater, once control is back in the event loop.
                delete m_ui->lwSmall->takeItem(i);
                row->deleteLater();
                break;
            }
            // With rows left nothing else changes, edit mode included; the steps below return an
            // emptied window to its starting view.
            if (m_ui->lwSmall->count() > 0)
                return;
            showPicture();
            m_ui->btnWidget->show();
            m_ui->pbSwitch->show();
            m_ui->pbAdd->hide();
            m_ui->pbVerify->hide();
            m_ui->userWidget->hide();
            m_ui->pbCancelorReturn->hide();
            // Unchecking comes before hiding, so edit mode and its save button are gone when the
            // setting button disappears.
            m_ui->setting->setChecked(false);
            m_ui->setting->hide();
            m_ui->lbSubnote->hide();
            resize(width(), minimumHeight());
            m_listView = true;
            update();
        });
}

// Gives the rows in list order. on_setting_toggled also depends on it to reach each row, so its
// use goes beyond tests.
QList<ZKSmallItemWidget *> ZKSmallManagerWidget::rowsForTesting() const
{
    QList<ZKSmallItemWidget *> rows;
    for (int i = 0; i < m_ui->lwSmall->count(); ++i) {
        if (auto *row = qobject_cast<ZKSmallItemWidget *>(m_ui->lwSmall->itemWidget(m_ui->lwSmall->item(i))))
            rows.append(row);
    }
    return rows;
}

bool ZKSmallManagerWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Presses of other buttons are swallowed too, but only the left one opens the page.
    if (watched == m_ui->lbReg && event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            kw::openUrl(lv::setting(QLatin1String(lv::keys::RegisterHost))
                        + QStringLiteral("/register.html?client=1.0.1"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A frameless window has no title bar to drag, so the three mouse handlers feed m_drag and then
// let the base class see the event.
void ZKSmallManagerWidget::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(event);
    QWidget::mousePressEvent(event);
}

void ZKSmallManagerWidget::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.follow(this, event);
    QWidget::mouseMoveEvent(event);
}

void ZKSmallManagerWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag.release(event);
    QWidget::mouseReleaseEvent(event);
}

void ZKSmallManagerWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    const QPixmap back(Background);
    QPainter painter(this);
    // Our picture is larger than the list view: it is fitted like the form's
    // so that its border lies on the window's edges.
    if (back.size() == size() || back.height() <= BackTop + BackBottom || height() <= BackTop + BackBottom) {
        painter.drawPixmap(0, 0, back);
    } else {
        // Top and bottom keep their heights and only the middle stretches vertically. If the bands
        // were 50 and 30, a window 361 high would get a middle of 281. All three are fitted to the
        // window's width.
        const int middle = height() - BackTop - BackBottom;
        const QPixmap top = back.copy(0, 0, back.width(), BackTop);
        const QPixmap centre = back.copy(0, BackTop, back.width(), back.height() - BackTop - BackBottom);
        const QPixmap bottom = back.copy(0, back.height() - BackBottom, back.width(), BackBottom);
        QPixmap whole(size());
        // A new pixmap has undefined content, so it is cleared before the slices are drawn.
        whole.fill(Qt::transparent);
        QPainter composer(&whole);
        composer.drawPixmap(QRect(0, 0, width(), BackTop), top);
        composer.drawPixmap(QRect(0, BackTop, width(), middle), centre);
        composer.drawPixmap(QRect(0, height() - BackBottom, width(), BackBottom), bottom);
        // Painting on the pixmap must be finished before the pixmap is itself drawn.
        composer.end();
        painter.drawPixmap(0, 0, whole);
    }
    // Repeated at each paint, because the window's height changes between list and form.
    setRoundMask();
}

void ZKSmallManagerWidget::setRoundMask()
{
    kw::decorate(this, CornerRadius);
}
