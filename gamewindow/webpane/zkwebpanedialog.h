#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;

// Hides a dialog of the page with the window it belongs to and shows it
// again when the window comes back (hide-all), unless it was answered.
class ZKWebPaneFollower : public QObject
{
    Q_OBJECT
public:
    ZKWebPaneFollower(QWidget *dialog, QWidget *window);
    ~ZKWebPaneFollower() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_dialog;
    QPointer<QWidget> m_window;
    // Hidden because the window was, not answered.
    bool m_hiddenWithWindow = false;
};

// A page's alert, confirm, prompt or leave-page question, asked in a window
// of ours: a Chinese title without the page's address (which carries uid and
// token), the page's text as plain text, and not modal, so that the game
// window stays usable (its ×, hide-all) while the question is open. It hides
// and shows with the window it belongs to. From the page's second question
// on it carries the box the player ticks to stop the page's questions.
class ZKWebPaneDialog : public QDialog
{
    Q_OBJECT
public:
    enum Kind { Alert, Confirm, Prompt, LeavePage };

    // No more of the page's text is laid out.
    static constexpr int MaxTextChars = 2000;

    ZKWebPaneDialog(Kind kind, const QString &text, const QString &defaultValue, QWidget *window,
                   bool offerStop = false);

    static QString title(Kind kind);
    static QString stopText();
    QString value() const;
    // The player ticked the box: the page asks nothing more.
    bool stopAsked() const;

private:
    QLineEdit *m_value = nullptr;
    QCheckBox *m_stop = nullptr;
};
