// Card requests on a real connection: fetch, store, error answers, duplicate
// answers and requests that cannot be sent.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <QTest>

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/loghandler.h>

#include "prosodyfixture.h"
#include "zkvcardmanager.h"

namespace {
const QString Password = QStringLiteral("secret");
const int WaitMs = 15000;

// What one card callback delivered, copied into plain values so that the test thread never touches
// the zkVCard itself. An empty nick alone doesn't prove a missing card; hasCard tells.
struct Fetched
{
    std::string from;
    bool hasCard;
    std::string nick;
};
// The enums are kept as int so that QCOMPARE can print them on a mismatch.
struct Result
{
    int context;
    std::string from;
    int error;
};

// A gloox client with a card manager, driven on a thread of its own like the
// real connection; requests are queued to that thread.
class Harness : public gloox::ConnectionListener, public gloox::LogHandler, public zkVCardHandler
{
public:
    // The settings, handlers and manager are in place before the thread starts, because from then
    // on that thread drives the client. The thread is assigned in the body, not in the initializer
    // list: it is declared before stopping, lock and queue, which its loop uses, so those must be
    // constructed first.
    Harness(const ProsodyFixture &server, const QString &user)
        : client(gloox::JID(server.jid(user).toStdString() + "/cards"), Password.toStdString(), server.port())
    {
        client.setServer("127.0.0.1");
        client.setTls(gloox::TLSRequired);
        client.setCompression(false);
        client.disableRoster();
        client.registerConnectionListener(this);
        client.logInstance().registerLogHandler(gloox::LogLevelDebug,
                                                gloox::LogAreaXmlOutgoing | gloox::LogAreaXmlIncoming, this);
        manager = new zkVCardManager(&client);
        thread = std::thread([this] {
            // connect(false) doesn't enter gloox's own receive loop, so reading is left to the
            // loop below. If it fails, the loop is skipped and waitConnected returns false after
            // its timeout.
            if (client.connect(false)) {
                while (!stopping) {
                    // The timeout is in microseconds: after about 20 ms without data recv returns
                    // ConnNoError, so queued jobs and the stopping flag get their turn on an idle
                    // connection.
                    if (client.recv(20000) != gloox::ConnNoError)
                        break;
                    std::deque<std::function<void()>> jobs;
                    {
                        // The lock covers only the swap. Jobs run after it is released, because
                        // sending a stanza logs it, handleLog takes the same non-recursive mutex,
                        // and holding it here would deadlock.
                        std::lock_guard<std::mutex> g(lock);
                        jobs.swap(queue);
                    }
                    for (auto &job : jobs)
                        job();
                }
            }
            client.disconnect();
        });
    }
    ~Harness()
    {
        // The thread is joined before the manager is deleted, since a running job may still use
        // it; the client, a member, outlives both. Jobs queued after the loop's last swap are
        // dropped.
        stopping = true;
        thread.join();
        delete manager;
    }
    void post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> g(lock);
        queue.push_back(std::move(job));
    }
    bool waitConnected()
    {
        std::unique_lock<std::mutex> g(lock);
        // The predicate is checked before sleeping, so a connection made before this call isn't
        // missed. False means the time ran out.
        return changed.wait_for(g, std::chrono::milliseconds(WaitMs), [this] { return connected; });
    }
    QList<Fetched> fetchedCopy()
    {
        // Callbacks append on the connection's thread while the test polls, so tests read a copy
        // taken under the lock; the other copy methods do the same.
        std::lock_guard<std::mutex> g(lock);
        return fetched;
    }
    QList<Result> resultsCopy()
    {
        std::lock_guard<std::mutex> g(lock);
        return results;
    }
    QStringList incomingCopy()
    {
        std::lock_guard<std::mutex> g(lock);
        return incoming;
    }
    QStringList outgoingCopy()
    {
        std::lock_guard<std::mutex> g(lock);
        return outgoing;
    }
    std::string fullJid() { return client.jid().full(); }

    void onConnect() override
    {
        std::lock_guard<std::mutex> g(lock);
        connected = true;
        changed.notify_all();
    }
    void onDisconnect(gloox::ConnectionError) override {}
    bool onTLSConnect(const gloox::CertInfo &) override { return true; }
    // Registered for the two XML areas only, so whatever isn't outgoing is incoming.
    void handleLog(gloox::LogLevel, gloox::LogArea area, const std::string &message) override
    {
        std::lock_guard<std::mutex> g(lock);
        (area == gloox::LogAreaXmlOutgoing ? outgoing : incoming) << QString::fromStdString(message);
    }
    void handleZKVCard(const gloox::JID &jid, const zkVCard *card) override
    {
        std::lock_guard<std::mutex> g(lock);
        fetched << Fetched{jid.bare(), card != nullptr, card ? card->nick_name : std::string()};
    }
    void handleZKVCardResult(zkVCardContext context, const gloox::JID &jid, gloox::StanzaError se) override
    {
        std::lock_guard<std::mutex> g(lock);
        results << Result{int(context), jid.bare(), int(se)};
    }

    gloox::Client client;
    zkVCardManager *manager = nullptr;

private:
    std::thread thread;
    std::atomic<bool> stopping{false};
    // Guards queue, connected and the four lists below, which both threads use. stopping is atomic
    // and needs no lock.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool connected = false;
    QList<Fetched> fetched;
    QList<Result> results;
    QStringList outgoing;
    QStringList incoming;
};
} // namespace

class TestZKVCardManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fetchDeliversTheCard();
    void errorAnswerReachesResultNotCard();
    void storeIsAnsweredWithoutError();
    void secondAnswerWithSameIdIsIgnored();
    void requestWithoutHandlerOrClientIsNotSent();

private:
    ProsodyFixture m_server;
    Harness *m_harness = nullptr;
};

void TestZKVCardManager::initTestCase()
{
    for (const char *user : {"alice", "bob", "carol"})
        m_server.addAccount(QLatin1String(user), Password);
    m_server.setCard(QStringLiteral("bob"), {{QStringLiteral("nick_name"), QStringLiteral("阿宝")},
                                             {QStringLiteral("username"), QStringLiteral("bob")}});
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

void TestZKVCardManager::init()
{
    // A new harness for each test starts with empty lists, so a size of 1 means exactly one
    // callback in that test.
    m_harness = new Harness(m_server, QStringLiteral("alice"));
    QVERIFY(m_harness->waitConnected());
}

void TestZKVCardManager::cleanup()
{
    delete m_harness;
    m_harness = nullptr;
}

void TestZKVCardManager::fetchDeliversTheCard()
{
    Harness *h = m_harness;
    h->post([h] { h->manager->fetchVCard(gloox::JID("bob@localhost"), h); });
    QTRY_COMPARE_WITH_TIMEOUT(h->fetchedCopy().size(), 1, WaitMs);
    const Fetched f = h->fetchedCopy().first();
    QCOMPARE(f.from, std::string("bob@localhost"));
    QVERIFY(f.hasCard);
    QCOMPARE(QString::fromStdString(f.nick), QStringLiteral("阿宝"));
    QVERIFY(h->resultsCopy().isEmpty());
}

void TestZKVCardManager::errorAnswerReachesResultNotCard()
{
    Harness *h = m_harness;
    h->post([h] { h->manager->fetchVCard(gloox::JID("carol@localhost"), h); }); // carol has no card
    QTRY_COMPARE_WITH_TIMEOUT(h->resultsCopy().size(), 1, WaitMs);
    const Result r = h->resultsCopy().first();
    QCOMPARE(r.context, int(zkVCardHandler::FetchVCard));
    QCOMPARE(r.error, int(gloox::StanzaErrorItemNotFound));
    QVERIFY(h->fetchedCopy().isEmpty());
}

void TestZKVCardManager::storeIsAnsweredWithoutError()
{
    Harness *h = m_harness;
    h->post([h] {
        auto *card = new zkVCard;
        card->nick_name = "new nick";
        card->username = "alice";
        h->manager->storeVCard(card, h);
    });
    QTRY_COMPARE_WITH_TIMEOUT(h->resultsCopy().size(), 1, WaitMs);
    QCOMPARE(h->resultsCopy().first().context, int(zkVCardHandler::StoreVCard));
    // A successful store also comes through the result callback; StanzaErrorUndefined is the value
    // that says no error.
    QCOMPARE(h->resultsCopy().first().error, int(gloox::StanzaErrorUndefined));
    QVERIFY(m_server.storedCard(QStringLiteral("alice")).contains(QStringLiteral("new nick")));
}

void TestZKVCardManager::secondAnswerWithSameIdIsIgnored()
{
    Harness *h = m_harness;
    h->post([h] { h->manager->fetchVCard(gloox::JID("bob@localhost"), h); });
    QTRY_COMPARE_WITH_TIMEOUT(h->fetchedCopy().size(), 1, WaitMs);
    QString id;
    for (const QString &out : h->outgoingCopy()) {
        if (out.contains(QStringLiteral("vcard-temp")) && out.contains(QStringLiteral("bob@localhost"))) {
            // Skips the four characters of id=' and reads up to the closing quote. In the text iq
            // id='ab1' the match is at 3, at becomes 7, the quote is at 10, and mid(7, 3) gives
            // ab1.
            const int at = out.indexOf(QStringLiteral("id='")) + 4;
            id = out.mid(at, out.indexOf(QLatin1Char('\''), at) - at);
        }
    }
    QVERIFY(!id.isEmpty());
    // Addressed to the full JID so that it reaches this very session, with the id of a request
    // that has already been answered.
    QVERIFY(m_server.inject(QStringLiteral("<iq type='result' id='%1' from='bob@localhost' to='%2'>"
                                           "<vCard xmlns='vcard-temp'><nick_name>dup</nick_name></vCard></iq>")
                                .arg(id, QString::fromStdString(h->fullJid()))));
    // A later request's answer comes after the injected one.
    h->post([h] { h->manager->fetchVCard(gloox::JID("carol@localhost"), h); });
    QTRY_COMPARE_WITH_TIMEOUT(h->resultsCopy().size(), 1, WaitMs);
    QVERIFY(h->incomingCopy().filter(QStringLiteral("<nick_name>dup</nick_name>")).size() == 1); // it did arrive
    // A duplicate that got through would have made this 2.
    QCOMPARE(h->fetchedCopy().size(), 1);
    QCOMPARE(QString::fromStdString(h->fetchedCopy().first().nick), QStringLiteral("阿宝"));
}

void TestZKVCardManager::requestWithoutHandlerOrClientIsNotSent()
{
    Harness *h = m_harness;
    zkVCardManager detached(nullptr);
    detached.fetchVCard(gloox::JID("bob@localhost"), h); // no client: nothing happens
    auto *card = new zkVCard;
    detached.storeVCard(card, h);
    delete card; // not sent, so still the caller's

    // Traffic from connecting is already in the log; only what follows this index is counted.
    const int before = h->outgoingCopy().size();
    h->post([h] { h->manager->fetchVCard(gloox::JID("bob@localhost"), nullptr); });
    // Jobs run in the order posted, so carol's answer proves that the job without a handler has
    // run. The one card request counted below is therefore hers; a sent request for bob would make
    // it two.
    h->post([h] { h->manager->fetchVCard(gloox::JID("carol@localhost"), h); });
    QTRY_COMPARE_WITH_TIMEOUT(h->resultsCopy().size(), 1, WaitMs);
    int cardRequests = 0;
    for (const QString &out : h->outgoingCopy().mid(before))
        cardRequests += out.contains(QStringLiteral("vcard-temp")) ? 1 : 0;
    QCOMPARE(cardRequests, 1);
    QVERIFY(h->fetchedCopy().isEmpty());
}

QTEST_GUILESS_MAIN(TestZKVCardManager)
#include "tst_zkvcardmanager.moc"
