#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTest>

#include "heldport.h"
#include "phprpchttpclient.h"
#include "rpcservice.h"

using namespace phprpc;

static const QString kAccountPage = QStringLiteral("/v2_client/rpc.html");
static const QString kClientPage = QStringLiteral("/client/rpc.html");
static const char kToken[] = "TOKEN-QX7-secret";

// The value as the exports would show it; "<null>" for no value.
static QString text(const TPHPValue &v)
{
    return v.isNull() ? QStringLiteral("<null>") : QString::fromStdString(v.ToString());
}


class TestPhpRpcClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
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

private:
    RpcService m_service;
};

void TestPhpRpcClient::initTestCase()
{
    QVERIFY2(m_service.start(), "the PHP RPC service did not start");
}

void TestPhpRpcClient::init()
{
    m_service.clearFaults();
    m_service.clearLog();
}

void TestPhpRpcClient::keyExchangeAgreesAKey_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<int>("mode");

    const QList<QPair<const char *, QJsonValue>> answers = {
        {"128 without length", QJsonValue("bare128")}, {"256", 256}, {"512", 512}, {"160", 160}};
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
    if (mode == 0) {
        QCOMPARE(log.size(), 1);
        QVERIFY(calls[0].value("body").toString().contains(
            QByteArray(calls[0].value("args_serial").toString().toUtf8()).toBase64()));
        return;
    }
    QCOMPARE(log.size(), 3);
    QCOMPARE(RpcService::steps(log, "exchange1").value(0).value("keylen").toInt(), asked);
    QCOMPARE(RpcService::steps(log, "exchange2").size(), 1);
    const int expectedBits = answer.isString() ? 128 : answer.toInt();
    QCOMPARE(client.KeyLength(), expectedBits);
    // The server read the arguments with its key and we read its result with
    // ours: both sides agree. The token never crossed in the clear.
    QVERIFY(!calls[0].value("body").toString().contains(kToken));
    QVERIFY(!calls[0].value("body").toString().contains(
        QByteArray(calls[0].value("args_serial").toString().toUtf8()).toBase64()));
}

void TestPhpRpcClient::noKeyMeansNoCallInTheClear_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("error");

    const QString bad = QStringLiteral("1:The server's key exchange parameters are not acceptable.");
    QTest::newRow("declined") << QJsonObject{{"decline", true}}
                              << QStringLiteral("1:The server offers no encryption; the call was not sent.");
    QTest::newRow("first step error") << QJsonObject{{"exchange1_errno", 7}} << QStringLiteral("7:key exchange refused");
    QTest::newRow("first step HTTP 500") << QJsonObject{{"status", QJsonObject{{"exchange1", 500}}}}
                                         << QStringLiteral("500:Internal Server Error");
    QTest::newRow("second step error") << QJsonObject{{"exchange2_errno", 9}} << QStringLiteral("9:second step refused");
    QTest::newRow("second step HTTP 503") << QJsonObject{{"status", QJsonObject{{"exchange2", 503}}}}
                                          << QStringLiteral("503:Service Unavailable");
    QTest::newRow("y is 1") << QJsonObject{{"params", "y_one"}} << bad;
    QTest::newRow("y is p - 1") << QJsonObject{{"params", "y_pminus1"}} << bad;
    QTest::newRow("g is 1") << QJsonObject{{"params", "g_one"}} << bad;
    QTest::newRow("p even") << QJsonObject{{"params", "p_even"}} << bad;
    QTest::newRow("p not a number") << QJsonObject{{"params", "junk"}} << bad;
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
    QCOMPARE(result.kind(), TPHPValue::Kind::Error);
    QCOMPARE(text(result), error);
    QVERIFY(client.Warning());

    const QList<QJsonObject> log = m_service.log();
    QVERIFY(RpcService::steps(log, "call").isEmpty());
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
    m_service.clearFaults();
    // The server said no for this id: later calls neither ask again nor go out.
    QCOMPARE(client.Invoke("get_apps", {TPHPValue("1"), TPHPValue(kToken)}).kind(), TPHPValue::Kind::Error);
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

    const lvtest::HeldPort refusing;
    const QString url = unreachable ? QStringLiteral("http://127.0.0.1:%1/v2_client/rpc.html").arg(refusing.port())
                                    : m_service.url(kAccountPage);
    TPHPRPCHttpClient client(url.toStdString());
    client.SetEncryptMode(3);
    const TPHPValue r = client.Invoke(function.toStdString(), {TPHPValue("42"), TPHPValue(kToken)});
    if (unreachable) {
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
    QVERIFY(text(r).startsWith(QStringLiteral("{\"content\":[{\"gid\":\"1002\"")));
}

void TestPhpRpcClient::slowAnswerTimesOut()
{
    QVERIFY(TPHPRPCHttpClient::kConnectTimeoutMs == 10000 && TPHPRPCHttpClient::kTotalTimeoutMs == 30000);
    m_service.setFaults(QJsonObject{{"slow", QJsonObject{{"call", 3}}}});
    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
    client.SetTimeouts(1000, 1000);
    const TPHPValue r = client.Invoke("get_apps", {TPHPValue("42"), TPHPValue(kToken)});
    QCOMPARE(r.kind(), TPHPValue::Kind::Error);
    QCOMPARE(r.error()->Number, 1);
    QVERIFY2(text(r).contains(QStringLiteral("timed out"), Qt::CaseInsensitive), qPrintable(text(r)));
}

void TestPhpRpcClient::oversizedReplyIsRefused()
{
    m_service.setFaults(QJsonObject{{"big", 200000}});
    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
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
    QTest::newRow("2.1") << "PHPRPC Server/2.1" << 2.1 << QString();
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
    for (const QJsonObject &e : log) {
        QCOMPARE(e.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(e.value("content_type").toString(), QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
        QVERIFY(e.value("user_agent").toString().startsWith(QStringLiteral("PHPRPC 3.0 Client")));
        QCOMPARE(e.value("accept").toString(), QStringLiteral("*.*"));
        QCOMPARE(e.value("cache_control").toString(), QStringLiteral("no-cache"));
        QCOMPARE(e.value("cookie").toString(), QString());
        QCOMPARE(e.value("id").toString(), QString::fromStdString(client.ClientID()));
    }
    QCOMPARE(log[0].value("body").toString(), QStringLiteral("phprpc_encrypt=true&phprpc_keylen=128"));
    QVERIFY(log[2].value("body").toString().startsWith("phprpc_func=get_apps&phprpc_args="));
    QVERIFY(log[2].value("body").toString().endsWith("&phprpc_encrypt=3&phprpc_ref=false"));
}

void TestPhpRpcClient::keyIsReusedAndServiceSelectionResetsIt()
{
    TPHPRPCHttpClient client;
    client.UseService(m_service.url(kAccountPage).toStdString() + "?x=1");
    QVERIFY(client.URL().find("?x=1&phprpc_id=" + client.ClientID()) != std::string::npos);
    client.SetEncryptMode(7);
    QCOMPARE(client.EncryptMode(), 0);
    client.SetEncryptMode(2);
    client.SetKeyLength(256);
    QVERIFY(text(client.Invoke("get_apps", {TPHPValue("1"), TPHPValue(kToken)})).startsWith("{\"content\""));
    client.SetKeyLength(512); // a key exists: ignored
    QCOMPARE(client.KeyLength(), 256);
    QVERIFY(text(client.Invoke("get_apps", {TPHPValue("1"), TPHPValue(kToken)})).startsWith("{\"content\""));
    QCOMPARE(m_service.log().size(), 4); // one exchange, two calls

    client.SetCharset("GBK");
    client.UseService(m_service.url(kAccountPage).toStdString());
    QCOMPARE(client.EncryptMode(), 0);
    QCOMPARE(client.KeyLength(), 128);
    QCOMPARE(client.Charset(), std::string("UTF-8"));
    client.SetEncryptMode(1);
    client.Invoke("get_apps", {TPHPValue("1"), TPHPValue(kToken)});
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
    QCOMPARE(calls[0].value("body").toString(), QStringLiteral("phprpc_func=check_version&phprpc_encrypt=3&phprpc_ref=false"));
}

void TestPhpRpcClient::plusSignsSurviveTheForm()
{
    // ">>>" is "Pj4+" in Base64: the "+" must reach PHP as "+", not as a space.
    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
    const TPHPValue r = client.Invoke("edit_note", {TPHPValue("42"), TPHPValue("u"), TPHPValue(">>>"), TPHPValue(kToken)});
    QVERIFY(!client.Warning());
    const QList<QJsonObject> calls = RpcService::steps(m_service.log(), "call");
    QCOMPARE(calls.size(), 1);
    QVERIFY(calls[0].value("body").toString().contains("%2B"));
    QCOMPARE(calls[0].value("args").toArray(), (QJsonArray{"42", "u", ">>>", kToken}));
    Q_UNUSED(r);
}

void TestPhpRpcClient::byReferenceCallGetsArgumentsBack()
{
    TPHPRPCHttpClient client(m_service.url(kAccountPage).toStdString());
    client.SetEncryptMode(1);
    TVariantDynArray args{TPHPValue(std::u16string(u"42")), TPHPValue(kToken)};
    const TPHPValue r = client.Invoke("get_account", args, true);
    QVERIFY(text(r).startsWith("{\"status\":true"));
    const QList<QJsonObject> calls = RpcService::steps(m_service.log(), "call");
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

    QTest::newRow("errno, result and an empty last line")
        << QByteArray("phprpc_errno=\"0\";\r\nphprpc_result=\"czoyOiJvayI7\";\r\n")
        << QStringLiteral("errno=0 phprpc_result=s:2:\"ok\";") << QString();
    QTest::newRow("no line with =") << QByteArray("hello\r\nworld") << QString() << QString();
    QTest::newRow("short and odd lines")
        << QByteArray("a=\r\n=\r\nb=\"\r\nc=\";\r\nd=\"\"\r\n=\"QUJD\";\r\ne=;\r\nf=x\";\r\ng=\"!!\";\r\nh=\"QUJD\";")
        << QStringLiteral("h=ABC") << QString();
    QTest::newRow("later line replaces") << QByteArray("r=\"QQ==\";\r\nr=\"Qg==\";\r\n")
                                         << QStringLiteral("r=B") << QString();
    QTest::newRow("key length") << QByteArray("phprpc_keylen=\"256\";\r\nphprpc_encrypt=\"eA==\";\r\n")
                                << QStringLiteral("keylen=256 phprpc_encrypt=x") << QString();
    QTest::newRow("errno not a number") << QByteArray("phprpc_errno=\"x1\";\r\n") << QString()
                                        << QStringLiteral("'x1' is not a valid integer value");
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
        QCOMPARE(QString::fromUtf8(e.what()), error);
        return;
    }
    QVERIFY(error.isEmpty());
    QStringList got;
    if (reply.errNo)
        got << QStringLiteral("errno=%1").arg(*reply.errNo);
    if (reply.keyLen)
        got << QStringLiteral("keylen=%1").arg(*reply.keyLen);
    for (const auto &f : reply.fields)
        got << QString::fromStdString(f.first + "=" + f.second);
    QCOMPARE(got.join(' '), fields);
}

QTEST_GUILESS_MAIN(TestPhpRpcClient)
#include "tst_phprpcclient.moc"
