/*
 * Builds the window for one question of a page and keeps it in step with the window it belongs to.
 * The caller shows it, waits for finished() and then reads result() and value(). An event filter
 * on the owning window hides an open question and brings it back, without answering it.
 */
#include "qcefpagedialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QCefPageDialog::QCefPageDialog(Kind kind, const QString &text, const QString &defaultValue, QWidget *window)
    : QDialog(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("pageDialog"));
    setWindowTitle(title(kind));
    setWindowModality(Qt::NonModal);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("pageDialogText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Cut before layout: of a text of 5000 UTF-16 units, the first 2000 are shown.
    label->setText(text.left(MaxTextChars));
    layout->addWidget(label);
    if (kind == Prompt) {
        m_value = new QLineEdit(defaultValue.left(MaxTextChars), this);
        m_value->setObjectName(QStringLiteral("pageDialogValue"));
        m_value->setMaxLength(MaxTextChars);
        layout->addWidget(m_value);
    }
    // An alert has nothing to refuse, so it gets no Cancel button.
    auto *buttons = new QDialogButtonBox(kind == Alert ? QDialogButtonBox::Ok
                                                       : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (m_window)
        m_window->installEventFilter(this);
}

QCefPageDialog::~QCefPageDialog()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

QString QCefPageDialog::title(Kind kind)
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

QString QCefPageDialog::value() const
{
    return m_value ? m_value->text() : QString();
}

bool QCefPageDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // Only a dialog on screen is marked, so one already answered does not come back with the
        // window.
        if (event->type() == QEvent::Hide && isVisible()) {
            m_hiddenWithWindow = true;
            // hide() gives no result and emits no finished(), so the loop in QCefWebPage::ask()
            // goes on waiting.
            hide();
        } else if (event->type() == QEvent::Show && m_hiddenWithWindow) {
            m_hiddenWithWindow = false;
            show();
        }
    }
    return QDialog::eventFilter(watched, event);
}
