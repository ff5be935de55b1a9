// The platform's custom queries (token, user search, nick-name check, service
// status) against the local Prosody and its module.
#include <QTest>

#include "xmpppeer.h"
#include "xmpptesthelpers.h"

namespace {
const QString Password = QStringLiteral("secret");
}

// The cases share one server, one connection as alice and one recorder, all set up in
// initTestCase. The recorder's lists keep growing over the run, so a case clears the lists it will
// compare before it asks anything; a record left by an earlier case would otherwise satisfy a wait
// at once.
class TestXmppQueries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void tokenFetch();
    void searchFindsUserByNick_data();
    void searchFindsUserByNick();
    void twoConcurrentNicknameChecks();
    void serviceStatusReportsEachAccount();
    void answerWithoutExpectedElementEmitsNothing_data();
    void answerWithoutExpectedElementEmitsNothing();
    void answersCountOnlyFromTheServer_data();
    void answersCountOnlyFromTheServer();

private:
    // The server answers in order: once a card asked for last has come, so
    // have the answers to everything asked before it.
    bool settle();

    ProsodyFixture m_server;
    XmppTestEnvironment m_env;
    XmppRecorder m_rec;
    ZKXmppThread *m_xmpp = nullptr;
};

void TestXmppQueries::initTestCase()
{
    // Accounts, cards and rosters are laid down first, then the server starts, then the
    // environment is pointed at it, and only then does alice connect. The final wait keeps the
    // first case from running in the middle of the login.
    for (const char *user : {"alice", "bob", "kefu1", "kefu2"})
        m_server.addAccount(QLatin1String(user), Password);
    m_server.setCard(QStringLiteral("alice"), cardFields(QStringLiteral("alice"), QStringLiteral("小爱")));
    m_server.setCard(QStringLiteral("bob"), cardFields(QStringLiteral("bob"), QStringLiteral("阿宝")));
    m_server.addServiceAccount(QStringLiteral("kefu1"));
    m_server.addServiceAccount(QStringLiteral("kefu2"));
    // Both service accounts stand on alice's roster in the same group. kefu2 never logs in during
    // these tests, so it serves as the account that is away.
    m_server.setRoster(QStringLiteral("alice"),
                       {{QStringLiteral("kefu1"), QStringLiteral("both"), false,
                         {QStringLiteral("LORVA_NORMAL_SERVICE")}, QString()},
                        {QStringLiteral("kefu2"), QStringLiteral("both"), false,
                         {QStringLiteral("LORVA_NORMAL_SERVICE")}, QString()}});
    // kefu1 needs alice on its own roster as well: a server passes an account's presence on to the
    // contacts subscribed to it, and serviceStatusReportsEachAccount waits for that presence on
    // alice's side.
    m_server.setRoster(QStringLiteral("kefu1"),
                       {{QStringLiteral("alice"), QStringLiteral("both"), false, {}, QString()}});
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QVERIFY(m_env.apply(m_server));
    m_xmpp = startConnection(m_rec, QStringLiteral("alice"), Password);
    QTRY_COMPARE_WITH_TIMEOUT(m_rec.cardsFinished, 1, ServerWaitMs);
}

void TestXmppQueries::cleanupTestCase()
{
    // Runs while m_server and m_rec still exist, as members go only with the test object. m_xmpp
    // must not be used afterwards.
    ZKXmppThread::clearInstance();
}

void TestXmppQueries::init()
{
    // Qt Test calls this before each data row too, not just before each function. It undoes the
    // answer mode set by answerWithoutExpectedElementEmitsNothing, which leaves the server on its
    // last mode.
    QVERIFY(m_server.setQueryAnswers(QStringLiteral("normal")));
}

void TestXmppQueries::tokenFetch()
{
    // Fixing the next token makes the first answer predictable. It holds for one request, which is
    // why the second one below has to bring a different value.
    QVERIFY(m_server.setNextToken(QStringLiteral("alice"), QStringLiteral("tok-0123456789")));
    m_rec.tokens.clear();
    m_xmpp->getToken();
    QTRY_COMPARE_WITH_TIMEOUT(m_rec.tokens, QList<std::string>{"tok-0123456789"}, ServerWaitMs);

    // A second request gets a fresh token of the server's own making.
    m_xmpp->getToken();
    // The list is not cleared between the two requests, so first() is still the fixed token and
    // last() the new one.
    QTRY_COMPARE_WITH_TIMEOUT(m_rec.tokens.size(), 2, ServerWaitMs);
    QVERIFY(!m_rec.tokens.last().empty());
    QVERIFY(m_rec.tokens.last() != m_rec.tokens.first());
    // The token stays out of the own card.
    QVERIFY(zkFriendsDatas::datasInstance()->getSelfCard().token.empty());
}

void TestXmppQueries::searchFindsUserByNick_data()
{
    QTest::addColumn<QString>("nick");
    // An empty name stands for "not found". Such a search is answered too, with an empty username,
    // so the test waits for one record in every row.
    QTest::addColumn<QString>("expected");
    QTest::newRow("known nick") << "阿宝" << "bob";
    QTest::newRow("unknown nick") << "无此人" << "";
    QTest::newRow("empty nick") << "" << "";
}

void TestXmppQueries::searchFindsUserByNick()
{
    QFETCH(QString, nick);
    QFETCH(QString, expected);
    m_rec.usernames.clear();
    m_xmpp->searchUsername(nick.toStdString());
    QTRY_COMPARE_WITH_TIMEOUT(m_rec.usernames.size(), 1, ServerWaitMs);
    QCOMPARE(QString::fromStdString(m_rec.usernames.first()), expected);
}

void TestXmppQueries::twoConcurrentNicknameChecks()
{
    m_rec.nickStatuses.clear();
    m_xmpp->checkNickname("阿宝");   // bob's
    m_xmpp->checkNickname("新名字"); // free
    QTRY_COMPARE_WITH_TIMEOUT(m_rec.nickStatuses.size(), 2, ServerWaitMs);
    // Order matters here: the taken nick was asked first and gives "error", the free one gives
    // "ok". Swapped or merged answers would fail the comparison.
    QCOMPARE(m_rec.nickStatuses, (QList<std::string>{"error", "ok"}));
    // Each answer reached the handler once.
    QVERIFY(settle());
    QCOMPARE(m_rec.nickStatuses.size(), 2);
}

void TestXmppQueries::serviceStatusReportsEachAccount()
{
    XmppPeer kefu(m_server, QStringLiteral("kefu1"), Password);
    QVERIFY(kefu.login());
    kefu.sendPresence(QStringLiteral("我在线上"));
    // The query may go out only after alice has seen the presence; by then the server surely knows
    // kefu1's status text.
    QTRY_VERIFY_WITH_TIMEOUT(m_rec.statuses.contains(qMakePair(std::string("kefu1"), std::string("我在线上"))),
                             ServerWaitMs);

    m_rec.services.clear();
    m_xmpp->queryServiceStatus();
    QTRY_COMPARE_WITH_TIMEOUT(m_rec.services.size(), 1, ServerWaitMs);
    const MapStrToStr expected{{QStringLiteral("kefu1"), QStringLiteral("我在线上")},
                               {QStringLiteral("kefu2"), QStringLiteral("Unavailable")}};
    QCOMPARE(m_rec.services.first(), expected);
    // The friend store has to agree with the emitted map, as it is read separately from the
    // signal.
    QCOMPARE(zkFriendsDatas::datasInstance()->getUserStatus("kefu2"), std::string("Unavailable"));
    QCOMPARE(zkFriendsDatas::datasInstance()->getUserStatus("kefu1"), std::string("我在线上"));
}

void TestXmppQueries::answerWithoutExpectedElementEmitsNothing_data()
{
    // Tokens and nick-name checks must stay silent in every row, so only the two kinds that may
    // still answer have a column of expected counts.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("searchAnswers");  // a search answer without a user still answers "not found"
    QTest::addColumn<int>("serviceAnswers"); // an empty service list is still an answer
    QTest::newRow("result without payload") << "bare" << 0 << 0;
    QTest::newRow("payload without content") << "empty" << 1 << 1;
    QTest::newRow("error answer") << "error" << 0 << 0;
}

void TestXmppQueries::answerWithoutExpectedElementEmitsNothing()
{
    QFETCH(QString, mode);
    QFETCH(int, searchAnswers);
    QFETCH(int, serviceAnswers);
    QVERIFY(m_server.setQueryAnswers(mode));
    m_rec.tokens.clear();
    m_rec.nickStatuses.clear();
    m_rec.usernames.clear();
    m_rec.services.clear();

    m_xmpp->getToken();
    m_xmpp->checkNickname("阿宝");
    m_xmpp->searchUsername("阿宝");
    m_xmpp->queryServiceStatus();
    // Silence can be checked only once the answers are known to have come. Without this the lists
    // would be empty merely because nothing had arrived yet.
    QVERIFY(settle());

    QVERIFY(m_rec.tokens.isEmpty());
    QVERIFY(m_rec.nickStatuses.isEmpty());
    QCOMPARE(m_rec.usernames.size(), searchAnswers);
    // The guard is needed because first() must not be called on an empty list.
    if (searchAnswers)
        QVERIFY(m_rec.usernames.first().empty());
    QCOMPARE(m_rec.services.size(), serviceAnswers);
    if (serviceAnswers)
        QVERIFY(m_rec.services.first().isEmpty());
}

bool TestXmppQueries::settle()
{
    // Cleared first, since a card of bob's recorded earlier would end the wait before the new
    // answer came. Returns false if the card does not come within ServerWaitMs.
    m_rec.updatedCards.clear();
    m_xmpp->fetchCard("bob");
    if (!QTest::qWaitFor([this] { return m_rec.updatedCards.contains(std::string("bob")); }, ServerWaitMs))
        return false;
    // Delivers what is still queued for this thread, so that a record posted around the same time
    // as the card is counted as well.
    QCoreApplication::processEvents();
    return true;
}

void TestXmppQueries::answersCountOnlyFromTheServer_data()
{
    // %1 becomes the server's domain: with "localhost" the first row gives "bob@localhost/forged".
    // The last row has no %1, and QString::arg() then returns the text unchanged apart from a
    // warning.
    QTest::addColumn<QString>("from");
    QTest::newRow("a user's resource") << "bob@%1/forged";
    QTest::newRow("a user's bare address") << "bob@%1";
    QTest::newRow("the domain with a resource") << "%1/forged";
    QTest::newRow("another domain") << "elsewhere.example";
}

void TestXmppQueries::answersCountOnlyFromTheServer()
{
    QFETCH(QString, from);
    QVERIFY(m_server.forgeQueryAnswers(from.arg(m_server.domain())));
    // A failing check returns from the function early; the guard switches the forging off on that
    // way out as well.
    const auto normal = qScopeGuard([this] { m_server.setQueryAnswers(QStringLiteral("normal")); });
    QVERIFY(m_server.setNextToken(QStringLiteral("alice"), QStringLiteral("real-token")));
    m_rec.tokens.clear();
    m_rec.nickStatuses.clear();
    m_rec.usernames.clear();

    m_xmpp->getToken();
    m_xmpp->checkNickname("新名字");
    m_xmpp->searchUsername("阿宝");
    QVERIFY(settle());
    // The forged answers came first and changed nothing; the server's counted.
    QCOMPARE(m_rec.tokens, QList<std::string>{"real-token"});
    // Whole lists are compared, so one forged record too many fails the case just as a wrong value
    // does.
    QCOMPARE(m_rec.nickStatuses, QList<std::string>{"ok"});
    QCOMPARE(m_rec.usernames, QList<std::string>{"bob"});
}

QTEST_GUILESS_MAIN(TestXmppQueries)
#include "tst_xmppqueries.moc"
