// A Qt generic plugin that a test loads into one of our real programs
// (QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=lvbuttonprobe): whenever a
// window of the program shows, it writes to standard error the texts that a
// box of standard buttons has at that moment, and the buttons and title of the
// window when it is a message box. The program itself is left as it is.
// With LVPROBE_FILE_FOLDER set, it also opens Qt's file dialog in the detail
// view on that folder after the first window shows, and writes each entry's
// columns as the dialog shows them (LVPROBE_SHOT: a picture of the dialog).

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGenericPlugin>
#include <QTimer>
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
        const QString folder = qEnvironmentVariable("LVPROBE_FILE_FOLDER");
        if (!folder.isEmpty() && !m_fileDialog) {
            m_fileDialog = true;
            QTimer::singleShot(0, this, [folder] { showFileDialog(folder); });
        }
        return false;
    }

    static void showFileDialog(const QString &folder)
    {
        auto *dialog = new QFileDialog(nullptr, QString(), folder);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setViewMode(QFileDialog::Detail);
        auto *model = dialog->findChild<QFileSystemModel *>();
        if (!model) {
            say(QStringLiteral("file dialog: no model"));
            return;
        }
        QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, [dialog, model, folder](const QString &path) {
            if (path != folder)
                return;
            const QModelIndex root = model->index(folder);
            for (int row = 0; row < model->rowCount(root); ++row) {
                QStringList columns;
                for (int column = 0; column < model->columnCount(root); ++column)
                    columns << model->index(row, column, root).data().toString();
                say(QStringLiteral("file entry: ") + columns.join(QLatin1Char('|')));
            }
            const QString shot = qEnvironmentVariable("LVPROBE_SHOT");
            if (!shot.isEmpty())
                dialog->grab().save(shot);
            say(QStringLiteral("file dialog: done"));
        });
        dialog->show();
    }

private:
    QList<QObject *> m_seen;
    bool m_fileDialog = false;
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
