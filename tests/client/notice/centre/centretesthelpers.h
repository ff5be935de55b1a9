/*
 * Builds incoming messages for the message centre cases and reads back what ended up on screen or
 * in the message database. A case wraps json() in notice(), hands the result to the message
 * manager, then looks at popups() for windows of their own, or at rows() and entries() for the
 * list inside the centre. Widgets are found by object name, so renaming one in a form breaks the
 * lookups here. None of these functions wait for anything; where a result arrives through the
 * event loop, the caller has to poll.
 */
#pragma once

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTreeWidget>

#include "kwglobal.h"
#include "zkaddpersoninfowidget.h"
#include "zkmessage.h"
#include "zkmessagemanager.h"
#include "zkpushmsgtypewidget.h"
#include "zkpushmsgwidget.h"

namespace centretest {

inline std::string json(const QJsonObject &body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
}

inline ZKMessage notice(const std::string &body, const std::string &time = "2030/06/07 08:09:10")
{
    ZKMessage m;
    m.type = ZKMessage::Received;
    m.msgfrom = kw::BroadcastUser.toStdString();
    m.msgbody = body;
    m.msgtime = time;
    return m;
}

// Notice pop-ups on screen: top-level push-notice windows (list entries sit
// inside the centre's tree).
inline QList<ZKPushmsgTypeWidget *> popups()
{
    QList<ZKPushmsgTypeWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *p = qobject_cast<ZKPushmsgTypeWidget *>(w);
        if (p && p->isVisible())
            out << p;
    }
    return out;
}

inline void closePopups()
{
    for (ZKPushmsgTypeWidget *p : popups())
        p->close();
    // Windows whose closing only scheduled a deleteLater() are destroyed now, so they cannot turn
    // up in a later popups() call.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QString labelText(QWidget *w, const char *name)
{
    auto *l = w->findChild<QLabel *>(QLatin1String(name));
    // A missing label yields a marker text, so a comparison with an empty string still fails when
    // the label itself is absent.
    return l ? l->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

inline QPixmap labelPixmap(QWidget *w, const char *name)
{
    auto *l = w->findChild<QLabel *>(QLatin1String(name));
    return l ? l->pixmap() : QPixmap();
}

// The list of the centre as rows: a date row as "date:<text>", an entry as its widget.
struct Row
{
    QString date;
    QWidget *entry = nullptr;
};

// Flattens the two-level tree in display order: a date with two entries under it gives three rows,
// the date first.
inline QList<Row> rows(ZKPushMsgWidget *centre)
{
    QList<Row> out;
    auto *tree = centre->findChild<QTreeWidget *>(QStringLiteral("lwPushmsg"));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree->topLevelItem(i);
        auto *label = qobject_cast<QLabel *>(tree->itemWidget(top, 0));
        out << Row{label ? label->text() : QString(), nullptr};
        for (int c = 0; c < top->childCount(); ++c)
            out << Row{QString(), tree->itemWidget(top->child(c), 0)};
    }
    return out;
}

inline QList<QWidget *> entries(ZKPushMsgWidget *centre)
{
    QList<QWidget *> out;
    for (const Row &r : rows(centre)) {
        if (r.entry)
            out << r.entry;
    }
    return out;
}

inline int shownPage(ZKPushMsgWidget *centre)
{
    return centre->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex();
}

// The answer kept for message `id` in the owner's message database, read
// straight from the file (empty when there is none).
inline QString storedStatus(const QString &owner, qint64 id)
{
    QString status;
    {
        // The connection has its own name, which leaves the default connection alone. The inner
        // braces matter: both the database handle and the query must be gone before
        // removeDatabase(), or Qt reports the connection as still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(ZKMessageManager::mmInstance()->msgInfoDir(owner) + kw::MsgDbInfo);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select color from message where id = ?"));
            q.addBindValue(id);
            if (q.exec() && q.next())
                status = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return status;
}

} // namespace centretest
