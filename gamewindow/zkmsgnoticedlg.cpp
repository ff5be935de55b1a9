/*
 * Shows a frameless notice whose rounded shape is cut by a mask; since closing it deletes it, it
 * must be created on the heap.
 */
#include "zkmsgnoticedlg.h"

#include <QPainterPath>
#include <QRegion>

#include "kwglobal.h"
#include "ui_zkmsgnoticedlg.h"
#include "zkunsizeablewidgetfilter.h"

ZKMsgNoticeDlg::ZKMsgNoticeDlg(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::ZKMsgNoticeDlg)
{
    m_ui->setupUi(this);
    m_filter = new ZKunsizeableWidgetFilter(this, true);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    m_filter->setBackgroundPath(QStringLiteral(":/img/game/popup_back.png"), 30, 3, 3, 3, true);
    setAttribute(Qt::WA_DeleteOnClose);
    // The mask is taken from the size setupUi gave the dialog and is not renewed on a later
    // resize.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), CornerRadius, CornerRadius, Qt::AbsoluteSize);
    setMask(QRegion(outline.toFillPolygon().toPolygon(), Qt::OddEvenFill));
    setWindowTitle(kw::codec("提示"));
}

ZKMsgNoticeDlg::~ZKMsgNoticeDlg()
{
    delete m_ui;
}

void ZKMsgNoticeDlg::on_pbOk_clicked()
{
    close();
}
