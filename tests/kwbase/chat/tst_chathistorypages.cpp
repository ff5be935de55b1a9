// The history panel's pages of a conversation: how many, which messages a
// page holds, where their pictures lie and which sent ones never got their
// receipt.
#include <QTest>

#include "lvtestenv.h"
#include "zkchathistorypages.h"
#include "zkmessagemanager.h"

namespace {

// The number goes into the body, by which the tests tell messages apart. All messages have the
// same time, so the expected order can't come from it.
ZKMessage sentTo(const char *to, int n)
{
    ZKMessage m;
    m.id = ZKMessageManager::mmInstance()->produceMessageId();
    m.type = ZKMessage::Sent;
    m.msgto = to;
    m.msgfrom = "me";
    m.msgbody = "message " + std::to_string(n);
    m.msgformat = m.msgbody;
    m.msgtime = "2026/01/02 03:04:05";
    return m;
}

QStringList bodies(const QList<ZKChatHistoryPages::Entry> &page)
{
    QStringList out;
    for (const ZKChatHistoryPages::Entry &entry : page)
        out << QString::fromStdString(entry.msg.msgbody);
    return out;
}

} // namespace

class TestChatHistoryPages : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // The one manager of the process, shared by the tests, so what one stores would be seen by the
    // next.
    ZKMessageManager *mm = nullptr;

private slots:
    void initTestCase() { mm = ZKMessageManager::mmInstance(); }
    // Runs after every data row as well; without it the row of 31 would still find the 30 messages
    // of the row before.
    void cleanup() { mm->clear(true); }

    void pagesOfTheConversation_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("onLastPage");
        // With 30 messages to a page, 31 make a second page holding one, and 1000 make 33 full
        // pages and a last one with 10.
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("one page") << 30 << 1 << 30;
        QTest::newRow("31") << 31 << 2 << 1;
        QTest::newRow("1000") << 1000 << 34 << 10;
    }
    void pagesOfTheConversation()
    {
        QFETCH(int, count);
        QFETCH(int, pages);
        QFETCH(int, onLastPage);
        for (int i = 1; i <= count; ++i)
            mm->setMessageStazan(sentTo("pal", i), 0);
        // Must not turn up in the other conversation's count or pages.
        mm->setMessageStazan(sentTo("someone else", 1), 0);
        ZKChatHistoryPages history;
        history.load(QStringLiteral("pal"));
        QCOMPARE(history.messages().size(), count);
        QCOMPARE(history.pageCount(), pages);
        // Pages count from 1, so 0 and the number after the last are both out of range and give an
        // empty list. With no messages, that second number is page 1 itself.
        QVERIFY(history.page(0).isEmpty());
        QVERIFY(history.page(pages + 1).isEmpty());
        // What follows takes the first and last message of a page, which an empty list does not
        // have.
        if (count == 0)
            return;
        // Pages run from oldest to newest: of 1000 messages, page 34 ends with message 1000 and
        // page 1 begins with message 1.
        const QStringList last = bodies(history.page(pages));
        QCOMPARE(last.size(), onLastPage);
        QCOMPARE(last.last(), QStringLiteral("message %1").arg(count));
        const QStringList first = bodies(history.page(1));
        QCOMPARE(first.size(), qMin(count, ZKChatHistoryPages::PageSize));
        QCOMPARE(first.first(), QStringLiteral("message 1"));
    }

    // Read when the panel opens: what comes later waits for the next opening.
    void pagesAreTheConversationAsItWasLoaded()
    {
        mm->setMessageStazan(sentTo("pal", 1), 0);
        ZKChatHistoryPages history;
        history.load(QStringLiteral("pal"));
        // Stored after loading, so it appears only once load() is called again.
        mm->setMessageStazan(sentTo("pal", 2), 0);
        QCOMPARE(bodies(history.page(1)), QStringList{QStringLiteral("message 1")});
        history.load(QStringLiteral("pal"));
        QCOMPARE(bodies(history.page(1)), (QStringList{QStringLiteral("message 1"), QStringLiteral("message 2")}));
    }

    void unconfirmedAndPicturesOfAPage()
    {
        ZKMessage confirmed = sentTo("pal", 1);
        ZKMessage waiting = sentTo("pal", 2);
        // One name has a foreign folder in front, the other names no file. Each still gets its
        // place in the list of paths, the second an empty one.
        waiting.filenames = {{"C:\\dir\\{shot}.png", ""}, {".", ""}};
        ZKMessage received = sentTo("me", 3);
        received.type = ZKMessage::Received;
        received.msgfrom = "pal";
        for (const ZKMessage &m : {confirmed, waiting, received})
            mm->setMessageStazan(m, -1);
        // The status is set by the id written as text, so the messages must be stored first.
        mm->setSendedMsgStatus(std::to_string(waiting.id), false);
        mm->setSendedMsgStatus(std::to_string(confirmed.id), true);
        ZKChatHistoryPages history;
        history.load(QStringLiteral("pal"));
        const QList<ZKChatHistoryPages::Entry> page = history.page(1);
        QCOMPARE(bodies(page), (QStringList{"message 1", "message 2", "message 3"}));
        QCOMPARE(page.at(0).unconfirmed, false);
        QCOMPARE(page.at(1).unconfirmed, true);
        // No status was set for the received message; having no receipt does not make it
        // unconfirmed.
        QCOMPARE(page.at(2).unconfirmed, false);
        // A peer's name names its file in the picture folder, or none.
        QCOMPARE(page.at(1).picturePaths, (QStringList{mm->tempDir() + QStringLiteral("{shot}.png"), QString()}));
        QVERIFY(page.at(0).picturePaths.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestChatHistoryPages)
#include "tst_chathistorypages.moc"
