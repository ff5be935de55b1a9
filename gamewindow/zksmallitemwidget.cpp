/*
 * Shows one account as a list row, and turns the user's clicks and edits into requests. setContext
 * stores what is common to the game and setData what belongs to the account; both are needed
 * before the row can store a note or launch. Deleting and renewing an expired login are only
 * signalled, for the owning window to carry out. Note changes and launches are sent by the row
 * itself.
 */
#include "zksmallitemwidget.h"

#include <QCursor>
#include <QPixmap>

#include "gamelaunchmessage.h"
#include "lvpaths.h"
#include "ui_zksmallitemwidget.h"
#include "zkaccountcalls.h"
#include "zkgameuilog.h"
#include "zkgamewindowmessenger.h"
#include "zkplaintooltip.h"

namespace {

const QString NoteReadOnlyStyle = QStringLiteral("QLineEdit{border:none;background-color:transparent;}");
const QString NoteEditableStyle = QStringLiteral(
    "QLineEdit{border:none;background-color:transparent;color:#000000}"
    "QLineEdit:hover{border-image:url(:/img/small/button_signature_active.png);}"
    "QLineEdit:focus{border-image:url(:/img/small/button_signature_active.png);}");

} // namespace

ZKSmallItemWidget::ZKSmallItemWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::ZKSmallItemWidget)
{
    m_ui->setupUi(this);
    m_ui->tbDelete->setStyleSheet(QStringLiteral(
        "QToolButton{border:none;border-image:url(:/img/small/del-default.png);}"
        "QToolButton:hover{border:none;border-image:url(:/img/small/del-hover.png);}"
        "QToolButton:pressed{border:none;border-image:url(:/img/small/del-click.png);}"));
    m_ui->tbDelete->setToolTip(QStringLiteral("删除"));
    m_ui->leNote->setStyleSheet(NoteReadOnlyStyle);
    m_ui->leNote->setReadOnly(true);
    // Return runs the same slot as leaving the field, so it ends the edit at once.
    connect(m_ui->leNote, &QLineEdit::returnPressed, this, &ZKSmallItemWidget::on_leNote_editingFinished);
    m_ui->lbCanuse->setStyleSheet(QStringLiteral("QLabel{border:none;background-color:transparent;color:#ff0000}"));
}

ZKSmallItemWidget::~ZKSmallItemWidget()
{
    delete m_ui;
}

// Only stores the values; no widget changes. Note requests use uid and token, and launchFields
// uses all five.
void ZKSmallItemWidget::setContext(QString uid, QString subServersUrl, QString gameName, QString iconPath,
                                   QString token)
{
    m_uid = uid;
    m_subServersUrl = subServersUrl;
    m_gameName = gameName;
    m_iconPath = iconPath;
    m_token = token;
}

void ZKSmallItemWidget::setData(AccountEntry entry, QString serverName)
{
    m_serverName = serverName;
    m_entry = entry;
    showNote();
    // The mark shows while bind_status is false, the same state in which on_pbBegin_clicked asks
    // for a new login instead of launching.
    m_ui->lbCanuse->setVisible(!m_entry.bind_status);
    if (m_entry.isParent()) {
        m_ui->lbType->setPixmap(QPixmap(QStringLiteral(":/img/small/icon-big.png")));
        m_ui->lbType->setToolTip(QStringLiteral("大号"));
        m_ui->pbBegin->hide();
        // An entry that is neither parent nor child matches no branch, and icon and buttons stay
        // as they were.
        m_ui->tbDelete->show();
    } else if (m_entry.isChild()) {
        m_ui->lbType->setPixmap(QPixmap(QStringLiteral(":/img/small/icon-small.png")));
        m_ui->lbType->setToolTip(QStringLiteral("小号"));
        m_ui->tbDelete->hide();
        m_ui->pbBegin->show();
    }
}

void ZKSmallItemWidget::showNote()
{
    m_ui->leNote->setText(m_entry.displayName());
    m_ui->leNote->setToolTip(zkPlainToolTip(m_entry.username));
}

// Deleting and entering exclude each other: edit mode shows the delete button in place of the
// enter button and opens the note for typing.
void ZKSmallItemWidget::setEditable(bool on)
{
    m_ui->tbDelete->setVisible(on);
    m_ui->pbBegin->setVisible(!on);
    m_ui->leNote->setReadOnly(!on);
    m_ui->leNote->setStyleSheet(on ? NoteEditableStyle : NoteReadOnlyStyle);
}

void ZKSmallItemWidget::setDeletePending(bool pending)
{
    m_ui->tbDelete->setEnabled(!pending);
}

void ZKSmallItemWidget::on_tbDelete_clicked()
{
    // The position is only informative: the manager finds the row through sender().
    emit signalDeleteItem(QCursor::pos());
}

void ZKSmallItemWidget::on_leNote_editingFinished()
{
    // Losing the focus can itself emit editingFinished and enter this slot again before the text
    // is read below.
    m_ui->leNote->clearFocus();
    // Scrolls a long note back to its beginning.
    m_ui->leNote->setCursorPosition(0);
    const QString text = m_ui->leNote->text();
    // Return gives both signals, and a field left unchanged (showing the
    // user name for want of a note) is no new note: nothing to store.
    if (text == m_entry.displayName())
        return;
    // Kept so that a refusal can restore the earlier note. The new one is put into m_entry at
    // once, before the service answers, so the second signal of the same edit finds nothing
    // changed.
    const AccountEntry before = m_entry;
    m_entry.note = text;
    // If edit 1 is refused after edit 2 has begun, m_noteEdits is already 2 and the answer to 1
    // leaves the newer text alone.
    const int edit = ++m_noteEdits;
    // The request lambda gets copies only, so it reads no member of the row while the call is
    // under way.
    const QString uid = m_uid, token = m_token, user = m_entry.username;
    ZKAccountCalls::run(
        this, [uid, token, user, text] { return ZKAccountCalls::edit(uid, token, user, text); },
        [this, before, edit](const AccountChangeAnswer &answer) {
            qCInfo(lvGameUi, "note change: %s", answer.status ? "stored" : "refused");
            // A refused change leaves the service's note: the row shows it again.
            if (answer.status || edit != m_noteEdits)
                return;
            m_entry.note = before.note;
            showNote();
        });
}

QStringList ZKSmallItemWidget::launchFields() const
{
    // The list starts with FieldCount empty strings, and each value is put at its named index; the
    // order of these assignments does not matter.
    QStringList fields(GameLaunchMessage::FieldCount);
    fields[GameLaunchMessage::GameName] = m_gameName;
    fields[GameLaunchMessage::IconPath] = m_iconPath;
    fields[GameLaunchMessage::ServerListUrl] = m_subServersUrl;
    fields[GameLaunchMessage::Uid] = m_uid;
    fields[GameLaunchMessage::Token] = m_token;
    fields[GameLaunchMessage::AccountKind] = QString::fromLatin1(GameLaunchMessage::AlternateKind);
    fields[GameLaunchMessage::SubUid] = m_entry.uid;
    fields[GameLaunchMessage::DisplayName] = m_entry.displayName();
    return fields;
}

bool ZKSmallItemWidget::launch() const
{
    // The request carries the token: it goes only to a socket inside the
    // per-user folder, never to a path the name would lead elsewhere.
    const QString path = lv::localServerPath(m_serverName);
    if (path.isEmpty()) {
        qCInfo(lvGameUi, "launch refused: unusable server name");
        return false;
    }
    // compose must succeed before anything is sent, so a field it cannot carry stops the whole
    // launch rather than going out cut or shifted.
    const std::optional<QByteArray> message = GameLaunchMessage::compose(launchFields());
    if (!message) {
        qCInfo(lvGameUi, "launch refused: unusable field");
        return false;
    }
    ZKGameWindowMessenger::send(path, *message);
    qCInfo(lvGameUi, "launch sent: %s", qUtf8Printable(m_entry.displayName()));
    // True means the message was handed to the messenger; whether the client took it is not known
    // here.
    return true;
}

void ZKSmallItemWidget::on_pbBegin_clicked()
{
    // An expired account cannot enter: the manager opens its verify form with this user name, and
    // launching waits until a refreshed list brings a valid entry.
    if (!m_entry.bind_status) {
        emit signalRebind(m_entry.username);
        return;
    }
    launch();
}
