#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>
#include <QStringList>
#include <QTest>
#include <QTreeWidget>

#include "userdata.h"
#include "zkfriendgroupwidget.h"
#include "zkfrienditemwidget.h"
#include "zkfriendrowitem.h"
#include "zkfriendsdatas.h"
#include "zkfriendtree.h"

namespace friendtest {

inline UserData record(const QString &name, const QStringList &groups, const QString &status,
                       const QString &nick = QString(), const QString &signature = QString())
{
    UserData u;
    u.name = name.toStdString();
    u.groups = groups;
    u.status = status.toStdString();
    u.card.username = name.toStdString();
    u.card.nick_name = nick.toStdString();
    u.card.signature = signature.toStdString();
    return u;
}

// Empties the roster of the friend store (strangers stay, as after clear()).
inline void clearRoster()
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    datas->clear();
    for (const QString &name : datas->allUsers())
        datas->removeUser(name);
}

// One line per top-level row: "service:<key>" or "<header text>: key key ...".
inline QStringList describe(QTreeWidget *tree, ZKFriendTree *logic)
{
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree->topLevelItem(i);
        if (top->type() == ZKFriendTree::ServiceRow) {
            lines << QStringLiteral("service:") + static_cast<ZKFriendRowItem *>(top)->key();
            continue;
        }
        QStringList keys;
        for (int c = 0; c < top->childCount(); ++c)
            keys << static_cast<ZKFriendRowItem *>(top->child(c))->key();
        lines << logic->header(top)->text() + QStringLiteral(": ") + keys.join(QLatin1Char(' '));
    }
    return lines;
}

// The entry showing `user` under the group, or in a service row.
inline zkFriendItemWidget *entryOf(ZKFriendTree *logic, const QString &user, const QString &group = QString())
{
    for (QTreeWidgetItem *row : logic->index().rows(user)) {
        if (group.isEmpty() ? !row->parent() : row->parent() == logic->groupItem(group))
            return logic->entry(row);
    }
    return nullptr;
}

// Opens the entry's menu and chooses its `index`th action with the keyboard,
// as a user does; `texts` receives the menu's entries.
inline void chooseFromMenu(zkFriendItemWidget *entry, int index, QStringList *texts)
{
    QTimer::singleShot(0, [index, texts] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *a : menu->actions())
            *texts << a->text();
        for (int i = 0; i <= index; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), entry->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(entry, &event);
}

} // namespace friendtest
