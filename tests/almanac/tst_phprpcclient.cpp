/*
 * Drives the PHP RPC client against a service that the test case starts, and checks both what the
 * client returns and what the service logged. A typical test sets the service's faults, calls
 * through TPHPRPCHttpClient or its proxy value, then compares the result and the logged steps.
 * Faults and log are cleared before each test row, so a count of log entries covers that row
 * alone. Asynchronous tests share one TestPoster, which brings callbacks to the test's own thread;
 * the handlers fill an Outcome that the test polls. A test that holds the poster back or removes
 * it must restore it, because later tests use the same one.
 */
#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>

#include "asyncinvokethread.h"
#include "closedport.h"
#include "describe.h"
#include "mainthreadposter.h"
#include "phprpccallback.h"
#include "phprpchttpclient.h"
#include "rpcservice.h"

using namespace phprpc;

// The two pages serve different functions: the tests call get_account, get_apps, bind_account and
// edit_note on this one, get_play_log and check_version on the other.
static const QString kAccountPage = QStringLiteral("/v2_client/rpc.html");
static const QString kClientPage = QStringLiteral("/client/rpc.html");
// Passed as the last argument of many calls, so that searching a logged request body for it shows
// whether the arguments went out readable.
static const char kToken[] = "TOKEN-QX7-secret";

// The value as the exports would show it; "<null>" for no value.
static QString text(const TPHPValue &v)
{
    // Error values take this way too; their text is the number, a colon and the message, such as
    // "404:Not Found".
    return v.isNull() ? QStringLiteral("<null>") : QString::fromStdString(v.ToString());
}


// The poster a Qt program installs: work goes to the GUI thread's event
// loop. The test may hold it back to look at the waiting call first.
class TestPoster : public IMainThreadPoster {
public:
    // Runs on the thread of the asynchronous call, at the same time as the test's thread, which is
    // why everything shared here is either atomic or under the lock.
    void Post(std::function<void()> work) override
    {
        if (hold) {
            std::lock_guard<std::mutex> guard(lock);
            held.push_back(std::move(work));
        } else {
            // A queued invocation returns at once and runs the work when the application's event
            // loop next turns. The QTRY_ macros turn that loop while they poll, so the tests need
            // no loop of their own.
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
        }
        // Counted only after the work is stored: a test that sees the count rise can rely on
        // finding the work in the held list.
        ++posted;
    }
    // Runs (or, with `run` false, drops) what was held, on this thread.
    void release(bool run)
    {
        // The works are swapped out under the lock but run without it. A work that posted again
        // while the lock was held would block on this mutex, which is not recursive.
        std::vector<std::function<void()>> works;
        {
            std::lock_guard<std::mutex> guard(lock);
            works.swap(held);
        }
        for (auto &w : works) {
            // Works that are not run are destroyed with the local vector when the function ends,
            // and that destruction is what "dropped" means to the thread waiting for the callback.
            if (run)
                w();
        }
    }

    // Written by the test and read on the call's thread. Clearing it affects later posts only;
    // work already held stays until release().
    std::atomic<bool> hold{false};
    // Grows over the whole run and is not reset between tests, so a test notes the value
    // beforehand and waits for one more.
    std::atomic<int> posted{0};
    std::mutex lock;
    std::vector<std::function<void()>> held;
};

// What a callback was given, and on which thread it ran.
struct Outcome {
    // A plain bool, which is enough only while the handler runs on the thread that polls it. The
    // test without a poster uses an atomic of its own instead.
    bool ran = false;
    std::thread::id thread;
    TPHPValue result;
    TVariantDynArray args;
    // The mark tells a handler that was given no output from one that was given empty output,
    // which a successful call is expected to deliver.
    std::string output = "<none>";
    std::shared_ptr<TPHPRPCError> warning;
    // A null warning pointer can mean "not passed" or "passed, and nothing went wrong"; this flag
    // tells the two apart.
    bool warningGiven = false;

    // Called by every handler shape, and by the test itself for a synchronous call, so that one
    // set of checks serves both ways.
    void take(const TPHPValue &r)
    {
        ran = true;
        thread = std::this_thread::get_id();
        result = r;
    }
};

// Handlers bound to an object, one per shape.
struct Receiver {
    // Not owned. The Outcome and the Receiver are locals of a test, so the callback must have run,
    // or been dropped, before that test leaves its scope.
    Outcome *o;
    void one(const TPHPValue &r) { o->take(r); }
    void two(const TPHPValue &r, const TVariantDynArray &a)
    {
        o->take(r);
        o->args = a;
    }
    void three(const TPHPValue &r, const TVariantDynArray &a, const std::string &out)
    {
        two(r, a);
        o->output = out;
    }
    // Each wider handler goes through the narrower one, so a shape fills its own fields and those
    // of all smaller shapes.
    void four(const TPHPValue &r, const TVariantDynArray &a, const std::string &out,
              const std::shared_ptr<TPHPRPCError> &w)
    {
        three(r, a, out);
        o->warning = w;
        o->warningGiven = true;
    }
};

// Builds the callback for a handler that takes the first `shape` of result, arguments, output and
// warning, either as a bound method or as a lambda. Any shape other than 1 to 3 gives the form
// with four parameters. The callback refers to `o` or `receiver` without owning them, so both must
// outlive it.
static std::shared_ptr<TPHPRPCCallback> callbackOf(int shape, bool method, Outcome &o, Receiver &receiver)
{
    if (method) {
        switch (shape) {
        case 1: return TPHPRPCCallback::New(&receiver, &Receiver::one);
        case 2: return TPHPRPCCallback::New(&receiver, &Receiver::two);
        case 3: return TPHPRPCCallback::New(&receiver, &Receiver::three);
        default: return TPHPRPCCallback::New(&receiver, &Receiver::four);
        }
    }
    switch (shape) {
    case 1: return TPHPRPCCallback::New([&o](const TPHPValue &r) { o.take(r); });
    case 2:
        return TPHPRPCCallback::New([&o](const TPHPValue &r, const TVariantDynArray &a) {
            o.take(r);
            o.args = a;
        });
    case 3:
        return TPHPRPCCallback::New([&o](const TPHPValue &r, const TVariantDynArray &a, const std::string &out) {
            o.take(r);
            o.args = a;
            o.output = out;
        });
    default:
        return TPHPRPCCallback::New([&o](const TPHPValue &r, const TVariantDynArray &a, const std::string &out,
                                         const std::shared_ptr<TPHPRPCError> &w) {
            o.take(r);
            o.args = a;
            o.output = out;
            o.warning = w;
            o.warningGiven = true;
        });
    }
}

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without that ending. The service and the poster
// live through the whole run.
class TestPhpRpcClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void keyExchangeAgreesAKey_data();
    void keyExchangeAgreesAKey();
    void noKeyMeansNoCallInTheClear_data();
    void noKeyMeansNoCallInTheClear();
    void declinedClientStaysRefused();
    void failuresComeBackAsErrorValues_data();
    void failuresComeBackAsErrorValues();
    void malformedReplyLinesAreSkipped();
    void slowAnswerTimesOut();
    void oversizedReplyIsRefused();
    void serverVersionHeaderIsRead_data();
    void serverVersionHeaderIsRead();
    void requestsCarryTheProtocolHeaders();
    void keyIsReusedAndServiceSelectionResetsIt();
    void emptyArgumentListSendsNoArguments();
    void plusSignsSurviveTheForm();
    void byReferenceCallGetsArgumentsBack();
    void replyLinesAreReadOnlyInFullShape_data();
    void replyLinesAreReadOnlyInFullShape();
    void proxyCallsTheRemoteFunction_data();
    void proxyCallsTheRemoteFunction();
    void callbackRunsOnTheMainThreadWhileTheCallWaits();
    void droppedCallbackLetsTheThreadEnd();
    void withoutPosterTheCallbackRunsOnTheCallsThread();
    void twoThreadsAgreeOnOneKey();
    void asynchronousFailureReachesTheCallback();
    void clientPropertiesAreReadAndWrittenByName();
    void stringsComeAsByteArraysWhenAsked();
    void invokeGivesResultOutputAndWarning();

private:
    RpcService m_service;
    // Kept here as well as being installed, because the tests need TestPoster's own members, which
    // the poster interface does not offer.
    std::shared_ptr<TestPoster> m_poster = std::make_shared<TestPoster>();
};

void TestPhpRpcClient::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so they do not each fail for want of a
    // service.
    QVERIFY2(m_service.start(), "the PHP RPC service did not start");
    SetMainThreadPoster(m_poster);
}

void TestPhpRpcClient::cleanupTestCase()
{
    // Done while the application object still exists, since the poster hands its work to that
    // object.
    SetMainThreadPoster(nullptr);
}

void TestPhpRpcClient::init()
{
    // Faults stay in force until they are cleared, so without this the fault of one row would
    // still act in the next.
    m_service.clearFaults();
    m_service.clearLog();
}

void TestPhpRpcClient::keyExchangeAgreesAKey_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<int>("mode");

    // The string entry asks for an answer that states no length, which the test expects to count
    // as 128. The numbers are lengths the server states, whatever the client asked for.
    const QList<QPair<const char *, QJsonValue>> answers = {
        {"128 without length", QJsonValue("bare128")}, {"256", 256}, {"512", 512}, {"160", 160}};
    // Two asked lengths, four answers and two modes make 16 rows.
    for (int asked : {128, 256}) {
        for (const auto &a : answers) {
            for (int mode : {0, 3}) {
                QTest::addRow("asked %d, server %s, mode %d", asked, a.first, mode) << asked << a.second << mode;
            }
        }
    }
}

void TestPhpRpcClient::keyExchangeAgreesAKey()
{
    QFETCH(int, asked);
    QFETCH(QJsonValue, answer);
    QFETCH(int, mode);
    m_service.setFaults(QJsonObject{{"keylen", answer}});

    TPHPRPCHttpClient client;
    // The service is selected before the other settings because UseService() puts the mode back to
    // 0 and the key length back to 128; called last, it would undo both setters.
    client.UseService(m_service.url(kAccountPage).toStdString());
    client.SetEncryptMode(mode);
    client.SetKeyLength(asked);
    const TPHPValue result = client.Invoke("get_account", {TPHPValue("42"), TPHPValue(kToken)});
    QVERIFY2(!client.Warning(), qPrintable(text(result)));
    QVERIFY(text(result).startsWith(QStringLiteral("{\"status\":true")));

    const QList<QJsonObject> log = m_service.log();
    const QList<QJsonObject> calls = RpcService::steps(log, "call");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].value("args").toArray(), (QJsonArray{"42", kToken}));
    QCOMPARE(calls[0].value("encrypt").toInt(), mode);
    // Mode 0 needs no key: the call is the only step logged, and its body holds the serialised
    // arguments in plain Base64. This also shows that the search used further down can find them
    // when they are there.
    if (mode == 0) {
        QCOMPARE(log.size(), 1);
        QVERIFY(calls[0].value("body").toString().contains(
            QByteArray(calls[0].value("args_serial").toString().toUtf8()).toBase64()));
        return;
    }
    // Two exchange steps and the call itself.
    QCOMPARE(log.size(), 3);
    QCOMPARE(RpcService::steps(log, "exchange1").value(0).value("keylen").toInt(), asked);
    QCOMPARE(RpcService::steps(log, "exchange2").size(), 1);
    const int expectedBits = answer.isString() ? 128 : answer.toInt();
    // The server's length wins over the one asked for: asked 256 and answered 160, the client must
    // report 160.
    QCOMPARE(client.KeyLength(), expectedBits);
    // The server read the arguments with its key and we read its result with
    // ours: both sides agree. The token never crossed in the clear.
    QVERIFY(!calls[0].value("body").toString().contains(kToken));
    // Base64 would hide the token from a plain search, so the encoded form of the whole argument
    // text is looked for as well.
    QVERIFY(!calls[0].value("body").toString().contains(
        QByteArray(calls[0].value("args_serial").toString().toUtf8()).toBase64()));
}

void TestPhpRpcClient::noKeyMeansNoCallInTheClear_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("error");

    // Expected wherever the client itself turns down what the server sent. The other rows carry
    // the server's own error number, the HTTP status, or the message for a server that declines.
    const QString bad = QStringLiteral("1:The server's key exchange parameters are not acceptable.");
    QTest::newRow("declined") << QJsonObject{{"decline", true}}
                              << QStringLiteral("1:The server offers no encryption; the call was not sent.");
    QTest::newRow("first step error") << QJsonObject{{"exchange1_errno", 7}} << QStringLiteral("7:key exchange refused");
    QTest::newRow("first step HTTP 500") << QJsonObject{{"status", QJsonObject{{"exchange1", 500}}}}
                                         << QStringLiteral("500:Internal Server Error");
    QTest::newRow("second step error") << QJsonObject{{"exchange2_errno", 9}} << QStringLiteral("9:second step refused");
    QTest::newRow("second step HTTP 503") << QJsonObject{{"status", QJsonObject{{"exchange2", 503}}}}
                                          << QStringLiteral("503:Service Unavailable");
    // In a Diffie-Hellman exchange a public value of 1 makes the shared value 1 whatever the other
    // side's exponent is, and p - 1 leaves only 1 or p - 1. The key would then be known without
    // either exponent.
    QTest::newRow("y is 1") << QJsonObject{{"params", "y_one"}} << bad;
    QTest::newRow("y is p - 1") << QJsonObject{{"params", "y_pminus1"}} << bad;
    QTest::newRow("g is 1") << QJsonObject{{"params", "g_one"}} << bad;
    QTest::newRow("p even") << QJsonObject{{"params", "p_even"}} << bad;
    QTest::newRow("p not a number") << QJsonObject{{"params", "junk"}} << bad;
    // Lengths from 128 to 512 are accepted in the key exchange test; these two rows lie above and
    // below that range.
    QTest::newRow("key length huge") << QJsonObject{{"keylen", 100000}} << bad;
    QTest::newRow("key length tiny") << QJsonObject{{"keylen", 64}} << bad;
}

void TestPhpRpcClient::noKeyMeansNoCallInTheClear()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QString, error);
    m_service.setFaults(faults);

    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
    client.SetEncryptMode(3);
    client.SetKeyLength(256);
    const TPHPValue result = client.Invoke("bind_account", {TPHPValue("42"), TPHPValue("user"), TPHPValue("pass-word"),
                                                            TPHPValue("user"), TPHPValue(kToken)});
    // A failure is reported twice, as the returned error value and as the client's warning. No
    // exception reaches the caller.
    QCOMPARE(result.kind(), TPHPValue::Kind::Error);
    QCOMPARE(text(result), error);
    QVERIFY(client.Warning());

    const QList<QJsonObject> log = m_service.log();
    // The call is the step that carries the arguments, so none may be logged when no key was
    // agreed.
    QVERIFY(RpcService::steps(log, "call").isEmpty());
    // The exchange steps that did go out are searched too, as the arguments must not leave with
    // them either.
    for (const QJsonObject &e : log) {
        QVERIFY(!e.value("body").toString().contains(kToken));
        QVERIFY(!e.value("body").toString().contains("pass-word"));
    }
}

void TestPhpRpcClient::declinedClientStaysRefused()
{
    m_service.setFaults(QJsonObject{{"decline", true}});
    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
    client.SetEncryptMode(1);
    QCOMPARE(client.Invoke("get_apps", {TPHPValue("1"), TPHPValue(kToken)}).kind(), TPHPValue::Kind::Error);
    // From here on the service would agree a key, so the second error can come only from the
    // refusal the client remembers.
    m_service.clearFaults();
    // The server said no for this id: later calls neither ask again nor go out.
    QCOMPARE(client.Invoke("get_apps", {TPHPValue("1"), TPHPValue(kToken)}).kind(), TPHPValue::Kind::Error);
    // The one entry is the exchange step of the first call.
    QCOMPARE(m_service.log().size(), 1);
}

void TestPhpRpcClient::failuresComeBackAsErrorValues_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<QString>("result");

    QTest::newRow("HTTP 404 on the call") << QJsonObject{{"status", QJsonObject{{"call", 404}}}}
                                          << "get_apps" << false << QStringLiteral("404:Not Found");
    QTest::newRow("unknown function") << QJsonObject() << "no_such" << false
                                      << QStringLiteral("1:Can't find this function no_such().");
    QTest::newRow("result under a wrong key") << QJsonObject{{"wrong_key", true}} << "get_apps" << false
                                              << QStringLiteral("1:The reply could not be decrypted.");
    // A reply with neither result nor error is not treated as a failure: the caller gets a null
    // value.
    QTest::newRow("no result, no error") << QJsonObject{{"no_result", true}} << "get_apps" << false
                                         << QStringLiteral("<null>");
    QTest::newRow("server unreachable") << QJsonObject() << "get_apps" << true << QStringLiteral("1:");
}

void TestPhpRpcClient::failuresComeBackAsErrorValues()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QString, function);
    QFETCH(bool, unreachable);
    QFETCH(QString, result);
    m_service.setFaults(faults);

    const QString url = unreachable ? QStringLiteral("http://127.0.0.1:%1/v2_client/rpc.html").arg(closedLoopbackPort())
                                    : m_service.url(kAccountPage);
    TPHPRPCHttpClient client(url.toStdString());
    client.SetEncryptMode(3);
    const TPHPValue r = client.Invoke(function.toStdString(), {TPHPValue("42"), TPHPValue(kToken)});
    if (unreachable) {
        // The wording after the number comes from the transport and may vary, so only the prefix
        // is compared. A size above 2 means that some message follows the two characters "1:".
        QVERIFY2(text(r).startsWith(result) && text(r).size() > 2, qPrintable(text(r)));
        QCOMPARE(client.Warning()->Number, 1);
    } else {
        QCOMPARE(text(r), result);
    }
}

void TestPhpRpcClient::malformedReplyLinesAreSkipped()
{
    m_service.setFaults(QJsonObject{{"malformed", true}});
    TPHPRPCHttpClient client(m_service.url(kClientPage).toStdString());
    client.SetEncryptMode(3);
    const TPHPValue r = client.Invoke("get_play_log", {TPHPValue("42"), TPHPValue(kToken)});
    QVERIFY2(!client.Warning(), qPrintable(text(r)));
    // The sound lines of the reply must still yield the full result, with no warning for the ones
    // passed over.
    QVERIFY(text(r).startsWith(QStringLiteral("{\"content\":[{\"gid\":\"1002\"")));
}

void TestPhpRpcClient::slowAnswerTimesOut()
{
    // The default limits are checked as constants, because waiting them out would take 10 to 30
    // seconds.
    QVERIFY(TPHPRPCHttpClient::kConnectTimeoutMs == 10000 && TPHPRPCHttpClient::kTotalTimeoutMs == 30000);
    m_service.setFaults(QJsonObject{{"slow", QJsonObject{{"call", 3}}}});
    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
    // Both limits are set well under the delay asked of the service, so the call must end by
    // timeout and not by an answer.
    client.SetTimeouts(1000, 1000);
    const TPHPValue r = client.Invoke("get_apps", {TPHPValue("42"), TPHPValue(kToken)});
    QCOMPARE(r.kind(), TPHPValue::Kind::Error);
    QCOMPARE(r.error()->Number, 1);
    // The number 1 is shared with other local failures, such as an unreachable server, so the text
    // has to show that time ran out.
    QVERIFY2(text(r).contains(QStringLiteral("timed out"), Qt::CaseInsensitive), qPrintable(text(r)));
}

void TestPhpRpcClient::oversizedReplyIsRefused()
{
    m_service.setFaults(QJsonObject{{"big", 200000}});
    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
    // Lower than the 200000 asked of the service, so the reply must run into the cap; the error
    // message quotes the cap and not the reply's size.
    client.SetMaxReplyBytes(65536);
    const TPHPValue r = client.Invoke("get_apps", {TPHPValue("42"), TPHPValue(kToken)});
    QCOMPARE(text(r), QStringLiteral("1:The reply is larger than 65536 bytes."));

    // The same reply under the real cap is read.
    TPHPRPCHttpClient roomy(m_service.url(kAccountPage).toStdString());
    QVERIFY(text(roomy.Invoke("get_apps", {TPHPValue("42"), TPHPValue(kToken)})).startsWith("{\"content\""));
}

void TestPhpRpcClient::serverVersionHeaderIsRead_data()
{
    QTest::addColumn<QString>("poweredBy");
    QTest::addColumn<double>("version");
    QTest::addColumn<QString>("error");
    QTest::newRow("3.0") << "PHPRPC Server/3.0" << 3.0 << QString();
    // Differs from the 3.0 that the client reports when it reads no version, so this row proves
    // that the header is really used.
    QTest::newRow("2.1") << "PHPRPC Server/2.1" << 2.1 << QString();
    // A header of another product is passed over and leaves 3.0 without an error. A header of the
    // right product with an unreadable number also leaves 3.0, but turns the call into an error.
    QTest::newRow("other product") << "Apache" << 3.0 << QString();
    QTest::newRow("not a number") << "PHPRPC Server/x1" << 3.0
                                  << QStringLiteral("1:'x1' is not a valid floating point value");
}

void TestPhpRpcClient::serverVersionHeaderIsRead()
{
    QFETCH(QString, poweredBy);
    QFETCH(double, version);
    QFETCH(QString, error);
    m_service.setFaults(QJsonObject{{"powered_by", poweredBy}});
    TPHPRPCHttpClient client(m_service.url(kClientPage).toStdString());
    const TPHPValue r = client.Invoke("check_version");
    QCOMPARE(client.Version(), version);
    if (error.isEmpty())
        QVERIFY(text(r).startsWith("{\"version\""));
    else
        QCOMPARE(text(r), error);
}

void TestPhpRpcClient::requestsCarryTheProtocolHeaders()
{
    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
    client.SetEncryptMode(3);
    client.Invoke("get_apps", {TPHPValue("42"), TPHPValue(kToken)});
    const QList<QJsonObject> log = m_service.log();
    QCOMPARE(log.size(), 3);
    // The headers must be the same on both exchange steps and on the call. The id ties the three
    // requests to one client.
    for (const QJsonObject &e : log) {
        QCOMPARE(e.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(e.value("content_type").toString(), QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
        QVERIFY(e.value("user_agent").toString().startsWith(QStringLiteral("PHPRPC 3.0 Client")));
        QCOMPARE(e.value("accept").toString(), QStringLiteral("*.*"));
        QCOMPARE(e.value("cache_control").toString(), QStringLiteral("no-cache"));
        QCOMPARE(e.value("cookie").toString(), QString());
        QCOMPARE(e.value("id").toString(), QString::fromStdString(client.ClientID()));
    }
    // No key length was set, so the request asks for the default of 128.
    QCOMPARE(log[0].value("body").toString(), QStringLiteral("phprpc_encrypt=true&phprpc_keylen=128"));
    // Only the start and the end of the body are compared: the arguments between them are
    // encrypted under the key just agreed and cannot be written down beforehand.
    QVERIFY(log[2].value("body").toString().startsWith("phprpc_func=get_apps&phprpc_args="));
    QVERIFY(log[2].value("body").toString().endsWith("&phprpc_encrypt=3&phprpc_ref=false"));
}

void TestPhpRpcClient::keyIsReusedAndServiceSelectionResetsIt()
{
    TPHPRPCHttpClient client;
    client.UseService(m_service.url(kAccountPage).toStdString() + "?x=1");
    // An address that already has a query gets the id appended with "&"; a second "?" would not
    // start a new parameter.
    QVERIFY(client.URL().find("?x=1&phprpc_id=" + client.ClientID()) != std::string::npos);
    client.SetEncryptMode(7);
    QCOMPARE(client.EncryptMode(), 0);
    client.SetEncryptMode(2);
    client.SetKeyLength(256);
    QVERIFY(text(client.Invoke("get_apps", {TPHPValue("1"), TPHPValue(kToken)})).startsWith("{\"content\""));
    client.SetKeyLength(512); // a key exists: ignored
    QCOMPARE(client.KeyLength(), 256);
    QVERIFY(text(client.Invoke("get_apps", {TPHPValue("1"), TPHPValue(kToken)})).startsWith("{\"content\""));
    // The two exchange steps and the two calls make four entries.
    QCOMPARE(m_service.log().size(), 4); // one exchange, two calls

    // Mode, key length and charset all differ from their defaults by now, so the checks below can
    // see each of them being reset.
    client.SetCharset("GBK");
    client.UseService(m_service.url(kAccountPage).toStdString());
    QCOMPARE(client.EncryptMode(), 0);
    QCOMPARE(client.KeyLength(), 128);
    QCOMPARE(client.Charset(), std::string("UTF-8"));
    client.SetEncryptMode(1);
    client.Invoke("get_apps", {TPHPValue("1"), TPHPValue(kToken)});
    // The log still holds the steps from before the new selection, hence two in all.
    QCOMPARE(RpcService::steps(m_service.log(), "exchange1").size(), 2); // a new key after the new selection
}

void TestPhpRpcClient::emptyArgumentListSendsNoArguments()
{
    TPHPRPCHttpClient client(m_service.url(kClientPage).toStdString());
    client.SetEncryptMode(3);
    client.SetKeyLength(256);
    const TPHPValue r = client.Invoke("check_version");
    QVERIFY(text(r).startsWith("{\"version\":\"1.0.1\""));
    const QList<QJsonObject> calls = RpcService::steps(m_service.log(), "call");
    QCOMPARE(calls.size(), 1);
    // With no arguments the phprpc_args field is left out altogether, not sent empty.
    QCOMPARE(calls[0].value("body").toString(), QStringLiteral("phprpc_func=check_version&phprpc_encrypt=3&phprpc_ref=false"));
}

void TestPhpRpcClient::plusSignsSurviveTheForm()
{
    // ">>>" is "Pj4+" in Base64: the "+" must reach PHP as "+", not as a space.
    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
    // The client stays at mode 0 on purpose: encryption would change the Base64 text, and a "+" in
    // it could no longer be counted on.
    const TPHPValue r = client.Invoke("edit_note", {TPHPValue("42"), TPHPValue("u"), TPHPValue(">>>"), TPHPValue(kToken)});
    QVERIFY(!client.Warning());
    const QList<QJsonObject> calls = RpcService::steps(m_service.log(), "call");
    QCOMPARE(calls.size(), 1);
    QVERIFY(calls[0].value("body").toString().contains("%2B"));
    // The arguments as the server decoded them: a "+" turned into a space in the form would have
    // damaged the third one.
    QCOMPARE(calls[0].value("args").toArray(), (QJsonArray{"42", "u", ">>>", kToken}));
    Q_UNUSED(r);
}

void TestPhpRpcClient::byReferenceCallGetsArgumentsBack()
{
    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
    client.SetEncryptMode(1);
    // The first argument starts as UTF-16 so that its change of kind shows that the list was
    // overwritten with what the server sent back.
    TVariantDynArray args{TPHPValue(std::u16string(u"42")), TPHPValue(kToken)};
    const TPHPValue r = client.Invoke("get_account", args, true);
    QVERIFY(text(r).startsWith("{\"status\":true"));
    const QList<QJsonObject> calls = RpcService::steps(m_service.log(), "call");
    // By reference is what a request means when it lacks this field; a call by value sends
    // phprpc_ref=false.
    QVERIFY(!calls[0].value("body").toString().contains("phprpc_ref"));
    // What comes back replaces what went: PHP has no UTF-16 strings.
    QCOMPARE(args[0].kind(), TPHPValue::Kind::Bytes);
    QCOMPARE(args[0].bytes(), std::string("42"));
}

void TestPhpRpcClient::replyLinesAreReadOnlyInFullShape_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fields"); // name=value pairs as read, sorted; errno and keylen first
    QTest::addColumn<QString>("error");  // the failure's message, when the body is refused

    // The error number and the key length are read as plain numbers between the quotes, while
    // every other value is Base64 and is decoded before it is stored.
    QTest::newRow("errno, result and an empty last line")
        << QByteArray("phprpc_errno=\"0\";\r\nphprpc_result=\"czoyOiJvayI7\";\r\n")
        << QStringLiteral("errno=0 phprpc_result=s:2:\"ok\";") << QString();
    QTest::newRow("no line with =") << QByteArray("hello\r\nworld") << QString() << QString();
    // Only the last of these ten lines counts. The others lack a name, a value, a quote or the
    // closing mark, or, like g, hold text that is not Base64. The last line also shows that a
    // final line break is not needed.
    QTest::newRow("short and odd lines")
        << QByteArray("a=\r\n=\r\nb=\"\r\nc=\";\r\nd=\"\"\r\n=\"QUJD\";\r\ne=;\r\nf=x\";\r\ng=\"!!\";\r\nh=\"QUJD\";")
        << QStringLiteral("h=ABC") << QString();
    QTest::newRow("later line replaces") << QByteArray("r=\"QQ==\";\r\nr=\"Qg==\";\r\n")
                                         << QStringLiteral("r=B") << QString();
    QTest::newRow("key length") << QByteArray("phprpc_keylen=\"256\";\r\nphprpc_encrypt=\"eA==\";\r\n")
                                << QStringLiteral("keylen=256 phprpc_encrypt=x") << QString();
    QTest::newRow("errno not a number") << QByteArray("phprpc_errno=\"x1\";\r\n") << QString()
                                        << QStringLiteral("'x1' is not a valid integer value");
    // 4294967296 is 2 to the power of 32: cut to 32 bits it would silently become 0, so it must be
    // refused.
    QTest::newRow("keylen beyond 32 bits") << QByteArray("phprpc_keylen=\"4294967296\";\r\n") << QString()
                                           << QStringLiteral("'4294967296' is not a valid integer value");
}

void TestPhpRpcClient::replyLinesAreReadOnlyInFullShape()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, fields);
    QFETCH(QString, error);
    TPostReply reply;
    try {
        ParseReplyBody(body.toStdString(), reply);
    } catch (const std::exception &e) {
        // A row that expects no error fails here as well, because the message is compared with an
        // empty text.
        QCOMPARE(QString::fromUtf8(e.what()), error);
        return;
    }
    // Reached only when parsing succeeded, so a body that had to be refused fails here.
    QVERIFY(error.isEmpty());
    QStringList got;
    if (reply.errNo)
        got << QStringLiteral("errno=%1").arg(*reply.errNo);
    if (reply.keyLen)
        got << QStringLiteral("keylen=%1").arg(*reply.keyLen);
    // The expected texts rely on the fields coming in order of their names, whatever the order of
    // the lines.
    for (const auto &f : reply.fields)
        got << QString::fromStdString(f.first + "=" + f.second);
    QCOMPARE(got.join(' '), fields);
}

void TestPhpRpcClient::proxyCallsTheRemoteFunction_data()
{
    QTest::addColumn<QString>("form");  // sync, or where the callback stands: last, flag, flag+mode
    QTest::addColumn<bool>("byRef");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("shape");     // the handler takes 1 to 4 of result, args, output, warning
    QTest::addColumn<bool>("method");

    // Shape 0 means that there is no handler, so the later checks on arguments, output and warning
    // do not apply.
    QTest::newRow("synchronous, clear") << "sync" << false << 0 << 0 << false;
    QTest::newRow("synchronous, encrypted") << "sync" << false << 3 << 0 << false;
    QTest::newRow("callback last, function of the result") << "last" << false << 2 << 1 << false;
    QTest::newRow("callback last, method of result and args") << "last" << false << 0 << 2 << true;
    QTest::newRow("callback and by-reference flag, function of three") << "flag" << true << 1 << 3 << false;
    QTest::newRow("callback and flag false, method of four") << "flag" << false << 3 << 4 << true;
    QTest::newRow("callback, flag and mode, function of four") << "flag+mode" << true << 3 << 4 << false;
    // Mode 0 given explicitly must switch encryption off for this call even though the client
    // itself is set to 3.
    QTest::newRow("callback, flag and mode 0, method of three") << "flag+mode" << true << 0 << 3 << true;
    QTest::newRow("callback, flag and mode 2, method of the result") << "flag+mode" << false << 2 << 1 << true;
}

void TestPhpRpcClient::proxyCallsTheRemoteFunction()
{
    QFETCH(QString, form);
    QFETCH(bool, byRef);
    QFETCH(int, mode);
    QFETCH(int, shape);
    QFETCH(bool, method);

    auto client = TPHPRPCHttpClient::New(m_service.url(kAccountPage).toStdString());
    client->SetKeyLength(256);
    // With an explicit mode the client's own must not count.
    client->SetEncryptMode(form == "flag+mode" ? (mode == 0 ? 3 : 0) : mode);
    const TPHPValue proxy = client->ToVariant();
    // UTF-16 text goes out as UTF-8; arguments sent back by reference are
    // 8-bit strings, as PHP has no other.
    const TVariantDynArray args{TPHPValue(u"42"), TPHPValue(kToken)};

    Outcome o;
    Receiver receiver{&o};
    TPHPValue immediate;
    if (form == "sync") {
        immediate = proxy.Call("get_account", args);
        o.take(immediate);
        o.thread = {};
    } else {
        // The callback and whatever follows it steer the call and are not sent. In the longest
        // form the list is "42", the token, the callback, the flag and the mode, of which the
        // server must see only the first two.
        TVariantDynArray callArgs = args;
        callArgs.push_back(TPHPValue(callbackOf(shape, method, o, receiver)));
        if (form != "last")
            callArgs.push_back(TPHPValue(byRef));
        if (form == "flag+mode")
            callArgs.push_back(TPHPValue(mode));
        immediate = proxy.Call("get_account", callArgs);
        // A call with a callback returns null at once; its result arrives through the callback
        // alone.
        QVERIFY(immediate.isNull());
        // The waiting macro keeps the event loop turning, and only that lets the posted callback
        // run on this thread. A plain sleep would never see it.
        QTRY_VERIFY_WITH_TIMEOUT(o.ran, 20000);
        QCOMPARE(o.thread, std::this_thread::get_id());
    }
    QVERIFY2(text(o.result).startsWith(QStringLiteral("{\"status\":true")), qPrintable(text(o.result)));
    if (shape >= 2) {
        QCOMPARE(o.args.size(), std::size_t(2));
        // By value, the handler gets the arguments as they were passed, so the first is still
        // UTF-16; by reference, it gets the server's copies.
        QCOMPARE(o.args[0].kind(), byRef ? TPHPValue::Kind::Bytes : TPHPValue::Kind::Wide);
        QCOMPARE(QString::fromStdString(o.args[0].ToString()), QStringLiteral("42"));
    }
    if (shape >= 3)
        QCOMPARE(o.output, std::string());
    // Success must still hand the warning parameter over, as a null pointer.
    if (shape == 4) {
        QVERIFY(o.warningGiven);
        QVERIFY(!o.warning);
    }

    const QList<QJsonObject> log = m_service.log();
    const QList<QJsonObject> calls = RpcService::steps(log, "call");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].value("func").toString(), QStringLiteral("get_account"));
    QCOMPARE(calls[0].value("args").toArray(), (QJsonArray{"42", kToken}));
    QCOMPARE(calls[0].value("ref").toBool(), byRef);
    QCOMPARE(calls[0].value("encrypt").toInt(), mode);
    // The mode of the call, not that of the client, decides whether a key is agreed.
    QCOMPARE(RpcService::steps(log, "exchange1").size(), mode > 0 ? 1 : 0);
}

void TestPhpRpcClient::callbackRunsOnTheMainThreadWhileTheCallWaits()
{
    // Set before the thread is created, so that its callback cannot slip into the event loop
    // before the test has looked at the waiting thread.
    m_poster->hold = true;
    const int postedBefore = m_poster->posted;
    auto client = TPHPRPCHttpClient::New(m_service.url(kAccountPage).toStdString());
    Outcome o;
    std::shared_ptr<TAsyncInvokeThread> thread;
    // Starts as true so that the check below fails if the callback never sets it.
    bool threadDoneDuringCallback = true;
    auto cb = TPHPRPCCallback::New([&](const TPHPValue &r) {
        o.take(r);
        // `thread` is captured by reference and assigned only when Create() returns. That is in
        // time, because the held callback cannot run before release() is called below.
        threadDoneDuringCallback = thread->Finished();
    });
    thread = TAsyncInvokeThread::Create(*client, "get_apps", {TPHPValue("42"), TPHPValue(kToken)}, cb, false, 3);

    // The callback reaching the main thread's queue is the sign that the
    // call is over; the thread now waits for it to run.
    QTRY_COMPARE_WITH_TIMEOUT(m_poster->posted.load(), postedBefore + 1, 20000);
    m_poster->hold = false;
    QCOMPARE(RpcService::steps(m_service.log(), "call").size(), 1);
    QVERIFY(!o.ran);
    // The call is over but its callback has not run, and the thread must not count as finished
    // until it has.
    QVERIFY(!thread->Finished());
    // The client may go while its callback waits.
    client.reset();

    m_poster->release(true);
    QVERIFY(o.ran);
    QCOMPARE(o.thread, std::this_thread::get_id());
    QVERIFY(!threadDoneDuringCallback);
    QVERIFY(text(o.result).startsWith(QStringLiteral("{\"content\"")));
    // The thread ends some time after the callback returns, so Finished() may be asked only after
    // this wait.
    thread->WaitFor();
    QVERIFY(thread->Finished());
}

void TestPhpRpcClient::droppedCallbackLetsTheThreadEnd()
{
    // An application going down drops what was posted: the thread must not
    // wait for it for ever.
    m_poster->hold = true;
    const int postedBefore = m_poster->posted;
    Outcome o;
    auto client = TPHPRPCHttpClient::New(m_service.url(kClientPage).toStdString());
    auto thread = TAsyncInvokeThread::Create(*client, "check_version", {},
                                             TPHPRPCCallback::New([&o](const TPHPValue &r) { o.take(r); }), false, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_poster->posted.load(), postedBefore + 1, 20000);
    m_poster->hold = false;
    // The work is destroyed without running, and this alone must wake the thread; otherwise the
    // WaitFor() below would never return.
    m_poster->release(false);
    thread->WaitFor();
    QVERIFY(!o.ran);
}

void TestPhpRpcClient::withoutPosterTheCallbackRunsOnTheCallsThread()
{
    SetMainThreadPoster(nullptr);
    // The callback runs on the call's own thread here. It writes `ranOn` before this atomic, so
    // once the test sees true it can read `ranOn` without a lock.
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    {
        // A client on the stack: its destructor waits for the request.
        TPHPRPCHttpClient client(m_service.url(kClientPage).toStdString());
        client.Invoke("check_version", {}, TPHPRPCCallback::New([&](const TPHPValue &) {
                          ranOn = std::this_thread::get_id();
                          ran = true;
                      }),
                      false, 0);
    }
    // The client's destructor waits for the request; the test still polls for the callback itself
    // and does not rely on that wait to cover it.
    QTRY_VERIFY_WITH_TIMEOUT(ran.load(), 20000);
    // Put back at once, because the tests that follow wait for their callbacks to be posted to
    // this thread.
    SetMainThreadPoster(m_poster);
    QVERIFY(ranOn != std::this_thread::get_id());
    QCOMPARE(RpcService::steps(m_service.log(), "call").size(), 1);
}

void TestPhpRpcClient::twoThreadsAgreeOnOneKey()
{
    // The first exchange step answers late, so the second call comes while
    // the first one is agreeing the key.
    m_service.setFaults(QJsonObject{{"slow", QJsonObject{{"exchange1", 1}}}});
    auto client = TPHPRPCHttpClient::New(m_service.url(kAccountPage).toStdString());
    client->SetEncryptMode(3);
    client->SetKeyLength(256);
    const TPHPValue proxy = client->ToVariant();
    Outcome a;
    Outcome b;
    Receiver ra{&a};
    Receiver rb{&b};
    // Both calls go through the same client, so they share its key and the state of its exchange.
    proxy.Call("get_account", {TPHPValue("1"), TPHPValue(kToken), TPHPValue(callbackOf(1, false, a, ra))});
    proxy.Call("get_account", {TPHPValue("2"), TPHPValue(kToken), TPHPValue(callbackOf(1, false, b, rb))});
    QTRY_VERIFY_WITH_TIMEOUT(a.ran && b.ran, 30000);
    QVERIFY2(text(a.result).startsWith(QStringLiteral("{\"status\":true")), qPrintable(text(a.result)));
    QVERIFY2(text(b.result).startsWith(QStringLiteral("{\"status\":true")), qPrintable(text(b.result)));

    const QList<QJsonObject> log = m_service.log();
    // The second call has to wait for the exchange under way and use its key. Had it started one
    // of its own, there would be two entries for each step.
    QCOMPARE(RpcService::steps(log, "exchange1").size(), 1);
    QCOMPARE(RpcService::steps(log, "exchange2").size(), 1);
    const QList<QJsonObject> calls = RpcService::steps(log, "call");
    QCOMPARE(calls.size(), 2);
    for (const QJsonObject &c : calls) {
        QVERIFY(c.value("keyed").toBool());
        QCOMPARE(c.value("encrypt").toInt(), 3);
    }
}

void TestPhpRpcClient::asynchronousFailureReachesTheCallback()
{
    auto client = TPHPRPCHttpClient::New(
        QStringLiteral("http://127.0.0.1:%1/v2_client/rpc.html").arg(closedLoopbackPort()).toStdString());
    Outcome o;
    Receiver r{&o};
    client->ToVariant().Call("get_apps", {TPHPValue("1"), TPHPValue(kToken), TPHPValue(callbackOf(4, true, o, r)),
                                          TPHPValue(false), TPHPValue(3)});
    QTRY_VERIFY_WITH_TIMEOUT(o.ran, 20000);
    QCOMPARE(o.result.kind(), TPHPValue::Kind::Error);
    // Checked before the pointer is followed in the next line.
    QVERIFY(o.warning);
    QCOMPARE(o.warning->Number, 1);
    // These are shared pointers, so the comparison asks for the very same error object in both
    // places, not just for equal text.
    QCOMPARE(o.result.error(), o.warning);
}

void TestPhpRpcClient::clientPropertiesAreReadAndWrittenByName()
{
    auto client = TPHPRPCHttpClient::New(m_service.url(kClientPage).toStdString());
    const TPHPValue proxy = client->ToVariant();
    // The name is in lower case here and in mixed case below: property names are matched without
    // regard to case.
    proxy.SetProperty("encryptmode", TPHPValue(2));
    QCOMPARE(client->EncryptMode(), 2);
    // The mode was 2 before, so reading 0 shows that a value out of range is not ignored but
    // switches encryption off.
    proxy.SetProperty("EncryptMode", TPHPValue(7));
    QCOMPARE(describe(proxy.GetProperty("EncryptMode")), std::string("int(0)"));
    // A number given as text is converted for a numeric property.
    proxy.SetProperty("KeyLength", TPHPValue("512"));
    QCOMPARE(client->KeyLength(), 512);
    QCOMPARE(describe(proxy.GetProperty("Charset")), std::string("text(UTF-8)"));
    QCOMPARE(describe(proxy.GetProperty("StringAsByteArray")), std::string("text(False)"));
    // A named call is a remote call before it is a property read.
    QCOMPARE(text(proxy.Call("Charset")), QStringLiteral("1:Can't find this function Charset()."));
    QVERIFY(text(proxy.Call("check_version")).startsWith(QStringLiteral("{\"version\"")));
}

void TestPhpRpcClient::stringsComeAsByteArraysWhenAsked()
{
    auto client = TPHPRPCHttpClient::New(m_service.url(kAccountPage).toStdString());
    client->SetEncryptMode(2);
    // Set through the proxy, the property acts on the client itself, as the direct call below
    // shows.
    client->ToVariant().SetProperty("StringAsByteArray", TPHPValue(true));
    TVariantDynArray args{TPHPValue("42"), TPHPValue(kToken)};
    const TPHPValue r = client->Invoke("get_account", args, true);
    QCOMPARE(r.kind(), TPHPValue::Kind::ByteArray);
    QVERIFY(text(r).startsWith(QStringLiteral("{\"status\":true")));
    // The setting covers the arguments that come back by reference as well as the result.
    QCOMPARE(args[1].kind(), TPHPValue::Kind::ByteArray);
}

void TestPhpRpcClient::invokeGivesResultOutputAndWarning()
{
    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
    TVariantDynArray args{TPHPValue("42"), TPHPValue(kToken)};
    // This form takes the mode for one call and returns everything in a map instead of leaving it
    // in the client.
    const auto map = client.Invoke("get_apps", args, false, 3);
    QVERIFY(text(map->Get(TPHPValue("Result"))).startsWith(QStringLiteral("{\"content\"")));
    // The entry for the output is there even when the output is empty, whereas the one for the
    // warning exists only after a failure.
    QCOMPARE(describe(map->Get(TPHPValue("Output"))), std::string("string()"));
    QVERIFY(!map->ContainsKey(TPHPValue("Warning")));
    // The call made at mode 3 left the client's own state alone.
    QCOMPARE(client.EncryptMode(), 0);
    QVERIFY(client.Output().empty());
    QVERIFY(!client.Warning());
    m_service.setFaults(QJsonObject{{"status", QJsonObject{{"call", 503}}}});
    const auto failed = client.Invoke("get_apps", args, false, 0);
    // On failure both entries hold the error. The keys are UTF-16 here and 8-bit above, and both
    // kinds find the same entries.
    QCOMPARE(text(failed->Get(TPHPValue(u"Warning"))), QStringLiteral("503:Service Unavailable"));
    QCOMPARE(text(failed->Get(TPHPValue(u"Result"))), QStringLiteral("503:Service Unavailable"));
}

// Creates the core application object without a GUI. The poster needs that object as the target of
// its queued work.
QTEST_GUILESS_MAIN(TestPhpRpcClient)
#include "tst_phprpcclient.moc"
