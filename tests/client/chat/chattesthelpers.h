#pragma once

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimer>

#include "kwchatpictures.h"
#include "zkmessagedisplaytextedit.h"
#include "zkvotewidget.h"

// A picture of one colour, for the files chat surfaces read.
inline QImage solidImage(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A chat surface shown on screen at `size`, as its window shows it; null when
// it never becomes exposed.
template <class T>
std::unique_ptr<T> shownOnScreen(QSize size)
{
    auto widget = std::make_unique<T>();
    widget->resize(size);
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget.get()))
        return nullptr;
    return widget;
}

// Answers what a view opens modally while a test acts on it, and notes it:
// "box:<text>" for a message box (confirmed), "vote:<chosen answer>" for the
// vote dialog (cancelled), "menu:<entry>|<entry>" for a pop-up menu, whose
// entry named by chooseFromMenu is triggered (the menu is closed otherwise).
class ModalAnswerer : public QObject
{
public:
    ModalAnswerer()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start();
    }

    QStringList seen;
    QString chooseFromMenu;

private:
    void answer()
    {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            QStringList entries;
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral("(off)"));
                if (action->text() == chooseFromMenu)
                    chosen = action;
            }
            seen << QStringLiteral("menu:") + entries.join(QLatin1Char('|'));
            menu->close();
            if (chosen)
                chosen->trigger();
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen << QStringLiteral("box:") + box->windowTitle() + QLatin1Char(':') + box->text();
            box->accept();
        } else if (auto *vote = qobject_cast<ZKVoteWidget *>(modal)) {
            QString chosen;
            for (auto *radio : vote->findChildren<QRadioButton *>()) {
                if (radio->isChecked())
                    chosen += radio->text();
            }
            seen << QStringLiteral("vote:") + chosen;
            vote->reject();
        }
    }

    QTimer m_timer;
};

// What a stretch of a document shows: text as it is, pictures as
// "[file name]", links as "<target|label>", blocks separated by "\n".
inline QString describeDocument(const QTextDocument *document, int firstBlock = 0)
{
    QString out;
    for (QTextBlock block = document->findBlockByNumber(firstBlock); block.isValid(); block = block.next()) {
        if (block.blockNumber() > firstBlock)
            out += QLatin1Char('\n');
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                const QString name = format.toImageFormat().name();
                const QString path = kw::chatImagePath(name);
                for (int i = 0; i < fragment.length(); ++i)
                    out += QLatin1Char('[') + (path.isEmpty() ? name : path.section(QLatin1Char('/'), -1))
                        + QLatin1Char(']');
            } else if (format.isAnchor()) {
                out += QLatin1Char('<') + format.anchorHref() + QLatin1Char('|') + fragment.text() + QLatin1Char('>');
            } else {
                out += fragment.text();
            }
        }
    }
    return out;
}

// The same for a message view, once every waiting message is in its document.
inline QString describeView(ZKMessageDisplayTextEdit *view, int firstBlock = 0)
{
    view->appendPendingNow();
    return describeDocument(view->document(), firstBlock);
}

// Clicks the middle of the first link to `target` at or after position `from`, as a user would.
inline bool clickLink(ZKMessageDisplayTextEdit *view, const QString &target, int from = 0)
{
    view->appendPendingNow();
    for (QTextBlock block = view->document()->findBlock(from); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() < from || !fragment.charFormat().isAnchor()
                || fragment.charFormat().anchorHref() != target)
                continue;
            QTextCursor start(view->document());
            start.setPosition(fragment.position());
            QTextCursor end(view->document());
            end.setPosition(fragment.position() + fragment.length());
            view->setTextCursor(end);
            view->ensureCursorVisible();
            const QRect a = view->cursorRect(start);
            const QRect b = view->cursorRect(end);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint((a.left() + b.left()) / 2, a.center().y()));
            return true;
        }
    }
    return false;
}
