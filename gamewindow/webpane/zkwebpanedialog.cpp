/*
 * Asks a page's question in a window of its own, with an optional box for stopping further
 * questions. The dialog holds the widgets and the answer, while a follower object watches the
 * owning window and hides or shows the dialog with it. The answer and the box are separate:
 * stopAsked() reads the box whichever button was pressed.
 */
#include "zkwebpanedialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ZKWebPaneFollower::ZKWebPaneFollower(QWidget *dialog, QWidget *window)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_window(window)
{
    if (m_window)
        m_window->installEventFilter(this);
}

ZKWebPaneFollower::~ZKWebPaneFollower()
{
    // The pointer is null here when the window is destroyed first and takes the dialog, its child,
    // along.
    if (m_window)
        m_window->removeEventFilter(this);
}

bool ZKWebPaneFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // A dialog not on screen stays unmarked, so a later Show of the window does not bring it
        // up.
        if (event->type() == QEvent::Hide && m_dialog->isVisible()) {
            m_hiddenWithWindow = true;
            // Hiding is not answering: no result is set and finished() is not emitted.
            m_dialog->hide();
        } else if (event->type() == QEvent::Show && m_hiddenWithWindow) {
            m_hiddenWithWindow = false;
            m_dialog->show();
        }
    }
    // The base class returns false, so the window still handles its own event.
    return QObject::eventFilter(watched, event);
}

ZKWebPaneDialog::ZKWebPaneDialog(Kind kind, const QString &text, const QString &defaultValue, QWidget *window,
                               bool offerStop)
    : QDialog(window)
{
    setObjectName(QStringLiteral("pageDialog"));
    setWindowTitle(title(kind));
    setWindowModality(Qt::NonModal);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("pageDialogText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text.left(MaxTextChars));
    layout->addWidget(label);
    if (kind == Prompt) {
        m_value = new QLineEdit(defaultValue.left(MaxTextChars), this);
        m_value->setObjectName(QStringLiteral("pageDialogValue"));
        // The default value is cut to this length as well, so typing cannot take the answer past
        // it.
        m_value->setMaxLength(MaxTextChars);
        layout->addWidget(m_value);
    }
    // Without the offer m_stop stays null, which stopAsked() reads as not ticked.
    if (offerStop) {
        m_stop = new QCheckBox(stopText(), this);
        m_stop->setObjectName(QStringLiteral("pageDialogStop"));
        layout->addWidget(m_stop);
    }
    auto *buttons = new QDialogButtonBox(kind == Alert ? QDialogButtonBox::Ok
                                                       : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The answer has the focus, never the box: a key pressed for the page's
    // question must not stop its questions.
    if (m_value)
        m_value->setFocus();
    else
        buttons->button(QDialogButtonBox::Ok)->setFocus();
    // Owned by the dialog through its QObject parent, so no pointer is kept; deleting the dialog
    // takes the filter off the window.
    new ZKWebPaneFollower(this, window);
}

QString ZKWebPaneDialog::title(Kind kind)
{
    switch (kind) {
    case Alert:
        return QString::fromUtf8("提示");
    case Confirm:
        return QString::fromUtf8("确认");
    case Prompt:
        return QString::fromUtf8("请输入");
    case LeavePage:
        return QString::fromUtf8("离开此页");
    }
    return QString();
}

QString ZKWebPaneDialog::stopText()
{
    return QString::fromUtf8("禁止此页再显示对话框");
}

QString ZKWebPaneDialog::value() const
{
    // Empty for the kinds without an input line, and also for a prompt left blank.
    return m_value ? m_value->text() : QString();
}

bool ZKWebPaneDialog::stopAsked() const
{
    return m_stop && m_stop->isChecked();
}
