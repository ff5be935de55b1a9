#pragma once

#include <string>

#include <QHash>
#include <QList>
#include <QStringList>

#include "kwmetatypes.h"
#include "kwwidget.h"
#include "stpushdata.h"
#include "zkmessage.h"

namespace Ui {
class ZKPushMsgWidget;
}
class QTreeWidgetItem;
class ZKunsizeableWidgetFilter;

// The message centre: one list with a pager for either the platform's notices
// or the friend requests and answers, and the pop-ups of notices as they
// arrive and of those that arrived while the user was offline.
class ZKPushMsgWidget : public KWWidget
{
    Q_OBJECT

public:
    // Fixed numbers of the centre.
    static constexpr int EntriesPerPage = 8;
    static constexpr int MaxOfflinePopups = 3;
    static constexpr int EntryWidth = 510;
    static constexpr int DateRowHeight = 25;
    static constexpr int RequestEntryHeight = 91;
    static constexpr int RequestRowHeight = 101;

    explicit ZKPushMsgWidget(QWidget *parent = nullptr);
    ~ZKPushMsgWidget() override;

    // 1: notices, 2: friend requests and answers; other values change nothing.
    void setCurrentTab(int tab);

    // A notice body (JSON) read into a record; members whose key is absent
    // stay as they were.
    static void parsePushData(std::string body, STPushData &out);

public slots:
    void slotRecMsgboxMessage(ZKMessage msg);
    void slotCurrentPage(int page);
    void slotLoadUrlImgFinished(MapStrToStr map);
    void slotRecOfflineMsgboxMessage(QList<ZKMessage> list);
    void on_pbNotice_clicked();
    void on_pbMsg_clicked();
    void setScrollbarRange(int min, int max);
    void setScrollbarValue(int value);

private:
    // What a picture download was started for, kept with its loader so that
    // every report is handled with its own records.
    struct Load
    {
        int mode = -1; // 0 single notice, 1 notice page, 2 offline batch
        QList<STPushData> records;
        int pageRequest = 0;
    };

    void loadList(int tab);
    void initStyleSheet();
    void showNoticePage(int page);
    void showMessagePage(int page);
    void loadImages(QStringList urls, const Load &load);
    void popUp(STPushData record, const QRect &workArea);
    QTreeWidgetItem *addDateRow(const QString &time);
    QTreeWidgetItem *addEntry(QTreeWidgetItem *&dateRow, const std::string &time, QWidget *entry, const QSize &size);
    bool startPage(bool empty);

    Ui::ZKPushMsgWidget *ui;
    QList<ZKMessage> m_noticeList;
    int m_loadMode = -1;
    ZKunsizeableWidgetFilter *m_filter = nullptr;
    int m_currentTab = 0;
    QList<STPushData> m_pageNotices;
    STPushData m_pushData;
    QList<STPushData> m_offlineNotices;
    QList<ZKMessage> m_addinfoList;
    QHash<QObject *, Load> m_loads;
    // Only the page asked for last is shown; a page whose pictures come in
    // after a newer page (of either tab) was asked for is dropped.
    int m_pageRequest = 0;
};
