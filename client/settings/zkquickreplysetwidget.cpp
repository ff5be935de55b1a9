/*
 * Keeps the replies in m_replies and shows one at a time, with the number box's current index as
 * the position in that list. Box and list therefore have to match in length whenever an index is
 * used to read or store a reply. Index changes arrive in a slot that refills the text field, also
 * while the code itself fills or clears the box, so the order of list and box updates matters in
 * load, Add and Delete. Closing writes the list, not the text still in the field.
 */
#include "zkquickreplysetwidget.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include "kwglobal.h"
#include "zkquickreplyfile.h"
#include "zktitlefilter.h"
#include "ui_zkquickreplysetwidget.h"

namespace {

// One hook shared by all instances, returned by reference so that the setter can replace it. An
// empty function tests false, which selects the real message box.
std::function<void(const QString &, const QString &)> &messageBoxHook()
{
    static std::function<void(const QString &, const QString &)> hook;
    return hook;
}

const QString CloseStyle = QStringLiteral(
    "QToolButton{border:none;border-image:url(:/img/pub_btn/close-zhijiao-normal.png);}"
    "QToolButton:hover{border-image:url(:/img/pub_btn/close-zhijiao-hover.png);}"
    "QToolButton:pressed{border-image:url(:/img/pub_btn/close-zhijiao-clicked.png);}");
const QString ButtonStyle = QStringLiteral(
    "QPushButton{border:none;border-width:4px;border-image:url(:/img/pub_btn/button_bottom_default.png)4 4 4 4 "
    "stretch stretch;}"
    "QPushButton:hover{border-image:url(:/img/pub_btn/button_bottom_hover.png)4 4 4 4 stretch stretch;}"
    "QPushButton:pressed{border-image:url(:/img/pub_btn/button_bottom_click.png)4 4 4 4 stretch stretch;}");

} // namespace

ZKQuickReplySetWidget::ZKQuickReplySetWidget(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::ZKQuickReplySetWidget)
{
    // Comes first because it creates the widgets and connects the on_<object>_<signal> slots by
    // name; renaming a slot or its widget breaks that link without a compile error.
    m_ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    // Dragged by its own surface.
    new ZKTitleFilter(this, false);
    // The window itself paints no background, so the pixmap from paintEvent supplies it.
    setAttribute(Qt::WA_TranslucentBackground);
    load();
    m_ui->close->setStyleSheet(CloseStyle);
    m_ui->pbAdd->setStyleSheet(ButtonStyle);
    m_ui->pbDelete->setStyleSheet(ButtonStyle);
    m_ui->cbIndex->setStyleSheet(comboxStyle);
    connect(m_ui->close, &QToolButton::clicked, this, &QWidget::close);
    m_ui->cbIndex->installEventFilter(this);
}

ZKQuickReplySetWidget::~ZKQuickReplySetWidget() = default;

void ZKQuickReplySetWidget::setMessageBoxForTesting(std::function<void(const QString &, const QString &)> box)
{
    messageBoxHook() = std::move(box);
}

void ZKQuickReplySetWidget::fillIndex(int count)
{
    for (int i = 0; i < count; ++i)
        m_ui->cbIndex->addItem(QString::number(i + 1));
}

void ZKQuickReplySetWidget::load()
{
    m_replies = ZKQuickReplyFile::read();
    if (m_replies.isEmpty())
        return;
    // m_replies is already filled here, because adding the first item to an empty box makes it
    // current and the slot reads the list at once.
    fillIndex(m_replies.size());
    // The editor opens on the last reply.
    const int last = m_replies.size() - 1;
    m_ui->cbIndex->setCurrentIndex(last);
    m_ui->teInput->setPlainText(m_replies.at(last));
}

bool ZKQuickReplySetWidget::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the number box commits the field to the slot it leaves;
    // the press goes on and opens the list.
    if (watched == m_ui->cbIndex && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const int index = m_ui->cbIndex->currentIndex();
        // An empty box reports index -1, and then there is no slot to store the text in.
        if (index >= 0 && index < m_replies.size())
            m_replies[index] = m_ui->teInput->toPlainText();
    }
    return QDialog::eventFilter(watched, event);
}

void ZKQuickReplySetWidget::on_cbIndex_currentIndexChanged(int index)
{
    // Also catches the -1 sent when the box is cleared, and the index of a slot Add has not yet
    // put in the list.
    if (index < 0 || index >= m_replies.size())
        return;
    m_ui->teInput->setPlainText(m_replies.at(index));
}

void ZKQuickReplySetWidget::on_pbAdd_clicked()
{
    const QString text = m_ui->teInput->toPlainText();
    const int index = m_ui->cbIndex->currentIndex();
    if (index >= 0 && index < m_replies.size()) {
        // The text is stored before the empty check, so an emptied slot stays empty in the list
        // even though no new slot is added.
        m_replies[index] = text;
        if (text.isEmpty()) {
            const QString title = kw::codec("提示");
            const QString message = kw::codec("快捷回复不能为空.");
            if (messageBoxHook())
                messageBoxHook()(title, message);
            else
                QMessageBox::information(nullptr, title, message, QMessageBox::Ok);
            return;
        }
    }
    // The new slot always goes to the end. It is selected before its entry
    // exists, so the cleared field stays empty.
    const int n = m_replies.size();
    // With three replies n is 3: the box gets "4", the slot ignores index 3 while the list still
    // has three entries, and the insert below makes both lengths four.
    m_ui->cbIndex->addItem(QString::number(n + 1));
    m_ui->teInput->clear();
    m_ui->cbIndex->setCurrentIndex(n);
    m_replies.insert(n, QString());
}

void ZKQuickReplySetWidget::on_pbDelete_clicked()
{
    m_ui->teInput->clear();
    const int index = m_ui->cbIndex->currentIndex();
    if (index < 0 || index >= m_replies.size())
        return;
    m_replies.removeAt(index);
    // The box is rebuilt because its items are position numbers: taking "2" out of 1, 2, 3 would
    // leave a gap. The list was shortened first, since refilling already triggers the slot.
    m_ui->cbIndex->clear();
    if (m_replies.isEmpty())
        return;
    fillIndex(m_replies.size());
    // The reply before the deleted one is shown, so deleting index 2 shows 1; deleting the first
    // shows the new first.
    const int shown = index == 0 ? 0 : index - 1;
    m_ui->cbIndex->setCurrentIndex(shown);
    m_ui->teInput->setPlainText(m_replies.at(shown));
}

void ZKQuickReplySetWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, QPixmap(QStringLiteral(":/img/settings/quickreply-set.png")));
}

void ZKQuickReplySetWidget::closeEvent(QCloseEvent *event)
{
    // A failed write is only logged, and the dialog closes all the same.
    QString error;
    // Written whole and atomically: a failed write keeps the old replies.
    if (!ZKQuickReplyFile::write(m_replies, &error))
        qWarning("The quick replies were not saved: %s", qUtf8Printable(error));
    QDialog::closeEvent(event);
}
