// A Qt generic plugin that a test loads into one of our real programs
// (QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=lvbuttonprobe): whenever a
// window of the program shows, it writes to standard error the texts that a
// box of standard buttons has at that moment, and the buttons and title of the
// window when it is a message box. The program itself is left as it is.

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QString &line)
{
    const QByteArray bytes = "probe: " + line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QStringList texts(const QList<QAbstractButton *> &buttons)
{
    QStringList out;
    for (const QAbstractButton *button : buttons)
        out << button->text();
    return out;
}

class ButtonProbe : public QObject
{
public:
    ButtonProbe() { qApp->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || m_seen.contains(widget))
            return false;
        m_seen << widget;
        say(QStringLiteral("window: ") + widget->windowTitle());
        QDialogButtonBox standard(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes
                                  | QDialogButtonBox::No);
        QStringList inOrder;
        for (const QDialogButtonBox::StandardButton which :
             {QDialogButtonBox::Ok, QDialogButtonBox::Cancel, QDialogButtonBox::Yes, QDialogButtonBox::No})
            inOrder << standard.button(which)->text();
        say(QStringLiteral("standard: ") + inOrder.join(QLatin1Char('|')));
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            say(QStringLiteral("box buttons: ") + texts(box->buttons()).join(QLatin1Char('|')));
        return false;
    }

private:
    QList<QObject *> m_seen;
};

} // namespace

class ButtonProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "buttonprobe.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        if (key.compare(QLatin1String("lvbuttonprobe"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new ButtonProbe;
    }
};

#include "buttonprobe.moc"
