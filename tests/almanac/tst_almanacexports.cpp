/*
 * Loads the built almanac library at run time and checks its exported functions against the local
 * PHP service. A test calls an export, then compares the returned text and, in most cases, what
 * the service logged about the requests. Service, settings folder and library are set up once and
 * shared by all tests, while faults and log are cleared before each one. Accounts bound in one
 * data row are still there in later rows, so the order of those rows matters.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "heldport.h"
#include "rpcservice.h"
#include "wrongkindfile.h"

// One type for each number of arguments; all texts are zero-terminated UTF-16. resolve() returns
// an untyped pointer, so the compiler cannot notice a type that does not fit the export.
typedef const char16_t *(*Func2)(const char16_t *, const char16_t *);
typedef const char16_t *(*Func3)(const char16_t *, const char16_t *, const char16_t *);
typedef const char16_t *(*Func4)(const char16_t *, const char16_t *, const char16_t *, const char16_t *);

static const QString kAccountPage = QStringLiteral("/v2_client/rpc.html");
static const QString kClientPage = QStringLiteral("/client/rpc.html");
// A distinctive text, so that finding it in a logged request body would show that it travelled
// unencrypted.
static const QString kToken = QStringLiteral("TOKEN-QX7-secret");

// The complete list: it is compared as a set with the library's symbols, so an export added there
// has to be added here too.
static const QStringList kExports = {"GetAlmanac", "GetRecentGame", "GetAccountInfo", "BindAccount",
                                     "EditAccount", "DeleteAccount", "SubDeleteAccount", "ReBindAccount"};

// Copies the shared result at once, as the callers do; a null pointer gives
// a null QString.
static QString take(const char16_t *p)
{
    return p ? QString::fromUtf16(p) : QString();
}


// Qt Test runs the private slots in the order of their declaration; a slot ending in _data
// supplies the rows for the slot of the same name.
class TestAlmanacExports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void onlyTheEightNamesAreExported();
    void eachExportMakesItsRemoteCall_data();
    void eachExportMakesItsRemoteCall();
    void resultTextForms_data();
    void resultTextForms();
    void unreachableServiceGivesErrorText();
    void declinedEncryptionGivesErrorTextAndNoCall();
    void secondCallReplacesTheSharedResult();
    void nullArgumentsCountAsEmpty();
    void configurationOfTheWrongKindStillAnswers_data();
    void configurationOfTheWrongKindStillAnswers();

private:
    // Calls export `name` with `args` through the loaded library.
    QString call(const QString &name, const QStringList &args);

    RpcService m_service;
    QTemporaryDir m_config;
    QLibrary m_library;
    // The "phprpc_id" seen in the previous row of eachExportMakesItsRemoteCall().
    QString m_lastId;
};

void TestAlmanacExports::initTestCase()
{
    // The service comes first because the settings file written next contains its port.
    QVERIFY2(m_service.start(), "the PHP RPC service did not start");
    QVERIFY(m_service.usePlatformIni(m_config.path()));
    // The service checks the alternate accounts' passwords: these two exist.
    m_service.setData("users", QJsonObject{
        {"玩家一号", QJsonObject{{"uid", "20086"}, {"password", "密码Pass"}}},
        {"同名", QJsonObject{{"uid", "20087"}, {"password", "同名"}}},
    });

    // By absolute path, never through the library search path.
    m_library.setFileName(QStringLiteral(ALMANAC_LIBRARY_PATH));
    QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
}

// Qt Test calls this before every data row as well, so the requests a row counts are its own.
void TestAlmanacExports::init()
{
    m_service.clearFaults();
    m_service.clearLog();
}

void TestAlmanacExports::cleanupTestCase()
{
    m_library.unload();
}

// Picks the function type by the number of arguments: {"1", kToken} goes through Func2. The vector
// keeps the UTF-16 texts alive during the call, and take() copies the result before anything else
// can replace it. A missing export or another number of arguments gives "<unresolved>" and not a
// null QString, so it cannot pass for an export that returned nothing.
QString TestAlmanacExports::call(const QString &name, const QStringList &args)
{
    std::vector<std::u16string> a;
    for (const QString &s : args)
        a.push_back(s.toStdU16String());
    const QByteArray symbol = name.toLatin1();
    switch (a.size()) {
    case 2:
        if (auto f = reinterpret_cast<Func2>(m_library.resolve(symbol.constData())))
            return take(f(a[0].c_str(), a[1].c_str()));
        break;
    case 3:
        if (auto f = reinterpret_cast<Func3>(m_library.resolve(symbol.constData())))
            return take(f(a[0].c_str(), a[1].c_str(), a[2].c_str()));
        break;
    case 4:
        if (auto f = reinterpret_cast<Func4>(m_library.resolve(symbol.constData())))
            return take(f(a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str()));
        break;
    }
    qWarning("export %s with %d arguments not resolved", symbol.constData(), int(a.size()));
    return QStringLiteral("<unresolved>");
}

void TestAlmanacExports::onlyTheEightNamesAreExported()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {"-D", "--defined-only", QStringLiteral(ALMANAC_LIBRARY_PATH)});
    QVERIFY(nm.waitForFinished(10000));
    QSet<QString> names;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // A defined symbol has three columns, as in "0000000000001139 T GetAlmanac"; the third is
        // the name. Other lines, such as the empty piece after the last newline, are passed over.
        if (parts.size() == 3)
            names.insert(QString::fromLatin1(parts[2]));
    }
    QCOMPARE(names, QSet<QString>(kExports.begin(), kExports.end()));
}

// Each row gives the export with its arguments, then the page and remote function it must reach,
// the arguments the service must receive, and a key the JSON answer must have.
void TestAlmanacExports::eachExportMakesItsRemoteCall_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("answerKey");

    const QString uid = QStringLiteral("10086");
    const QString user = QStringLiteral("玩家一号");
    const QString pass = QStringLiteral("密码Pass");
    QTest::newRow("GetAlmanac") << "GetAlmanac" << QStringList{uid, kToken} << kAccountPage << "get_apps"
                                << QStringList{uid, kToken} << "content";
    QTest::newRow("GetRecentGame") << "GetRecentGame" << QStringList{uid, kToken} << kClientPage << "get_play_log"
                                   << QStringList{uid, kToken} << "content";
    // Four arguments become five: the user name is sent a second time, after the password.
    QTest::newRow("BindAccount") << "BindAccount" << QStringList{uid, user, pass, kToken} << kAccountPage
                                 << "bind_account" << QStringList{uid, user, pass, user, kToken} << "message";
    // Three equal texts in a row are where a serializer could write references to the first one;
    // the check of "args_serial" demands each in full.
    QTest::newRow("BindAccount, password equal to user")
        << "BindAccount" << QStringList{uid, "同名", "同名", kToken} << kAccountPage << "bind_account"
        << QStringList{uid, "同名", "同名", "同名", kToken} << "message";
    QTest::newRow("GetAccountInfo") << "GetAccountInfo" << QStringList{uid, kToken} << kAccountPage
                                    << "get_account" << QStringList{uid, kToken} << "list";
    QTest::newRow("EditAccount") << "EditAccount" << QStringList{uid, user, "备注 note", kToken} << kAccountPage
                                 << "edit_note" << QStringList{uid, user, "备注 note", kToken} << "message";
    QTest::newRow("ReBindAccount") << "ReBindAccount" << QStringList{uid, user, pass, kToken} << kAccountPage
                                   << "re_bind_account" << QStringList{uid, user, pass, kToken} << "message";
    // Removes the account that the rows above bind, annotate and bind again, so it has to come
    // after them.
    QTest::newRow("DeleteAccount") << "DeleteAccount" << QStringList{uid, user, kToken} << kAccountPage
                                   << "delete_account" << QStringList{uid, user, kToken} << "message";
    // "同名", bound by the second row, unbinds itself from its main account.
    QTest::newRow("SubDeleteAccount") << "SubDeleteAccount" << QStringList{"20087", kToken} << kAccountPage
                                      << "delete_account_sub" << QStringList{"20087", kToken} << "message";
}

void TestAlmanacExports::eachExportMakesItsRemoteCall()
{
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    QFETCH(QString, page);
    QFETCH(QString, function);
    QFETCH(QStringList, sent);
    QFETCH(QString, answerKey);

    const QString answer = call(name, args);
    const QJsonObject json = QJsonDocument::fromJson(answer.toUtf8()).object();
    // Error text such as "1:..." is no JSON and gives an empty object, so it fails here and is
    // shown in full.
    QVERIFY2(json.contains(answerKey), qPrintable(answer));
    // Some answers carry no status; where there is one, it must be true.
    if (json.contains("status"))
        QVERIFY2(json.value("status").toBool(), qPrintable(answer));

    // Three requests: the two steps of the key exchange and the call, all
    // under one "phprpc_id" that no earlier call used.
    const QList<QJsonObject> log = m_service.log();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[0].value("step").toString(), QStringLiteral("exchange1"));
    QCOMPARE(log[0].value("keylen").toInt(), 256);
    QCOMPARE(log[1].value("step").toString(), QStringLiteral("exchange2"));
    QCOMPARE(log[2].value("step").toString(), QStringLiteral("call"));
    const QString id = log[0].value("id").toString();
    QVERIFY(!id.isEmpty());
    for (const QJsonObject &e : log) {
        QCOMPARE(e.value("page").toString(), page);
        QCOMPARE(e.value("id").toString(), id);
        // The token is among the encrypted arguments, so no request may show it in plain text.
        QVERIFY(!e.value("body").toString().contains(kToken));
    }
    // Compares with the row just before; the first row compares with an empty string.
    QVERIFY(id != m_lastId);
    m_lastId = id;

    const QJsonObject c = log[2];
    QCOMPARE(c.value("func").toString(), function);
    QCOMPARE(c.value("encrypt").toInt(), 3);
    QCOMPARE(c.value("ref").toBool(), false);
    QCOMPARE(c.value("args").toVariant().toStringList(), sent);
    // Every argument in full as UTF-8 "s:" forms: no back-references, byte counts.
    QString serial = QStringLiteral("a:%1:{").arg(sent.size());
    // {"20087", kToken} gives a:2:{i:0;s:5:"20087";i:1;s:16:"TOKEN-QX7-secret";}. Lengths are
    // UTF-8 bytes, so "同名" counts as 6 and not 2. The text is filled in last, so a % inside it is
    // not taken for a placeholder.
    for (int i = 0; i < sent.size(); ++i)
        serial += QStringLiteral("i:%1;s:%2:\"%3\";").arg(i).arg(sent[i].toUtf8().size()).arg(sent[i]);
    QCOMPARE(c.value("args_serial").toString(), serial + "}");
}

void TestAlmanacExports::resultTextForms_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("result"); // null QString: the null pointer

    // Members in the order of the service's data (kept sorted, as the
    // fixture's setData writes them).
    const QString escaped = QStringLiteral("{\"content\":[{\"gid\":\"1002\","
                                           "\"name\":\"\\u4e09\\u56fd\\u9738\\u4e1a\",\"sid\":\"7\",\"time\":\"1765900000\"}]}");
    QTest::newRow("JSON with escapes") << QJsonObject() << escaped;
    // Raw UTF-8 from the service must arrive as the characters themselves, converted to UTF-16.
    QTest::newRow("raw UTF-8 JSON") << QJsonObject{{"result", "utf8json"}}
                                    << QStringLiteral("{\"content\":[{\"gid\":\"1002\","
                                                      "\"name\":\"三国霸业\",\"sid\":\"7\",\"time\":\"1765900000\"}]}");
    // An empty result and a null one both come back as the null pointer; a caller cannot tell them
    // apart.
    QTest::newRow("empty") << QJsonObject{{"result", "empty"}} << QString();
    QTest::newRow("null") << QJsonObject{{"result", "null"}} << QString();
    QTest::newRow("number") << QJsonObject{{"result", "number"}} << QStringLiteral("42");
    QTest::newRow("float") << QJsonObject{{"result", "float"}} << QStringLiteral("2.5");
    // Only the call step fails, after a good key exchange; the caller gets status code and reason
    // as text.
    QTest::newRow("HTTP error") << QJsonObject{{"status", QJsonObject{{"call", 500}}}}
                                << QStringLiteral("500:Internal Server Error");
    // The same text as in the undisturbed row: this fault must not change the result.
    QTest::newRow("malformed lines") << QJsonObject{{"malformed", true}} << escaped;
}

void TestAlmanacExports::resultTextForms()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QString, result);
    m_service.setFaults(faults);
    const QString got = call("GetRecentGame", {"1", kToken});
    // QString treats null and empty as equal, so the comparison below would accept an empty text
    // where the null pointer is due.
    QCOMPARE(got.isNull(), result.isNull());
    QCOMPARE(got, result);
}

void TestAlmanacExports::unreachableServiceGivesErrorText()
{
    m_service.setFaults(QJsonObject{{"result", "utf8json"}});
    // Chinese names come back as characters, not as mojibake.
    const QString apps = call("GetAlmanac", {"1", kToken});
    QVERIFY2(apps.contains(QStringLiteral("仙侠传说")), qPrintable(apps));

    QTemporaryDir dir;
    const QString ini = dir.filePath("platform.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Has to stay in scope until the call below is over, since the address written next uses its
    // port.
    const lvtest::HeldPort refusing;
    f.write(QStringLiteral("[rpc]\nhost=http://127.0.0.1:%1\n").arg(refusing.port()).toUtf8());
    f.close();
    const QByteArray saved = qgetenv("LORVANET_PLATFORM_INI");
    // The library has already answered from the real service above, so this test counts on it
    // looking up its settings again for each call.
    qputenv("LORVANET_PLATFORM_INI", ini.toLocal8Bit());
    const QString got = call("GetAlmanac", {"1", kToken});
    // Restored before the check: a failing QVERIFY2 returns at once and would leave the following
    // tests with the dead address.
    qputenv("LORVANET_PLATFORM_INI", saved);
    // The form is an error number, a colon and a message; the size check asks for some text after
    // "1:".
    QVERIFY2(got.startsWith(QStringLiteral("1:")) && got.size() > 2, qPrintable(got));
}

void TestAlmanacExports::declinedEncryptionGivesErrorTextAndNoCall()
{
    m_service.setFaults(QJsonObject{{"decline", true}});
    QCOMPARE(call("BindAccount", {"1", "user", "secret-pass", kToken}),
             QStringLiteral("1:The server offers no encryption; the call was not sent."));
    const QList<QJsonObject> log = m_service.log();
    // The one request is the opening of the key exchange. No call follows, so neither password nor
    // token has left the library.
    QCOMPARE(log.size(), 1);
    QVERIFY(RpcService::steps(log, "call").isEmpty());
}

void TestAlmanacExports::secondCallReplacesTheSharedResult()
{
    // Resolved by hand, because call() copies the result and this test needs the raw pointers.
    auto getAlmanac = reinterpret_cast<Func2>(m_library.resolve("GetAlmanac"));
    auto getRecent = reinterpret_cast<Func2>(m_library.resolve("GetRecentGame"));
    QVERIFY(getAlmanac && getRecent);
    const std::u16string uid = u"7", token = kToken.toStdU16String();
    const char16_t *first = getAlmanac(uid.c_str(), token.c_str());
    QVERIFY(first);
    const QString firstText = QString::fromUtf16(first);
    // From here on the first pointer may be stale. It is read again below only if both calls
    // returned the same address, which the second answer then occupies.
    const char16_t *second = getRecent(uid.c_str(), token.c_str());
    QVERIFY(second);
    const QString secondText = QString::fromUtf16(second);
    // The two answers begin differently, so neither text can pass for the other.
    QVERIFY(firstText.startsWith("{\"content\":{\"app\""));
    QVERIFY(secondText.startsWith("{\"content\":[{\"gid\""));
    // The buffer now holds the second answer; a caller that kept the first
    // pointer instead of copying would not find its answer there.
    if (first == second)
        QCOMPARE(QString::fromUtf16(first), secondText);
    // Both exports made their own remote call.
    QCOMPARE(RpcService::steps(m_service.log(), "call").size(), 2);
}

void TestAlmanacExports::nullArgumentsCountAsEmpty()
{
    // call() cannot pass a null pointer, as c_str() gives one to an empty text instead; hence the
    // direct call.
    auto getAccount = reinterpret_cast<Func2>(m_library.resolve("GetAccountInfo"));
    QVERIFY(getAccount);
    const QString got = take(getAccount(nullptr, nullptr));
    QCOMPARE(got, QStringLiteral("{\"status\":false,\"list\":[]}"));
    const QList<QJsonObject> calls = RpcService::steps(m_service.log(), "call");
    QCOMPARE(calls.size(), 1);
    // The nulls still lead to a full call, with two empty strings as arguments.
    QCOMPARE(calls[0].value("args").toVariant().toStringList(), (QStringList{"", ""}));
}

// platform.ini of the wrong kind: the library reads it with the programs'
// budget and answers at once with its built-in service address (before, a
// FIFO held the games list for good, /dev/urandom spun a core for good and
// /dev/zero took a gigabyte). A link the player made to a good file works.
void TestAlmanacExports::configurationOfTheWrongKindStillAnswers_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : lvtest::wrongKinds())
        QTest::newRow(qPrintable(kind)) << kind;
    // Not a wrong kind: the path is a link to the settings in use, and the call must reach the
    // service through it.
    QTest::newRow("link to the service's settings") << "link";
}

void TestAlmanacExports::configurationOfTheWrongKindStillAnswers()
{
    QFETCH(QString, kind);
    // The path of the working settings file: the target of the link below, and the value put back
    // after the call.
    const QByteArray saved = qgetenv("LORVANET_PLATFORM_INI");
    QTemporaryDir dir;
    const QString ini = dir.filePath("platform.ini");
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QString::fromLocal8Bit(saved), ini));
    else
        QVERIFY(lvtest::plantWrongKind(ini, kind));
    qputenv("LORVANET_PLATFORM_INI", ini.toLocal8Bit());
    const QString got = call("GetAlmanac", {"1", kToken});
    qputenv("LORVANET_PLATFORM_INI", saved);

    // An answer, or the error text of the built-in address: never nothing.
    QVERIFY(!got.isNull());
    const int calls = RpcService::steps(m_service.log(), "call").size();
    if (kind == QLatin1String("link")) {
        QVERIFY2(got.startsWith("{\"content\":{\"app\""), qPrintable(got));
        QCOMPARE(calls, 1);
    } else {
        // The call has returned: the service would have logged it by now.
        QCOMPARE(calls, 0);
        // Reading must leave the planted file as it was, not replace it with a regular one.
        QVERIFY(lvtest::stillOfKind(ini, kind));
    }
}

// Runs under a QCoreApplication, so no display is needed. The include below brings in moc's
// output, needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAlmanacExports)
#include "tst_almanacexports.moc"
