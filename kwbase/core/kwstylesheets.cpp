/*
 * Defines the style sheet texts shared by the windows: one for trees, one for combo boxes and four
 * for scroll bars. They are namespace-scope constants, so the initializer of a global in another
 * file should not rely on them. The include matters: a const object at namespace scope is private
 * to its file unless an extern declaration, here the header's, comes first.
 */
#include "kwglobal.h"

// Selection is drawn transparent, so the hover colour is the only row highlight, and it skips rows
// that have children.
const QString qss_tree = QStringLiteral(
    "QTreeWidget{border:none;background:transparent;outline:0px;}"
    "QTreeWidget::item{border:none;}"
    "QTreeWidget::item:selected{background:transparent;border:none;color:black;}"
    "QTreeWidget::item:hover:!has-children{background:#fceaa4;}"
    "QTreeWidget::branch{image:none;border-image:none;}"
    "QTreeWidget::branch:closed:has-children{image:url(:/img/main/label_up_arrow.png);border-image:none;}"
    "QTreeWidget::branch:open:has-children{image:url(:/img/main/label_down_arrow.png);border-image:none;}");

// The border image is cut 3px in from each side, matching the 3px border, so the corners keep
// their size while the rest stretches with the box.
const QString comboxStyle = QStringLiteral(
    "QComboBox{background:transparent;margin:0px;padding:0px;border-width:3px;"
    "border-image:url(:/img/settings/combox-normal.png) 3 3 3 3;}"
    "QComboBox::drop-down{background:transparent;margin:0px;padding:0px;border:none;}"
    "QComboBox::down-arrow{image:url(:/img/settings/combox-arrow.png);}"
    "QComboBox:hover{border-width:3px;border-style:none;background:transparent;"
    "border-image:url(:/img/settings/combox-hover.png) 3 3 3 3;}"
    "QComboBox:pressed,QComboBox:on{border-width:3px;border-style:none;background:transparent;"
    "border-image:url(:/img/settings/combox-press.png) 3 3 3 3;}"
    // The drop-down list draws its rows through the box's own rule, whose
    // transparent background would leave the current row white on white.
    "QComboBox::item{color:#333333;}"
    "QComboBox::item:selected{background:#c2dfef;color:#333333;}");

// The 4px radius is half of the 8px width, which gives the handle round ends. Zero-sized add-line
// and sub-line parts remove the arrow buttons, and transparent pages let the groove colour show.
const QString scrollBarVerStyle = QStringLiteral(
    "QScrollBar:vertical{width:8px;border-radius:4px;padding-top:0px;padding-bottom:0px;background:#dee9ed;}"
    "QScrollBar::handle:vertical{width:8px;border-radius:4px;background:#a7bac4;min-height:5px;}"
    "QScrollBar::handle:vertical:hover{border-radius:3px;background:#7b8890;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;width:0px;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}");

// Wider than the plain vertical bar, 11px against 8px, with a handle that may shrink to 3px.
const QString scrollBarVerStyleForTextEdit = QStringLiteral(
    "QScrollBar:vertical{width:11px;border-radius:3px;padding-top:0px;padding-bottom:0px;background:#dee9ed;}"
    "QScrollBar::handle:vertical{width:11px;border-radius:3px;background:#a7bac4;min-height:3px;}"
    "QScrollBar::handle:vertical:hover{border-radius:3px;background:#7b8890;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;width:0px;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}");

// Height and width change roles here: the bar's thickness is its height, and min-width limits the
// handle.
const QString scrollBarHorStyle = QStringLiteral(
    "QScrollBar:horizontal{height:8px;border-radius:3px;padding:0px;background:#dee9ed;}"
    "QScrollBar::handle:horizontal{height:8px;border-radius:3px;background:#a7bac4;min-width:3px;}"
    "QScrollBar::handle:horizontal:hover{background:#7b8890;}"
    "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{height:0px;width:0px;}"
    "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:transparent;}");

// The bar has the same 6px minimum height as its handle.
const QString scrollBarVerStyleForComboBox = QStringLiteral(
    "QScrollBar:vertical{width:8px;min-height:6px;border-radius:3px;background:#dee9ed;}"
    "QScrollBar::handle:vertical{width:8px;border-radius:3px;background:#a7bac4;min-height:6px;}"
    "QScrollBar::handle:vertical:hover{background:#7b8890;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;width:0px;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}");
