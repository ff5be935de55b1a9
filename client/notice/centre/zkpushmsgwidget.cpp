/*
 * Fills one list with a page of either broadcast notices or friend requests, and raises pop-ups
 * for incoming notices. Choosing a tab stores it in m_currentTab, reloads its list and opens the
 * last page. Requests are built at once; notices first go through loadImages, and
 * slotLoadUrlImgFinished builds rows or pop-ups from the records kept for that loader in m_loads.
 * m_pageRequest rises with each page asked for, which is how a late notice page is told from the
 * current one.
 */
#include "zkpushmsgwidget.h"
#include "ui_zkpushmsgwidget.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTreeWidget>

#include "imagebuttonstyle.h"
#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "qjson.h"
#include "zkaddpersoninfowidget.h"
#include "zkfriendsframe.h"
#include "zkloadimgfromurl.h"
#include "zkmessagemanager.h"
#include "zkpushmsgtypewidget.h"
#include "zkuimanager.h"
#include "zkunsizeablewidgetfilter.h"
#include "zkxmppthread.h"

namespace {

// Qt reads hh as a 24-hour value because the format has no AM/PM part. The whole stamp must match,
// so one written with dashes in place of slashes counts as invalid.
const char *const TimeFormat = "yyyy/MM/dd hh:mm:ss";
const char *const DateFormat = "yyyy/MM/dd";

// The client's vertical scroll bar: a slim rounded track and handle, no arrows.
const char *const CustomBarStyle =
    "QScrollBar:vertical{width:8px;background:#dee9ed;border-radius:4px;padding:0px;margin:0px;}"
    "QScrollBar::handle:vertical{width:8px;background:#a7bac4;border-radius:4px;min-height:5px;}"
    "QScrollBar::handle:vertical:hover{background:#7b8890;}"
    "QScrollBar::add-line:vertical{height:0px;subcontrol-position:bottom;subcontrol-origin:margin;}"
    "QScrollBar::sub-line:vertical{height:0px;subcontrol-position:top;subcontrol-origin:margin;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}";

// A stamp that does not match TimeFormat gives an empty string, so its entry is still listed,
// under a date row without text.
QString dateOf(const std::string &time)
{
    const QDateTime stamp = QDateTime::fromString(QString::fromStdString(time), QLatin1String(TimeFormat));
    return stamp.isValid() ? stamp.toString(QLatin1String(DateFormat)) : QString();
}

QRect workArea()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Rounds up in whole numbers: 17 entries give 2 + 1 = 3 pages, 16 give 2, and an empty list gives
// 0.
int pageCount(int entries)
{
    return entries / ZKPushMsgWidget::EntriesPerPage + (entries % ZKPushMsgWidget::EntriesPerPage ? 1 : 0);
}

// Positions of the first and last entry on list page `page` (counted from 1).
QPair<int, int> pageSpan(int page, int entries)
{
    // With 17 entries, page 3 gives 16..16. Page 0, which an empty list leads to, is held at first
    // = 0 instead of -8, and last becomes -1, so a loop from first to last does not run.
    const int first = qMax(0, (page - 1) * ZKPushMsgWidget::EntriesPerPage);
    return {first, qMin(first + ZKPushMsgWidget::EntriesPerPage - 1, entries - 1)};
}

// The time comes from the message, not from the JSON body. A body that cannot be parsed still
// yields a record, with its other members left at their defaults.
STPushData noticeOf(const ZKMessage &msg)
{
    STPushData record;
    ZKPushMsgWidget::parsePushData(msg.msgbody, record);
    record.time = QString::fromStdString(msg.msgtime);
    return record;
}

// Reads notices first..last of `list` into `records`; gives their picture
// addresses, each once.
QStringList collectNotices(const QList<ZKMessage> &list, int first, int last, QList<STPushData> &records)
{
    // Records that share a picture share one download, since the result is looked up by address
    // later. An empty address is collected like the others, so the result is empty only if the
    // range holds no entry.
    QStringList urls;
    for (int i = first; i <= last; ++i) {
        const STPushData record = noticeOf(list.at(i));
        records.append(record);
        if (!urls.contains(record.imageUrl))
            urls.append(record.imageUrl);
    }
    return urls;
}

} // namespace

ZKPushMsgWidget::ZKPushMsgWidget(QWidget *parent)
    : KWWidget(parent)
    , ui(new Ui::ZKPushMsgWidget)
{
    ui->setupUi(this);
    // The button hides the window and does not destroy it, so the message connections below stay
    // in force and pop-ups keep coming while the centre is out of sight.
    connect(ui->close, &QToolButton::clicked, this, &QWidget::hide);
    connect(ui->minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    connect(mm, &ZKMessageManager::signalRecMsgboxMessage, this, &ZKPushMsgWidget::slotRecMsgboxMessage);
    connect(mm, &ZKMessageManager::signalRecOfflineMsgboxMessage, this,
            &ZKPushMsgWidget::slotRecOfflineMsgboxMessage);
    connect(ui->pageWidget, &ZKPageWidget::currentPage, this, &ZKPushMsgWidget::slotCurrentPage);
    m_loadMode = -1;
    m_filter = new ZKunsizeableWidgetFilter(this, true);
    kw::decorate(this, 2.5);
    m_filter->setBackgroundPath(QStringLiteral(":/img/msgbox/msgbox_back.png"), -1, -1, -1, -1, false);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    initStyleSheet();
    setWindowIcon(QIcon(QStringLiteral(":/img/zkicon/xiangmu.ico")));
    m_currentTab = 0;
    QScrollBar *treeBar = ui->lwPushmsg->verticalScrollBar();
    // The range flows one way, from the tree's own bar to the custom one. Values flow both ways
    // through setScrollbarValue, so wheel and keyboard scrolling also move the custom bar.
    connect(treeBar, &QScrollBar::rangeChanged, this, &ZKPushMsgWidget::setScrollbarRange);
    connect(ui->customBar, &QScrollBar::valueChanged, this, &ZKPushMsgWidget::setScrollbarValue);
    connect(treeBar, &QScrollBar::valueChanged, this, &ZKPushMsgWidget::setScrollbarValue);
}

// Loaders are children: they go with the window and report nothing afterwards.
ZKPushMsgWidget::~ZKPushMsgWidget()
{
    delete ui;
}

void ZKPushMsgWidget::initStyleSheet()
{
    ui->close->setStyleSheet(imageButtonStyle("QToolButton", ":/img/pub_btn/button_close_", "normal", "active"));
    ui->minimize->setStyleSheet(imageButtonStyle("QToolButton", ":/img/pub_btn/button_min_", "normal", "active"));
    // The frame and margins apply to items without children, which are the entries. Date rows have
    // children and so stay unframed.
    ui->lwPushmsg->setStyleSheet(QStringLiteral(
        "QTreeWidget{border-style:none;background-color:transparent;}"
        "QTreeWidget::branch{image:none;border-image:none;}"
        "QTreeWidget::item:!has-children{margin-top:5px;margin-bottom:5px;"
        "border-width:3px;border-image:url(:/img/msgbox/content-default.png) 3 3 3 3 stretch stretch;}"
        "QTreeWidget::item:!has-children:hover{border-width:5px;"
        "border-image:url(:/img/msgbox/content-click.png) 5 5 5 5 stretch stretch;}"));
    ui->customBar->setStyleSheet(QLatin1String(CustomBarStyle));
    ui->stackedWidget->setStyleSheet(
        QStringLiteral("QStackedWidget{border-style:none;background-color:transparent;}"));
    ui->label->setStyleSheet(QStringLiteral("QLabel{border-style:none;border-image:url(:/img/msgbox/nonews.png)}"));
    ui->pbNotice->setStyleSheet(imageButtonStyle("QPushButton", ":/img/msgbox/notice-", "default", "check", "checked"));
    ui->pbMsg->setStyleSheet(imageButtonStyle("QPushButton", ":/img/msgbox/msg-", "default", "check", "checked"));
}

// Runs the handler of the tab's button, so a call from code and a click by the user leave the same
// button states and the same list.
void ZKPushMsgWidget::setCurrentTab(int tab)
{
    m_currentTab = tab;
    if (tab == 1)
        on_pbNotice_clicked();
    else if (tab == 2)
        on_pbMsg_clicked();
}

// Qt connects this slot by its name in setupUi, so renaming it or the button would silently cut
// the click. The tab must be stored before loadList, because slotCurrentPage chooses the list by
// it.
void ZKPushMsgWidget::on_pbNotice_clicked()
{
    m_currentTab = 1;
    ui->pbNotice->setChecked(true);
    ui->pbMsg->setChecked(false);
    loadList(1);
}

void ZKPushMsgWidget::on_pbMsg_clicked()
{
    m_currentTab = 2;
    ui->pbMsg->setChecked(true);
    ui->pbNotice->setChecked(false);
    // Only this tab tells the UI manager that its entries have been seen; opening the notices
    // leaves the unread state as it is.
    ZKUIManager::instance()->removeUnread(QStringLiteral("addinfo"), 0);
    loadList(2);
}

void ZKPushMsgWidget::loadList(int tab)
{
    ui->lwPushmsg->clear();
    int entries = 0;
    if (tab == 1) {
        // The message manager is handed this list to fill, so what an earlier load left in it is
        // removed first.
        m_noticeList.clear();
        ZKMessageManager::mmInstance()->getMessageOfUser(kw::BroadcastUser, m_noticeList);
        entries = m_noticeList.size();
    } else if (tab == 2) {
        m_addinfoList = ZKMessageManager::mmInstance()->getAddinfoMsgs();
        entries = m_addinfoList.size();
    }
    const int count = pageCount(entries);
    ui->pageWidget->setMaximumPage(count);
    // Opens the last page by a direct call, without waiting for the pager to signal. An empty list
    // passes page 0, which startPage answers before a span is worked out.
    slotCurrentPage(count);
}

// Until a tab has been chosen m_currentTab is 0, and a pager signal then does nothing.
void ZKPushMsgWidget::slotCurrentPage(int page)
{
    if (m_currentTab == 2)
        showMessagePage(page);
    else if (m_currentTab == 1)
        showNoticePage(page);
}

// A new page request; an empty list shows the "no news" page at once.
bool ZKPushMsgWidget::startPage(bool empty)
{
    // Counted before the test for an empty list, so that an empty page also outdates a notice page
    // still loading. Otherwise that page would appear over the "no news" picture.
    ++m_pageRequest;
    ui->stackedWidget->setCurrentIndex(empty ? 1 : 0);
    if (empty)
        show();
    return !empty;
}

// Only starts the download. Turning a page leaves the old rows on screen until
// slotLoadUrlImgFinished replaces them, so the list does not go blank while the pictures load.
void ZKPushMsgWidget::showNoticePage(int page)
{
    if (!startPage(m_noticeList.isEmpty()))
        return;
    m_pageNotices.clear();
    const auto [first, last] = pageSpan(page, int(m_noticeList.size()));
    const QStringList urls = collectNotices(m_noticeList, first, last, m_pageNotices);
    m_loadMode = 1;
    Load load;
    load.mode = 1;
    // The records travel with the request, together with the number startPage has just given it; a
    // later page may refill m_pageNotices before this report arrives.
    load.records = m_pageNotices;
    load.pageRequest = m_pageRequest;
    if (!urls.isEmpty())
        loadImages(urls, load);
}

QTreeWidgetItem *ZKPushMsgWidget::addDateRow(const QString &date)
{
    QLabel *label = new QLabel;
    // The date comes from the sender's time stamp.
    label->setTextFormat(Qt::PlainText);
    label->setText(date);
    // The fixed size must come before the size hint below, which copies label->size(); no layout
    // has sized the label at that point.
    label->setFixedSize(EntryWidth, DateRowHeight);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto *item = new QTreeWidgetItem(ui->lwPushmsg);
    item->setSizeHint(0, label->size());
    // The tree takes ownership of the label. Its text also serves as the row's date, which
    // addEntry reads back for its comparison.
    ui->lwPushmsg->setItemWidget(item, 0, label);
    return item;
}

// Puts `entry` under the date row of `time`; a new date row opens where the
// date differs from that of the entry before.
QTreeWidgetItem *ZKPushMsgWidget::addEntry(QTreeWidgetItem *&dateRow, const std::string &time, QWidget *entry,
                                           const QSize &size)
{
    // The cast relies on addDateRow having put a QLabel into column 0. Only the current row is
    // compared, so dates in the order A, B, A open three rows.
    const QString date = dateOf(time);
    if (!dateRow || date != static_cast<QLabel *>(ui->lwPushmsg->itemWidget(dateRow, 0))->text())
        dateRow = addDateRow(date);
    auto *item = new QTreeWidgetItem(dateRow);
    item->setSizeHint(0, size);
    ui->lwPushmsg->setItemWidget(item, 0, entry);
    return item;
}

void ZKPushMsgWidget::showMessagePage(int page)
{
    if (!startPage(m_addinfoList.isEmpty()))
        return;
    ui->lwPushmsg->clear();
    const auto [first, last] = pageSpan(page, int(m_addinfoList.size()));
    QTreeWidgetItem *dateRow = nullptr;
    QSet<std::string> asked;
    zkFriendsFrame *friends = ZKUIManager::instance()->friendsFrame();
    // Runs backwards, so the highest position of the span comes out on top: page 2 of 17 entries
    // shows 15 down to 8.
    for (int i = last; i >= first; --i) {
        const ZKMessage &msg = m_addinfoList.at(i);
        auto *entry = new ZKAddPersonInfoWidget(this);
        if (friends)
            connect(entry, &ZKAddPersonInfoWidget::signalAddFriendToFriendFrame, friends,
                    &zkFriendsFrame::slotAddFriendItem);
        // The row is 101 pixels high for an entry of 91; the ten spare pixels match the 5-pixel
        // margins above and below in the tree's style sheet.
        entry->setFixedSize(EntryWidth, RequestEntryHeight);
        // Named by its sender until the card comes (an account may have none).
        entry->setMessage(msg);
        addEntry(dateRow, msg.msgtime, entry, QSize(EntryWidth, RequestRowHeight));

        // Several requests from one sender on this page lead to one card request. It goes out
        // after the entry is in the list.
        if (!asked.contains(msg.msgfrom)) {
            asked.insert(msg.msgfrom);
            ZKXmppThread::xmppInstance()->fetchCard(msg.msgfrom);
        }
    }
    ui->lwPushmsg->expandAll();
    show();
}

// The pop-up waits for its picture's report. m_pageRequest is not touched, so a notice arriving
// while a page is loading does not cause that page to be dropped.
void ZKPushMsgWidget::slotRecMsgboxMessage(ZKMessage msg)
{
    m_pushData = noticeOf(msg);
    m_loadMode = 0;
    Load load;
    load.mode = 0;
    load.records = {m_pushData};
    loadImages({m_pushData.imageUrl}, load);
}

void ZKPushMsgWidget::slotRecOfflineMsgboxMessage(QList<ZKMessage> list)
{
    if (list.isEmpty())
        return;
    m_loadMode = 2;
    m_offlineNotices.clear();
    // Takes at most the first three: a batch of ten uses positions 0 to 2, a batch of two uses 0
    // and 1.
    const QStringList urls = collectNotices(list, 0, qMin(MaxOfflinePopups, int(list.size())) - 1, m_offlineNotices);
    Load load;
    load.mode = 2;
    load.records = m_offlineNotices;
    loadImages(urls, load);
}

// A failed parse leaves `out` untouched, and valid JSON that is no object gives an empty map with
// the same effect. Numbers turn into text, so a DisplayStyle of 4 and one of "4" read alike.
void ZKPushMsgWidget::parsePushData(std::string body, STPushData &out)
{
    QJson json(nullptr);
    bool ok = false;
    const QVariant value = json.parse(QByteArray::fromStdString(body), &ok);
    if (!ok)
        return;
    const QVariantMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QVariant &v = it.value();
        // Objects and arrays have no text of their own.
        const QString text = (v.metaType().id() == QMetaType::QVariantMap
                              || v.metaType().id() == QMetaType::QVariantList)
            ? QStringLiteral("")
            : v.toString();
        const QString &key = it.key();
        if (key == QLatin1String("type"))
            out.type = kw::boundedPeerText(text);
        else if (key == QLatin1String("DisplayStyle"))
            out.DisplayStyle = text;
        else if (key == QLatin1String("title"))
            out.title = kw::boundedPeerText(text);
        else if (key == QLatin1String("imageUrl"))
            out.imageUrl = text;
        else if (key == QLatin1String("openUrl"))
            out.openUrl = text;
        else if (key == QLatin1String("content"))
            out.content = kw::boundedPeerText(text);
    }
}

// The window does not wait here: the report comes to slotLoadUrlImgFinished
// with the records of its own request, so a caller (the login hand-over that
// releases the offline notices) goes on at once, and closing or deleting the
// window meanwhile leaves nothing to call back.
void ZKPushMsgWidget::loadImages(QStringList urls, const Load &load)
{
    auto *loader = new ZKLoadImgFromUrl(this, false);
    // The entry and the connection must exist before setImgList starts the work, so that even an
    // immediate report finds its records.
    m_loads.insert(loader, load);
    connect(loader, &ZKLoadImgFromUrl::signalFinished, this, &ZKPushMsgWidget::slotLoadUrlImgFinished);
    loader->setImgList(urls);
}

void ZKPushMsgWidget::popUp(STPushData record, const QRect &area)
{
    auto *popup = new ZKPushmsgTypeWidget(nullptr);
    // Nothing keeps a pointer to the pop-up and it has no parent, so it has to delete itself when
    // closed.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setWindowFlags(popup->windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    // The mode comes before the record, because setPushData reads it to decide whether to fill in
    // the time.
    popup->setPopupMode(true);
    popup->setPushData(record);
    // Every pop-up of a batch gets the same place, so a later one covers an earlier one until it
    // is closed.
    popup->setGeometry(ZKPushmsgTypeWidget::popupGeometry(area));
    popup->show();
    popup->activateWindow();
}

void ZKPushMsgWidget::slotLoadUrlImgFinished(MapStrToStr map)
{
    QObject *loader = sender();
    // The sender finds its records, and take() removes them so that the table does not grow. An
    // unknown sender yields a default Load with mode -1, which passes both tests below without
    // showing anything.
    const Load load = m_loads.take(loader);
    // Deleted later and not here, because the loader is still in the middle of emitting this
    // signal.
    if (loader)
        loader->deleteLater();

    QList<STPushData> records = load.records;
    // Replaces the web address with what the loader reported for it. An address without a result
    // becomes an empty string.
    for (STPushData &record : records)
        record.imageUrl = map.value(record.imageUrl);

    if (load.mode == 0 || load.mode == 2) {
        const QRect area = workArea();
        for (const STPushData &record : records)
            popUp(record, area);
        return;
    }
    // If page 2 was request 5 and page 3 is request 6, the report for 5 ends here, whichever of
    // the two arrives first.
    if (load.mode != 1 || load.pageRequest != m_pageRequest)
        return;

    ui->lwPushmsg->clear();
    QTreeWidgetItem *dateRow = nullptr;
    for (const STPushData &record : records) {
        auto *entry = new ZKPushmsgTypeWidget(nullptr);
        // Only the width changes; the height stays at the 170 set in the constructor, so
        // entry->size() below gives rows of 510 x 170.
        entry->setFixedWidth(EntryWidth);
        entry->setPopupMode(false);
        entry->setPushData(record);
        addEntry(dateRow, record.time.toStdString(), entry, entry->size());
    }
    ui->lwPushmsg->expandAll();
    show();
}

void ZKPushMsgWidget::setScrollbarRange(int min, int max)
{
    // A smaller range can pull the custom bar's value down; that change is signalled and reaches
    // the tree through setScrollbarValue.
    ui->customBar->setRange(min, max);
}

void ZKPushMsgWidget::setScrollbarValue(int value)
{
    QScrollBar *treeBar = ui->lwPushmsg->verticalScrollBar();
    // Each bar is set only if it differs, which ends the echo: the tree moves to 40, the custom
    // bar follows, and its own signal then finds both at 40.
    if (treeBar->value() != value)
        treeBar->setValue(value);
    if (ui->customBar->value() != value)
        ui->customBar->setValue(value);
}
