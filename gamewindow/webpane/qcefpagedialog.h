#pragma once

#include <QDialog>

class QLineEdit;

// A page's alert, confirm, prompt or leave-page question, asked in a window
// of ours: a Chinese title without the page's address (which carries uid and
// token), the page's text as plain text, and not modal, so that the game
// window stays usable (its ×, hide-all) while the question is open. It hides
// and shows with the window it belongs to.
class QCefPageDialog : public QDialog
{
    Q_OBJECT
public:
    enum Kind { Alert, Confirm, Prompt, LeavePage };

    // No more of the page's text is laid out.
    static constexpr int MaxTextChars = 2000;

    QCefPageDialog(Kind kind, const QString &text, const QString &defaultValue, QWidget *window);
    ~QCefPageDialog() override;

    static QString title(Kind kind);
    QString value() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QLineEdit *m_value = nullptr;
    // Hidden because the window was, not answered.
    bool m_hiddenWithWindow = false;
};
