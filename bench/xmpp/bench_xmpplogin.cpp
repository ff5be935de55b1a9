// Login of an account with 2,000 contacts on the loopback Prosody: time from
// connect to the complete roster and to the last contact's card, beside a bare
// gloox client doing the same connect and roster fetch in the same run.
// Goal: the roster complete within 1.3 times the bare client.
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/rosterlistener.h>
#include <gloox/rostermanager.h>

#include "prosodyfixture.h"
#include "zkfriendsdatas.h"
#include "zkxmppthread.h"

namespace {
// Both measurements take this as the mark of a complete roster: the bare client wants exactly this
// many items, the full client's wait ends at this many or more.
const int Contacts = 2000;
const int Rounds = 5;
const QString Password = QStringLiteral("secret");

// The bare client: connect, log in, fetch the roster, nothing else.
class BareClient : public gloox::ConnectionListener, public gloox::RosterListener
{
public:
    // Needs a started server, as main does it, because the port is read here. The object registers
    // itself as listener, so the callbacks below run on it.
    explicit BareClient(const ProsodyFixture &server)
    {
        gloox::JID jid(server.jid(QStringLiteral("big")).toStdString() + "/bare");
        m_client = new gloox::Client(jid, Password.toStdString(), server.port());
        m_client->setServer("127.0.0.1");
        m_client->setTls(gloox::TLSRequired);
        m_client->setCompression(false);
        m_client->registerConnectionListener(this);
        m_client->rosterManager()->registerRosterListener(this, true);
    }
    ~BareClient() { delete m_client; }

    // Milliseconds from connect to the roster; -1 on failure.
    double run()
    {
        QElapsedTimer timer;
        timer.start();
        // The non-blocking connect returns without serving the session; the recv loop below drives
        // TLS, login and the roster fetch. The timer already runs, so all of that counts.
        if (!m_client->connect(false))
            return -1;
        while (!m_done && !m_failed) {
            // Waits at most 100,000 microseconds (0.1 s) for data; a quiet spell is no error and
            // the loop goes on. The callbacks run inside recv on this thread, so the two flags
            // need no lock.
            if (m_client->recv(100000) != gloox::ConnNoError)
                m_failed = true;
        }
        // Taken before disconnect(), so closing the stream is not part of the result.
        const double ms = timer.nsecsElapsed() / 1e6;
        m_client->disconnect();
        return m_failed ? -1 : ms;
    }

    void onConnect() override {}
    // The disconnect() at the end of run() can land here too; m_done is then true and the run
    // still counts as good. Only a loss before the roster is a failure.
    void onDisconnect(gloox::ConnectionError) override { m_failed = !m_done; }
    // Returning false would end the connection before login, as TLS is required.
    bool onTLSConnect(const gloox::CertInfo &) override { return true; }
    void handleItemAdded(const gloox::JID &) override {}
    void handleItemSubscribed(const gloox::JID &) override {}
    void handleItemRemoved(const gloox::JID &) override {}
    void handleItemUpdated(const gloox::JID &) override {}
    void handleItemUnsubscribed(const gloox::JID &) override {}
    // An exact match: a roster of 1,999 items leaves m_done false and run() waiting.
    void handleRoster(const gloox::Roster &roster) override { m_done = roster.size() == size_t(Contacts); }
    void handleRosterPresence(const gloox::RosterItem &, const std::string &, gloox::Presence::PresenceType,
                              const std::string &) override {}
    void handleSelfPresence(const gloox::RosterItem &, const std::string &, gloox::Presence::PresenceType,
                            const std::string &) override {}
    bool handleSubscriptionRequest(const gloox::JID &, const std::string &) override { return false; }
    bool handleUnsubscriptionRequest(const gloox::JID &, const std::string &) override { return false; }
    void handleNonrosterPresence(const gloox::Presence &) override {}
    void handleRosterError(const gloox::IQ &) override {}

private:
    gloox::Client *m_client;
    bool m_done = false;
    bool m_failed = false;
};

// A contact counts once its nick_name is filled, which works because main gives every contact's
// card one.
int cardsIn()
{
    int n = 0;
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    for (const QString &user : datas->allUsers())
        n += datas->getUserData(user).card.nick_name.empty() ? 0 : 1;
    return n;
}

// Milliseconds from start to the complete roster (and, when asked, to the last card).
bool runClient(double &rosterMs, double *lastCardMs)
{
    ZKXmppThread::clearInstance();
    // Without this the 2,000 users of the round before would still be listed, and the wait below
    // would end at once.
    zkFriendsDatas::datasInstance()->clear();
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    xmpp->setUserAndPass(QStringLiteral("big"), Password);
    QElapsedTimer timer;
    timer.start();
    xmpp->start();
    // The client fills the list on its own thread while this one polls. The 200 µs sleep adds
    // about that much to the time at most, barring scheduling delays.
    while (zkFriendsDatas::datasInstance()->allUsers().size() < Contacts) {
        if (timer.elapsed() > 120000 || xmpp->isFinished())
            return false;
        QThread::usleep(200);
    }
    rosterMs = timer.nsecsElapsed() / 1e6;
    if (lastCardMs) {
        // The timer is not restarted, so the last card's time includes the roster's, and the 300 s
        // limit also counts from the start. Each check walks all users, hence the longer sleep.
        while (cardsIn() < Contacts) {
            if (timer.elapsed() > 300000)
                return false;
            QThread::msleep(5);
        }
        *lastCardMs = timer.nsecsElapsed() / 1e6;
    }
    // Ends this client before the next round's bare one is timed, even if cards are still due.
    ZKXmppThread::clearInstance();
    return true;
}

// Sorts its own copy, so the caller's list keeps its order. Five values give index 2, the middle
// one; an even count gives the upper of the two middle ones.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Set before any client code runs, so that its data and settings go to the temporary folder.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("LORVANET_PLATFORM_INI", home.filePath(QStringLiteral("platform.ini")).toUtf8());

    ProsodyFixture server;
    QList<ProsodyFixture::RosterEntry> roster;
    server.addAccount(QStringLiteral("big"), Password);
    for (int i = 0; i < Contacts; ++i) {
        // Padded to four digits: contact0000 to contact1999. The same name serves as nick_name,
        // which cardsIn() looks for.
        const QString user = QStringLiteral("contact%1").arg(i, 4, 10, QLatin1Char('0'));
        server.addAccount(user, Password);
        server.setCard(user, {{QStringLiteral("username"), user}, {QStringLiteral("nick_name"), user}});
        roster << ProsodyFixture::RosterEntry{user, QStringLiteral("both"), false, {QStringLiteral("我的好友")}, QString()};
    }
    server.setRoster(QStringLiteral("big"), roster);
    if (!server.start()) {
        std::fprintf(stderr, "prosody: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // The path was put in the environment above; the file must exist before the first runClient().
    server.writePlatformIni(home.filePath(QStringLiteral("platform.ini")));

    QList<double> bare, ours;
    double lastCard = 0;
    for (int round = 0; round < Rounds; ++round) {
        // A new object each round, since its done and failed flags are never reset.
        BareClient client(server);
        const double b = client.run();
        double o = 0;
        // Only the last round waits for the cards: their requests are spaced out, and 2,000 of
        // them would lengthen every round.
        const bool last = round == Rounds - 1;
        if (b < 0 || !runClient(o, last ? &lastCard : nullptr)) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        bare << b;
        ours << o;
        std::printf("round %d: bare gloox roster %.1f ms, client roster %.1f ms\n", round, b, o);
    }
    // Medians of 130 ms and 100 ms give 1.30, just within the goal. The ratio is only printed;
    // missing the goal does not change the exit code.
    const double ratio = median(ours) / median(bare);
    std::printf("contacts:                      %d\n", Contacts);
    std::printf("bare gloox, connect to roster: %.1f ms (median of %d)\n", median(bare), Rounds);
    std::printf("client, connect to roster:     %.1f ms (median of %d)\n", median(ours), Rounds);
    std::printf("ratio client / bare:           %.2f (goal: at most 1.30)\n", ratio);
    // From the last round alone, not a median.
    std::printf("client, connect to last card:  %.1f ms (cards %d ms apart)\n", lastCard,
                ZKXmppThread::CardRequestSpacingMs);
    return 0;
}
