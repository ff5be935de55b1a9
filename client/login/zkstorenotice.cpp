/*
 * Turns a message store's trouble code and path into a warning, shown in a box that does not block
 * the caller, so a login goes on behind it.
 */
#include "zkstorenotice.h"

#include <QDir>
#include <QMessageBox>

#include "lvuilog.h"
#include "zkmessagestore.h"

QString storeNoticeText(int trouble, const QString &path)
{
    const QString where = QDir::toNativeSeparators(path);
    switch (trouble) {
    case ZKMessageStore::Damaged:
        return QStringLiteral("聊天记录文件已损坏。能读出的记录已移入新的记录文件，以后的消息照常保存。\n"
                              "损坏的文件已原样保留在：\n%1")
            .arg(where);
    case ZKMessageStore::WrongKind:
        return QStringLiteral("聊天记录文件无法写入（不是普通文件，或不允许写入）。能读出的记录已移入新的记录文件，"
                              "以后的消息照常保存。\n原来的文件已原样保留在：\n%1")
            .arg(where);
    case ZKMessageStore::Unmovable:
        return QStringLiteral("聊天记录文件不允许写入，也无法移开，已原样留在原处。能读出的记录已移入新的记录文件，"
                              "以后的消息保存在：\n%1")
            .arg(where);
    // Any code not listed above ends here, and the path is left out of the text.
    default:
        return QStringLiteral("聊天记录无法保存。收到的消息照常显示，但退出后将不会保留。");
    }
}

void showStoreNotice(int trouble, const QString &path)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("提示"), storeNoticeText(trouble, path),
                                QMessageBox::Ok);
    box->setObjectName(QStringLiteral("storeDamagedNotice"));
    // Qt would otherwise guess the format, and a path that looks like markup could be rendered
    // instead of shown literally.
    box->setTextFormat(Qt::PlainText);
    // The box has no parent and no pointer to it is kept: closing it frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    qCInfo(lvUi).noquote() << "store notice:" << trouble << path;
}
