/*
 * Feeds literal answer texts to the two readers of ZKAccountCalls, then makes the account calls
 * against an RPC service that the test starts and seeds itself. The service runs for the whole
 * test program, while its accounts, faults and log are set up afresh before each test function and
 * each data row. Tests may therefore change bindings freely and expect the log to hold just their
 * own calls. A call's effect is checked from two sides: the values it hands back, and the function
 * name and arguments the service logged.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "lvtestenv.h"
#include "accountseed.h"
#include "rpcservice.h"
#include "zkaccountcalls.h"

// The six account calls: how answers are read, and what reaches the local
// RPC service through the real library.
class TestZKAccountCalls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    // Runs after each data row, also a failed one. Waiting for the global pool keeps a job left
    // over from one row from reaching the service once the next init() has reseeded it.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }
    void answersAreRead_data();
    void answersAreRead();
    void changeAnswersAreRead_data();
    void changeAnswersAreRead();
    void callsSendTheirArgumentsInOrder_data();
    void callsSendTheirArgumentsInOrder();
    void rawUtf8AnswersArriveIntact();
    void accountRulesOfTheService();
    void missingLibraryFailsEveryCall();
    void answersComeBackOnTheCallersThread();

private:

    // Declared before m_service, so it is built first and destroyed last; initTestCase() hands its
    // root to the service.
    LvTestEnv m_env;
    RpcService m_service;
};

void TestZKAccountCalls::initTestCase()
{
    // A failure here makes QTest skip the test functions, so none of them runs without a service.
    QVERIFY2(m_service.start(), "the PHP RPC service did not start");
    QVERIFY(m_service.usePlatformIni(m_env.root));
}

void TestZKAccountCalls::init()
{
    // The library folder is a static setting that outlives a test function: this undoes the one
    // set by missingLibraryFailsEveryCall(), even if that test stopped early.
    ZKAccountCalls::setLibraryFolderForTesting(QString());
    m_service.clearFaults();
    seedAccounts(m_service);
    // Emptied last, so that nothing logged while seeding counts among a test's calls.
    m_service.clearLog();
}

void TestZKAccountCalls::answersAreRead_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("status");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstUid");
    QTest::addColumn<bool>("firstBound");

    const QString entry = QStringLiteral(
        R"({"level":"child","username":"u","note":"","url":"","uid":"7","bind_status":true})");
    QTest::newRow("true, one entry") << QStringLiteral(R"({"status":true,"list":[%1]})").arg(entry) << true << 1
                                     << "7" << true;
    QTest::newRow("number 1") << QStringLiteral(R"({"status":1,"list":[]})") << true << 0 << "" << false;
    QTest::newRow("text 1") << QStringLiteral(R"({"status":"1","list":[]})") << true << 0 << "" << false;
    // A false status does not drop the list: the entry is still read, so one entry with uid 7 is
    // expected.
    QTest::newRow("number 0") << QStringLiteral(R"({"status":0,"list":[%1]})").arg(entry) << false << 1 << "7"
                              << true;
    QTest::newRow("text FALSE") << QStringLiteral(R"({"status":"FALSE","list":[]})") << false << 0 << "" << false;
    QTest::newRow("text empty") << QStringLiteral(R"({"status":"","list":[]})") << false << 0 << "" << false;
    // An extra member spoils the whole answer: although it says true and carries an entry, it
    // reads as false with no entries.
    QTest::newRow("third member fails whatever the status")
        << QStringLiteral(R"({"status":true,"list":[%1],"extra":1})").arg(entry) << false << 0 << "" << false;
    QTest::newRow("not an object") << QStringLiteral("[1,2]") << false << 0 << "" << false;
    QTest::newRow("not JSON") << QStringLiteral("1:transport failed") << false << 0 << "" << false;
    // A uid given as a number becomes text, 20001 to "20001", and an absent bind_status reads as
    // false.
    QTest::newRow("numeric uid, no bind_status")
        << QStringLiteral(R"({"status":true,"list":[{"level":"child","uid":20001}]})") << true << 1 << "20001"
        << false;
}

void TestZKAccountCalls::answersAreRead()
{
    QFETCH(QString, answer);
    QFETCH(bool, status);
    QFETCH(int, count);
    QFETCH(QString, firstUid);
    QFETCH(bool, firstBound);
    const AccountListAnswer read = ZKAccountCalls::readList(answer);
    QCOMPARE(read.status, status);
    QCOMPARE(read.list.size(), count);
    // first() must not be called on an empty list; rows with count 0 carry "" and false merely to
    // fill their columns.
    if (count > 0) {
        QCOMPARE(read.list.first().uid, firstUid);
        QCOMPARE(read.list.first().bind_status, firstBound);
    }
}

// "answered" tells whether the text was a readable answer, "status" what the service decided: a
// refusal is answered but has status false, while a transport error is not answered at all.
void TestZKAccountCalls::changeAnswersAreRead_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("accepted, escaped Chinese")
        << QStringLiteral(R"({"status":true,"message":"\u7ed1\u5b9a\u6210\u529f"})") << true << true << "绑定成功";
    QTest::newRow("refused, raw Chinese") << QStringLiteral(R"({"status":false,"message":"账号或密码错误"})") << true
                                          << false << "账号或密码错误";
    QTest::newRow("missing message reads as empty") << QStringLiteral(R"({"status":true,"other":1})") << true << true
                                                    << "";
    // Not answered, and the message "m" is dropped as well.
    QTest::newRow("three members") << QStringLiteral(R"({"status":true,"message":"m","x":0})") << false << false
                                   << "";
    QTest::newRow("error text of the transport") << QStringLiteral("500:Internal Server Error") << false << false
                                                 << "";
}

void TestZKAccountCalls::changeAnswersAreRead()
{
    QFETCH(QString, answer);
    QFETCH(bool, answered);
    QFETCH(bool, status);
    QFETCH(QString, message);
    const AccountChangeAnswer read = ZKAccountCalls::readChange(answer);
    QCOMPARE(read.answered, answered);
    QCOMPARE(read.status, status);
    QCOMPARE(read.message, message);
}

void TestZKAccountCalls::callsSendTheirArgumentsInOrder_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("getAccountInfo") << "get" << "get_account" << QStringList{"500", "tok"};
    // The token is the second parameter of bindAccount() but goes out last, and the user name is
    // sent again after the password.
    QTest::newRow("bindAccount: user twice, five values")
        << "bind" << "bind_account" << QStringList{"500", "free03", "freepass", "free03", "tok"};
    QTest::newRow("editAccount") << "edit" << "edit_note" << QStringList{"500", "alt001", "新备注", "tok"};
    QTest::newRow("deleteAccount") << "delete" << "delete_account" << QStringList{"500", "alt001", "tok"};
    // Sent with the alternate's own uid, 501, and without a user name, unlike deleteAccount(),
    // where 500 names alt001.
    QTest::newRow("subDeleteAccount") << "subdelete" << "delete_account_sub" << QStringList{"501", "tok"};
    QTest::newRow("reBindAccount") << "rebind" << "re_bind_account"
                                   << QStringList{"500", "alt002", "altpass2", "tok"};
}

void TestZKAccountCalls::callsSendTheirArgumentsInOrder()
{
    QFETCH(QString, call);
    QFETCH(QString, function);
    QFETCH(QStringList, sent);

    // Both start at values that the checks below reject, so a call that leaves its output
    // parameters alone fails.
    bool status = false;
    QString message = QStringLiteral("untouched");
    if (call == "get") {
        QList<AccountEntry> list;
        getAccountInfo("500", "tok", status, list);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].note, QStringLiteral("仓库"));
        QCOMPARE(list[1].bind_status, false);
    } else if (call == "bind") {
        bindAccount("500", "tok", "free03", "freepass", message, status);
    } else if (call == "edit") {
        editAccount("500", "tok", "alt001", "新备注", message, status);
    } else if (call == "delete") {
        deleteAccount("500", "tok", "alt001", message, status);
    } else if (call == "subdelete") {
        subDeleteAccount("501", "tok", message, status);
    } else {
        reBindAccount("500", "alt002", "altpass2", "tok", message, status);
    }
    QVERIFY(status);
    // getAccountInfo() has no message parameter, so the text is still "untouched" there.
    if (call != "get")
        QVERIFY(message != QStringLiteral("untouched") && !message.isEmpty());

    const QList<QJsonObject> calls = RpcService::steps(m_service.log(), "call");
    // Exactly one request for each call: a retry or an additional query would show here.
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].value("func").toString(), function);
    QCOMPARE(calls[0].value("args").toVariant().toStringList(), sent);
}

void TestZKAccountCalls::rawUtf8AnswersArriveIntact()
{
    // The service answers with Chinese as raw UTF-8, not as \u escapes.
    m_service.setFaults(QJsonObject{{"result", "utf8json"}});
    bool status = false;
    QList<AccountEntry> list;
    getAccountInfo("500", "tok", status, list);
    QVERIFY(status);
    // value(0) gives a default entry if the list is empty, so the test fails on the comparison
    // instead of crashing.
    QCOMPARE(list.value(0).note, QStringLiteral("仓库"));
    QString message;
    // The wrong password brings a refusal, which takes the raw text through the change reader too,
    // not just the list reader.
    bindAccount("500", "tok", "free03", "wrongpass", message, status);
    QVERIFY(!status);
    QCOMPARE(message, QStringLiteral("账号或密码错误"));
}

void TestZKAccountCalls::accountRulesOfTheService()
{
    bool status = true;
    QList<AccountEntry> list;
    getAccountInfo("9999", "tok", status, list);
    QVERIFY(status);
    QVERIFY2(list.isEmpty(), "a fresh account has no alternates");

    // Seen from the alternate, the list holds its main account, marked "parent". This has to be
    // read before the deletion below removes the binding.
    getAccountInfo("501", "tok", status, list);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].level, QStringLiteral("parent"));
    QCOMPARE(list[0].username, QStringLiteral("main01"));

    QString message;
    bindAccount("501", "tok", "free03", "freepass", message, status);
    QVERIFY2(!status, "an alternate account binds none of its own");
    reBindAccount("500", "alt002", "wrong-one", "tok", message, status);
    QVERIFY(!status);

    deleteAccount("500", "tok", "alt001", message, status);
    QVERIFY(status);
    getAccountInfo("501", "tok", status, list);
    QVERIFY2(list.isEmpty(), "deleting unbinds: the alternate no longer sees its main account");
    // The same deletion again: the first one removed the binding, so the service now refuses.
    deleteAccount("500", "tok", "alt001", message, status);
    QVERIFY(!status);
    QCOMPARE(message, QStringLiteral("账号不存在"));
}

void TestZKAccountCalls::missingLibraryFailsEveryCall()
{
    QTemporaryDir empty;
    ZKAccountCalls::setLibraryFolderForTesting(empty.path());
    bool status = true;
    // Starts with one entry and a true status, the opposite of what is expected, to prove that a
    // failing call resets both.
    QList<AccountEntry> list{AccountEntry()};
    getAccountInfo("500", "tok", status, list);
    QVERIFY(!status);
    QVERIFY(list.isEmpty());
    QString message = QStringLiteral("kept");
    // The call before left it false, so it is set again for bindAccount() to clear.
    status = true;
    bindAccount("500", "tok", "free03", "freepass", message, status);
    QVERIFY(!status);
    // Unlike status and list, the message keeps the caller's text when no answer came.
    QCOMPARE(message, QStringLiteral("kept"));
    QVERIFY(RpcService::steps(m_service.log(), "call").isEmpty());
}

void TestZKAccountCalls::answersComeBackOnTheCallersThread()
{
    QObject context;
    QThread *worker = nullptr;
    QThread *applied = nullptr;
    AccountListAnswer got;
    // The first function runs on a worker thread, and its result is passed to the second on the
    // caller's thread. Both write to locals of this test by reference.
    ZKAccountCalls::run(
        &context,
        [&worker] {
            worker = QThread::currentThread();
            return ZKAccountCalls::fetch("500", "tok");
        },
        [&](const AccountListAnswer &answer) {
            applied = QThread::currentThread();
            got = answer;
        });
    // Keeps the event loop turning until the second function has run; without it the result could
    // not be delivered to this thread.
    QTRY_VERIFY(applied);
    QVERIFY(worker != QThread::currentThread());
    QCOMPARE(applied, QThread::currentThread());
    QCOMPARE(got.list.size(), 2);
}

// Provides a QCoreApplication, whose event loop the last test needs, without requiring a display.
QTEST_GUILESS_MAIN(TestZKAccountCalls)
#include "tst_zkaccountcalls.moc"
