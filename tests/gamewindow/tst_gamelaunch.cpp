/*
 * Checks the parts behind a game window without opening one: reading its command line and token,
 * composing page addresses, parsing messages and page data, deciding on advertisements, and
 * sending to other windows. In the table-driven checks, a slot ending in _data fills the rows, and
 * the slot of the same name then runs once per row and fetches the columns by name. Much of this
 * only compares a returned value with a column, but the recharge and advertisement checks also
 * write ini files that the called code reads, so these must be on disk before the call. The last
 * two checks work with real sockets, and the final one also with child processes, so they need a
 * running event loop.
 */
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "kwgame.h"
#include "kwgameregistry.h"
#include "lvpaths.h"
#include "lvtestenv.h"
#include "zkgameaddress.h"
#include "zkgameadvert.h"
#include "zkgamelaunch.h"
#include "zkgamepagemeta.h"
#include "zkgamepagesize.h"
#include "zkgamewindowcommand.h"
#include "zkgamewindowmessenger.h"

namespace {

// argv as the program receives it: its name first.
struct CommandLine {
    // Builds the pointer array that main() would get. The pointers lead into the byte arrays of
    // m_values, so the object must outlive every use of argv().
    explicit CommandLine(const QList<QByteArray> &values)
        : m_values(values)
    {
        m_values.prepend("lorvanetgame");
        // Runs after the prepend, so that the program name gets a pointer too. The loop variable
        // is a non-const reference because data() must give the writable buffer of the stored
        // array, not that of a temporary copy.
        for (QByteArray &v : m_values)
            m_argv.append(v.data());
        // C's argv ends in a null pointer. argc() counts m_values and so leaves it out: eight
        // values give argc 9 and ten pointers.
        m_argv.append(nullptr);
    }
    int argc() const { return int(m_values.size()); }
    char **argv() { return m_argv.data(); }

private:
    QList<QByteArray> m_values;
    QList<char *> m_argv;
};

// The position of a value is its meaning: readsTheEightValues expects them in this order as game
// name, icon path, address, uid, token, account kind, server name and alternate account's display
// name. Only the token and kind vary between rows.
QList<QByteArray> eight(const QByteArray &token, const QByteArray &kind)
{
    return { "仙侠传说", "/usr/share/icon.png", "http://127.0.0.1:8080/games/1001/servers.html?gameid=1001", "42",
             token, kind, "lorvanet-server", "小号甲" };
}

int openDescriptors()
{
    // QDir::System is needed because descriptors of sockets and pipes appear as links to targets
    // that do not exist as files, which the other filters would skip. Listing the folder opens a
    // descriptor itself, so only the difference between two calls means something.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                   .size());
}

QString metaTag(const QString &name, const QString &content)
{
    // Name and content go in unescaped, so a row decides exactly what the parser sees. The
    // two-argument arg() replaces both places in one pass, so a "%2" inside the name would stay as
    // it is.
    return QStringLiteral("<meta name=\"%1\" content=\"%2\">").arg(name, content);
}

} // namespace

class TestGameLaunch : public QObject
{
    Q_OBJECT

private:
    // Constructed together with the test object, hence before any slot runs. advertisementDecision
    // checks the place of the ini file against its work folder.
    LvTestEnv m_env;

private Q_SLOTS:
    void readsTheEightValues_data()
    {
        QTest::addColumn<QList<QByteArray>>("values");
        QTest::addColumn<QByteArray>("environmentToken");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("main");
        // Of the kinds tried here only -1 is the main account; 0 and 2 are alternate ones.
        QTest::newRow("main account") << eight("tok", "-1") << QByteArray() << "tok" << -1 << true;
        QTest::newRow("alternate account") << eight("tok", "2") << QByteArray() << "tok" << 2 << false;
        QTest::newRow("zero is an alternate account") << eight("tok", "0") << QByteArray() << "tok" << 0 << false;
        // A kind that is no number does not make the read fail. It becomes 0, which is not -1, so
        // the window is taken for an alternate account's.
        QTest::newRow("a word reads as 0") << eight("tok", "main") << QByteArray() << "tok" << 0 << false;
        // The environment's token only fills in for an empty fifth value: "" with "envtok" gives
        // "envtok", while "argtok" with "envtok" stays "argtok".
        QTest::newRow("empty token: the environment's") << eight("", "-1") << QByteArray("envtok") << "envtok" << -1
                                                        << true;
        QTest::newRow("a given token wins") << eight("argtok", "-1") << QByteArray("envtok") << "argtok" << -1
                                            << true;
        // A missing token is no reason to refuse the command line: read() still returns true and
        // leaves the token empty.
        QTest::newRow("no token anywhere") << eight("", "-1") << QByteArray() << "" << -1 << true;
    }

    void readsTheEightValues()
    {
        QFETCH(QList<QByteArray>, values);
        QFETCH(QByteArray, environmentToken);
        QFETCH(QString, token);
        QFETCH(int, kind);
        QFETCH(bool, main);
        CommandLine line(values);
        ZKGameLaunch launch;
        QVERIFY(launch.read(line.argc(), line.argv(), environmentToken));
        QCOMPARE(launch.gameName, QString::fromUtf8("仙侠传说"));
        QCOMPARE(launch.iconPath, QStringLiteral("/usr/share/icon.png"));
        QCOMPARE(launch.gameUrl, QStringLiteral("http://127.0.0.1:8080/games/1001/servers.html?gameid=1001"));
        QCOMPARE(launch.uid, QStringLiteral("42"));
        QCOMPARE(launch.token, token);
        QCOMPARE(launch.accountKind, kind);
        QCOMPARE(launch.isMainAccount(), main);
        QCOMPARE(launch.serverName, QStringLiteral("lorvanet-server"));
        QCOMPARE(launch.subDisplayName, QString::fromUtf8("小号甲"));
    }

    void anotherCountOfValuesIsRefused_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("seven") << 7;
        QTest::newRow("nine") << 9;
    }

    void anotherCountOfValuesIsRefused()
    {
        QFETCH(int, count);
        QList<QByteArray> values = eight("tok", "-1");
        values.append("extra");
        // The list holds nine values by now and mid() takes the first ones, so the rows 0, 7 and 9
        // arrive as argc 1, 8 and 10. Accepted is argc 9, the program name and eight values.
        CommandLine line(values.mid(0, count));
        ZKGameLaunch launch;
        QVERIFY(!launch.read(line.argc(), line.argv(), QByteArray()));
    }

    void tokenLeavesTheEnvironment()
    {
        qputenv(ZKGameLaunch::TokenVariable, "secret-token");
        // Taking the token also unsets the variable, so it works once: a second call gets an empty
        // array, and a child process started later with this environment does not inherit the
        // token.
        QCOMPARE(ZKGameLaunch::takeTokenFromEnvironment(), QByteArray("secret-token"));
        QVERIFY(!qEnvironmentVariableIsSet(ZKGameLaunch::TokenVariable));
        QCOMPARE(ZKGameLaunch::takeTokenFromEnvironment(), QByteArray());
    }

    void accountAddresses_data()
    {
        QTest::addColumn<bool>("main");
        QTest::addColumn<QString>("expected");
        const QString page = QStringLiteral("http://127.0.0.1:8080/games/1001/servers.html?gameid=1001");
        // The page address already has a query, so the parameters are joined with "&". Their order
        // counts, since the whole text is compared.
        QTest::newRow("main account: uid, token and version") << true << page + "&uid=42&token=tok&ver=3";
        QTest::newRow("alternate account: subuid, no version") << false << page + "&uid=42&subuid=77&token=tok";
    }

    void accountAddresses()
    {
        QFETCH(bool, main);
        QFETCH(QString, expected);
        // Must stay the same text as in the _data slot, whose expected addresses begin with it.
        const QString page = QStringLiteral("http://127.0.0.1:8080/games/1001/servers.html?gameid=1001");
        const QString built = main ? ZKGameAddress::mainAccountPage(page, "42", "tok")
                                   : ZKGameAddress::subAccountPage(page, "42", "77", "tok");
        QCOMPARE(built, expected);
    }

    // The uid and token go only to the game's own origin or a web host of
    // the deployment settings; a page may name any address as its recharge link.
    void rechargeLinkGetsTheTokenOnlyOnATrustedOrigin_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("the game's origin") << "http://127.0.0.1:8080/pay.html?x=1" << true;
        // The scheme is compared without regard to case, but the link keeps its own spelling: the
        // expected result is the given text with the parameters appended.
        QTest::newRow("the game's origin, scheme in capitals") << "HTTP://127.0.0.1:8080/pay.html?x=1" << true;
        QTest::newRow("platform web host") << "http://pay.example.org:8443/charge?x=1" << true;
        // An origin is scheme, host and port together. This row and the next two each change one
        // of them, and one difference is enough to keep uid and token out.
        QTest::newRow("another port") << "http://127.0.0.1:8081/pay.html?x=1" << false;
        QTest::newRow("another scheme") << "https://127.0.0.1:8080/pay.html?x=1" << false;
        QTest::newRow("another host") << "http://evil.example/pay.html?x=1" << false;
        // The host has to match as a whole. A comparison of the beginnings would accept this one,
        // as it starts with the game's 127.0.0.1.
        QTest::newRow("host that merely starts alike") << "http://127.0.0.1.evil.example:8080/p?x" << false;
        QTest::newRow("not a web address") << "javascript:alert(1)//?x" << false;
        QTest::newRow("empty") << "" << false;
    }

    void rechargeLinkGetsTheTokenOnlyOnATrustedOrigin()
    {
        QFETCH(QString, link);
        QFETCH(bool, trusted);
        QFile ini(qEnvironmentVariable("LORVANET_PLATFORM_INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[web]\nbase=http://pay.example.org:8443\n");
        // Closing writes the buffered text out; without it chargePage could read an empty file and
        // the row for the platform web host would fail.
        ini.close();
        const QString game = QStringLiteral("http://127.0.0.1:8080/games/1001/servers.html?gameid=1001");
        const QString opened = ZKGameAddress::chargePage(link, game, "42", "tok");
        // A link of another origin is not rejected: it comes back unchanged, just without uid and
        // token. The empty link likewise stays empty.
        QCOMPARE(opened, trusted ? link + "&uid=42&token=tok&ver=3" : link);
    }

    void sizeParametersOfTheAddress_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("sizeable");
        QTest::addColumn<bool>("full");
        // Start values 7 x 8, sizeable and full: what the address does not
        // name keeps them.
        QTest::newRow("none named") << "?gameid=1" << 7 << 8 << true << true;
        QTest::newRow("width and height") << "?gameid=1&width=1000&height=600" << 1000 << 600 << true << true;
        // A size key is read only after "&". Right after "?" the width is not taken, yet it does
        // not keep its start value 7 either but becomes 0, while the height after "&" reads 600.
        QTest::newRow("right after the question mark") << "?width=1000&height=600" << 0 << 600 << true << true;
        // A value that is no number gives 0, not the start value, so 0 and 7 tell "named but
        // unreadable" from "not named".
        QTest::newRow("not a number") << "?g=1&width=wide" << 0 << 8 << true << true;
        QTest::newRow("sizeble=false") << "?g=1&sizeble=false" << 7 << 8 << false << true;
        // Only the exact text "false" switches a flag off in these rows: neither "0" for sizeble
        // nor "FALSE" for full does.
        QTest::newRow("sizeble=0 is sizeable") << "?g=1&sizeble=0" << 7 << 8 << true << true;
        QTest::newRow("full=false") << "?g=1&full=false" << 7 << 8 << true << false;
        QTest::newRow("full=FALSE is full") << "?g=1&full=FALSE" << 7 << 8 << true << true;
        // The text "width=" at the end of a longer key does not supply 900, but it does reset the
        // width to 0, as in the row with the question mark.
        QTest::newRow("a longer key ending alike") << "?g=1&pagewidth=900" << 0 << 8 << true << true;
        QTest::newRow("empty pieces") << "?g=1&&width=640&" << 640 << 8 << true << true;
    }

    void sizeParametersOfTheAddress()
    {
        QFETCH(QString, query);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, sizeable);
        QFETCH(bool, full);
        // parseWindowParams changes these variables through references. Start values other than 0
        // make an untouched variable visible.
        int w = 7, h = 8;
        bool s = true, f = true;
        ZKGamePageSize::parseWindowParams(QStringLiteral("http://127.0.0.1/games/1/servers.html") + query, w, h, s, f);
        QCOMPARE(w, width);
        QCOMPARE(h, height);
        QCOMPARE(s, sizeable);
        QCOMPARE(f, full);
    }

    void fixedWindowSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("size");
        QTest::newRow("no parameters") << 0 << 0 << QSize(500, 333);
        // The window is 33 higher than the page asks for, so 600 becomes 633, and the width is
        // taken as it is.
        QTest::newRow("1000 by 600") << 1000 << 600 << QSize(1000, 633);
        QTest::newRow("too small") << 100 << 100 << QSize(500, 333);
        // The minimum of 500 by 333 holds for each side on its own: 800 stays, while 200 + 33 =
        // 233 is raised to 333.
        QTest::newRow("wide but low") << 800 << 200 << QSize(800, 333);
    }

    void fixedWindowSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, size);
        QCOMPARE(ZKGamePageSize::fixedSize(width, height), size);
    }

    void commandsOfOneMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("token");
        const QString own = QStringLiteral("4242");
        QTest::newRow("own pid") << "pid:" + own << "pid" << "";
        QTest::newRow("own pid with blanks") << "pid: " + own + " " << "pid" << "";
        QTest::newRow("another pid") << "pid:4243" << "pid of another window" << "";
        // Everything after "pid:" must be the own number, apart from blanks around it. Here it is
        // "4242token:t", so the message counts as meant for another window, and the token in it is
        // not taken either.
        QTest::newRow("own pid and a token") << "pid:" + own + "token:t" << "pid of another window" << "";
        QTest::newRow("pid that is no number") << "pid:me" << "pid of another window" << "";
        QTest::newRow("token") << "token:abc=/+" << "token" << "abc=/+";
        QTest::newRow("empty token") << "token:" << "token" << "";
        // The word "token:" is cut out wherever it occurs and the rest is joined, so "ab" and "c"
        // give "abc".
        QTest::newRow("token word twice") << "token:abtoken:c" << "token" << "abc";
        QTest::newRow("unregister") << "unregister:f11" << "unregister:f11" << "";
        QTest::newRow("show normal") << "show:normal" << "show:normal" << "";
        QTest::newRow("hideall true") << "hideall:true" << "hideall true" << "";
        QTest::newRow("hideall TRUE") << "hideall:TRUE" << "hideall true" << "";
        QTest::newRow("hideall 1") << "hideall:1" << "hideall true" << "";
        // Hideall reads its value as QVariant turns text into a bool: empty, "0" and "false" in
        // any case are false, all other text is true. Hence "yes" and also "00" mean true.
        QTest::newRow("hideall anything") << "hideall:yes" << "hideall true" << "";
        QTest::newRow("hideall false") << "hideall:false" << "hideall false" << "";
        QTest::newRow("hideall False") << "hideall:False" << "hideall false" << "";
        QTest::newRow("hideall 0") << "hideall:0" << "hideall false" << "";
        QTest::newRow("hideall empty") << "hideall:" << "hideall false" << "";
        QTest::newRow("hideall 00") << "hideall:00" << "hideall true" << "";
        // The token takes the rest of the text, the later words included.
        QTest::newRow("token and show") << "token:xshow:normal" << "token, show:normal" << "xshow:normal";
        QTest::newRow("garbage") << "hello" << "none" << "";
        QTest::newRow("words in capitals") << "PID:4242 TOKEN:x SHOW:NORMAL" << "none" << "";
        QTest::newRow("word without colon") << "pid 4242" << "none" << "";
    }

    void commandsOfOneMessage()
    {
        QFETCH(QString, message);
        QFETCH(QString, summary);
        QFETCH(QString, token);
        const ZKGameWindowCommand command = ZKGameWindowCommand::parse(message, 4242);
        QCOMPARE(command.summary(), summary);
        // An absent token and an empty one look the same here. The summary tells them apart:
        // "token:" yields "token", a message without the word does not.
        QCOMPARE(command.token.value_or(QString()), token);
        QCOMPARE(command.isEmpty(), summary == QLatin1String("none"));
    }

    void metaTagsOfThePage_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("winBar");
        QTest::addColumn<QString>("subServers");
        QTest::addColumn<QString>("aid");
        QTest::addColumn<qint64>("timeout"); // -1: none
        // The win-bar content travels as Base64 of UTF-8 JSON. The bytes e9 be 99 are the
        // character 龙 that the first row expects after decoding.
        const QString bar = QString::fromLatin1(QByteArray("{\"ServerName\":\"\xe9\xbe\x99\"}").toBase64());
        QTest::newRow("all four") << "<head>" + metaTag("win-bar", bar) + "\n" + metaTag("win-subservers", "http://h/s?a=1&amp;b=2")
                                         + metaTag("aid", "7") + metaTag("timeout", "60") + "</head>"
                                  << true << QString::fromUtf8("{\"ServerName\":\"龙\"}") << "http://h/s?a=1&amp;b=2"
                                  << "7" << qint64(60);
        QTest::newRow("none") << "<html><meta charset=\"utf-8\"></html>" << false << "" << "" << "" << qint64(-1);
        // The found flag says that some element of the right form was there, not that one of the
        // four known names was among them.
        QTest::newRow("only an unrelated one") << metaTag("keywords", QString::fromUtf8("游戏")) << true << "" << ""
                                               << "" << qint64(-1);
        QTest::newRow("content with blanks is no element") << metaTag("aid", "7 8") << false << "" << "" << ""
                                                           << qint64(-1);
        QTest::newRow("closing slash") << "<meta name=\"aid\" content=\"7\" />" << false << "" << "" << ""
                                       << qint64(-1);
        QTest::newRow("content first") << "<meta content=\"7\" name=\"aid\">" << false << "" << "" << ""
                                       << qint64(-1);
        QTest::newRow("upper case") << "<META NAME=\"aid\" CONTENT=\"7\">" << false << "" << "" << ""
                                    << qint64(-1);
        // The element is found, but the single quotes stay part of the values, so its name is not
        // equal to aid and the id remains empty.
        QTest::newRow("single quotes keep them") << "<meta name='aid' content='7'>" << true << "" << "" << ""
                                                 << qint64(-1);
        // An unreadable time-out becomes 0, which differs from having none: the advertisement
        // decision gets a limit of 0 instead of no limit.
        QTest::newRow("timeout no number") << metaTag("timeout", "soon") << true << "" << "" << "" << qint64(0);
        // The texts "name=" and "content=" are removed from the whole value, also inside the
        // address, so "s?name=1&amp;content=2" becomes "s?1&amp;2". The "&amp;" is not decoded.
        QTest::newRow("sub-servers lose name= and content=")
            << metaTag("win-subservers", "http://h/s?name=1&amp;content=2") << true << "" << "http://h/s?1&amp;2"
            << "" << qint64(-1);
        QTest::newRow("over two lines") << "<meta name=\"aid\"\n      content=\"9\">" << true << "" << "" << "9"
                                        << qint64(-1);
    }

    void metaTagsOfThePage()
    {
        QFETCH(QString, source);
        QFETCH(bool, found);
        QFETCH(QString, winBar);
        QFETCH(QString, subServers);
        QFETCH(QString, aid);
        QFETCH(qint64, timeout);
        const ZKGamePageMeta meta = ZKGamePageMeta::parse(source);
        QCOMPARE(meta.found, found);
        QCOMPARE(meta.winBar.value_or(QString()), winBar);
        QCOMPARE(meta.subServers.value_or(QString()), subServers);
        QCOMPARE(meta.aid, aid);
        QCOMPARE(meta.timeout ? qint64(*meta.timeout) : qint64(-1), timeout);
    }

    // Raw UTF-8 and JSON escapes both keep their Chinese; what is no
    // object leaves every value empty. A link that is no web address
    // counts as absent, so its label never shows.
    void winBarTexts_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<QString>("chargeUrl");
        QTest::addColumn<QString>("moreUrl");
        QTest::newRow("raw Chinese") << QString::fromUtf8("{\"ServerName\":\"龙腾一区\",\"ChargeURL\":\"http://h/pay?\"}")
                                     << QString::fromUtf8("龙腾一区") << "http://h/pay?" << "";
        QTest::newRow("escaped Chinese") << "{\"ServerName\":\"\\u9f99\"}" << QString::fromUtf8("龙") << "" << "";
        // A JSON value that is a number is turned into text, so 3 arrives as "3" and not as an
        // empty name.
        QTest::newRow("a number as text") << "{\"ServerName\":3}" << "3" << "" << "";
        QTest::newRow("not JSON") << "{ServerName:" << "" << "" << "";
        QTest::newRow("an array") << "[\"a\"]" << "" << "" << "";
        QTest::newRow("https links") << "{\"MoreURL\":\"https://h/news\",\"ChargeURL\":\"HTTPS://h:8443/pay?a=1\"}" << ""
                                     << "HTTPS://h:8443/pay?a=1" << "https://h/news";
        QTest::newRow("script and file links")
            << "{\"ServerName\":\"s\",\"MoreURL\":\"javascript:alert(1)\",\"ChargeURL\":\"file:///etc/passwd\","
               "\"AnnouncementURL\":\"data:text/html,x\"}"
            << "s" << "" << "";
        QTest::newRow("relative and hostless links") << "{\"MoreURL\":\"/news.html\",\"ChargeURL\":\"http:///pay\"}" << ""
                                                    << "" << "";
    }

    void winBarTexts()
    {
        QFETCH(QString, json);
        QFETCH(QString, serverName);
        QFETCH(QString, chargeUrl);
        QFETCH(QString, moreUrl);
        const ZKGameWinBar bar = ZKGameWinBar::parse(json);
        QCOMPARE(bar.serverName, serverName);
        QCOMPARE(bar.chargeUrl, chargeUrl);
        QCOMPARE(bar.moreUrl, moreUrl);
        QCOMPARE(bar.announcement, QString());
        // Holds for every row: no row gives an announcement text, and the single AnnouncementURL
        // is a data: address, which is dropped.
        QCOMPARE(bar.announcementUrl, QString());
    }

    void advertisementDecision_data()
    {
        QTest::addColumn<QString>("storedId"); // "none": no state for the account
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QString>("aid");
        QTest::addColumn<qint64>("timeout"); // -1: the page gives none
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("written");
        QTest::newRow("first id of an account") << "none" << qint64(0) << "7" << qint64(60) << true << true;
        // Without stored state even an empty id opens and is stored. The row "no id again" then
        // finds the empty id equal to the stored one and stays closed.
        QTest::newRow("no id, no state") << "none" << qint64(0) << "" << qint64(-1) << true << true;
        QTest::newRow("same id within the time-out") << "7" << qint64(10) << "7" << qint64(60) << false << true;
        // The age must exceed the time-out: with a limit of 60, an age of 60 stays closed and 61
        // opens.
        QTest::newRow("same id at the time-out") << "7" << qint64(60) << "7" << qint64(60) << false << true;
        QTest::newRow("same id after the time-out") << "7" << qint64(61) << "7" << qint64(60) << true << true;
        QTest::newRow("same id, no time-out") << "7" << qint64(1000000) << "7" << qint64(-1) << false << true;
        QTest::newRow("no id again") << "" << qint64(1000000) << "" << qint64(-1) << false << true;
        QTest::newRow("another id") << "7" << qint64(1) << "8" << qint64(60) << true << true;
        // The id 0 stands for no advertisement: nothing opens, and no state is written for the
        // account.
        QTest::newRow("id 0") << "none" << qint64(0) << "0" << qint64(60) << false << false;
        // A stored time later than now does not count as being within the time-out, so the
        // advertisement opens again.
        QTest::newRow("stored time ahead of now") << "7" << qint64(-5) << "7" << qint64(60) << true << true;
    }

    void advertisementDecision()
    {
        QFETCH(QString, storedId);
        QFETCH(qint64, age);
        QFETCH(QString, aid);
        QFETCH(qint64, timeout);
        QFETCH(bool, open);
        QFETCH(bool, written);
        const quint64 now = 1700000000;
        // All rows share one ini file, so each needs an account of its own; with a common uid the
        // rows for "none" would find the state of an earlier row. The row name without blanks
        // serves for that: "id 0" becomes "uid0".
        const QString uid = QStringLiteral("u") + QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' '));
        // The block ends the life of the QSettings object, which writes its values to the file
        // before shouldOpen reads them.
        if (storedId != QLatin1String("none")) {
            QSettings ini(ZKGameAdvert::filePath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("ad/%1/ad_id").arg(uid), storedId);
            // Subtracted with sign because an age may be negative: -5 stores a time 5 past now.
            ini.setValue(QStringLiteral("ad/%1/ad_lastTime").arg(uid), quint64(qint64(now) - age));
        }
        const std::optional<quint64> limit = timeout < 0 ? std::nullopt : std::optional<quint64>(quint64(timeout));
        QCOMPARE(ZKGameAdvert::shouldOpen(uid, aid, limit, now), open);
        QCOMPARE(ZKGameAdvert::filePath(), m_env.workFolder() + QStringLiteral("/login/ad.ini"));
        QSettings ini(ZKGameAdvert::filePath(), QSettings::IniFormat);
        if (written) {
            QCOMPARE(ini.value(QStringLiteral("ad/%1/ad_id").arg(uid)).toString(), aid);
            // The time is renewed even when nothing opens. The time-out therefore runs from the
            // last decision, not from the last showing: an account asking again at age 10 starts
            // its 60 anew.
            QCOMPARE(ini.value(QStringLiteral("ad/%1/ad_lastTime").arg(uid)).toULongLong(), now);
        } else {
            QVERIFY(!ini.contains(QStringLiteral("ad/%1/ad_id").arg(uid)));
        }
    }

    void gameServerOfALink_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("gid");
        QTest::addColumn<QString>("sid");
        QTest::newRow("both") << "http://h/play.html?gid=12&sid=3" << "12" << "3";
        QTest::newRow("neither") << "http://h/news.html?a=1" << "" << "";
        QTest::newRow("only gid") << "http://h/play.html?gid=12" << "12" << "";
        QTest::newRow("letters after =") << "http://h/play.html?gid=x12&sid=3a" << "" << "3";
        // The key is searched as plain text, not as a parsed query parameter, so "xgid=5" supplies
        // gid, as does "gid=4" in the path of the last row.
        QTest::newRow("longer key ending alike") << "http://h/p?xgid=5&sid=1" << "5" << "1";
        // The first occurrence decides, and the value is the run of digits directly after "=":
        // "3a" gives 3, "x12" gives nothing.
        QTest::newRow("first of two") << "http://h/p?gid=5&gid=6" << "5" << "";
        QTest::newRow("digits end at a letter") << "http://h/p?sid=12ab" << "" << "12";
        QTest::newRow("capitals are no key") << "http://h/p?GID=5&SID=1" << "" << "";
        QTest::newRow("in the path") << "http://h/gid=4/p" << "4" << "";
    }

    void gameServerOfALink()
    {
        QFETCH(QString, address);
        QFETCH(QString, gid);
        QFETCH(QString, sid);
        QCOMPARE(ZKGameAddress::queryValue(address, QStringLiteral("gid")), gid);
        QCOMPARE(ZKGameAddress::queryValue(address, QStringLiteral("sid")), sid);
    }

    // Connections that cannot be made leave no socket behind.
    void failedConnectionsAreReleased()
    {
        QTemporaryDir dir;
        // A socket file that is bound but not listening refuses connections.
        const QString refusing = dir.filePath(QStringLiteral("refusing"));
        // This socket is never put into the listening state. Its file exists, so connecting is
        // refused, which is a different failure from the missing path tried beside it.
        const int held = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(held >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(refusing).constData(), sizeof address.sun_path);
        QCOMPARE(::bind(held, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

        // Counted after the held socket was opened, so that it is in both counts.
        const int before = openDescriptors();
        // Twenty rounds with two failing sends each: a socket kept by every failure would raise
        // the count by 40.
        for (int i = 0; i < 20; ++i) {
            ZKGameWindowMessenger::send(dir.filePath(QStringLiteral("missing%1").arg(i)), "show:normal");
            ZKGameWindowMessenger::send(refusing, "show:normal");
        }
        // The wait keeps the event loop running, so sockets that are released only from there have
        // up to ten seconds to go.
        QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), before, 10000);
        ::close(held);
    }

    // Every other game window of the shared file gets the message once; the
    // window's own group and a window that is gone get nothing.
    void messageReachesEveryOtherGameWindow()
    {
        QTemporaryDir records;
        QList<QProcess *> stubs;
        QStringList files;
        for (int i = 0; i < 2; ++i) {
            auto *stub = new QProcess(this);
            files << records.filePath(QStringLiteral("stub%1").arg(i));
            stub->start(qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/lvgamestub"),
                        { QStringLiteral("serve"), files.last() });
            QVERIFY(stub->waitForReadyRead(20000));
            // Waiting for this line keeps the message from being sent before the stub has reported
            // itself ready.
            QCOMPARE(stub->readLine().trimmed(), QByteArray("ready"));
            stubs << stub;
        }
        const qint64 own = QCoreApplication::applicationPid();
        QLocalServer ownServer;
        int ownConnections = 0;
        connect(&ownServer, &QLocalServer::newConnection, this, [&] { ++ownConnections; });
        // The own window really listens; otherwise a count of zero connections at the end would
        // prove nothing.
        QVERIFY(ownServer.listen(lv::localServerPath(QString::number(own))));
        for (qint64 pid : { own, stubs[0]->processId(), stubs[1]->processId(), qint64(999999) }) {
            kw::Game g;
            g.pid = int(pid);
            g.id = QStringLiteral("game");
            kw::writeAlmanac(g);
        }
        // Servers planted where a group named by a path or a word would lead,
        // inside the socket folder and beside it.
        QList<QLocalServer *> planted;
        int plantedConnections = 0;
        const QString socketFolder = QFileInfo(lv::localServerPath(QStringLiteral("planted"))).absolutePath();
        // The second name, once cleaned, leads out of the socket folder to a server beside it, so
        // both a plain word and a path would find someone listening.
        for (const QString &name : { QStringLiteral("planted"), QStringLiteral("../planted") }) {
            // Named by path: the socket folder's own rule refuses names with "/".
            const QString path = QDir::cleanPath(socketFolder + QLatin1Char('/') + name);
            auto *server = new QLocalServer(this);
            connect(server, &QLocalServer::newConnection, this, [&] { ++plantedConnections; });
            // A socket file left by an earlier run would make listen() fail.
            QLocalServer::removeServer(path);
            QVERIFY(server->listen(path));
            planted << server;
        }
        {
            // Appended as raw text because writeAlmanac takes a numeric pid and these group names
            // are none. In the ini format of QSettings both the backslash and %2F in a group name
            // are read as a slash.
            QFile file(kw::openGameFilePath());
            QVERIFY(file.open(QIODevice::Append));
            file.write("\n[planted]\nid=game\n[..\\planted]\nid=game\n[..%2Fplanted]\nid=game\n");
        }

        // Counts the groups a send was tried for, not the deliveries: the two stubs and 999999
        // make 3. The own group and the three planted ones are left out.
        QCOMPARE(ZKGameWindowMessenger::sendToOthers(own, "show:normal"), 3);
        // The stub creates its record before it writes the line: wait for the line.
        const auto contents = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The whole file is compared, so a second delivery already written would fail as surely as
        // a missing one. Until the file exists, contents() returns an empty array and the wait
        // goes on.
        for (const QString &file : files)
            QTRY_COMPARE_WITH_TIMEOUT(contents(file), QByteArray("show:normal\n"), 10000);
        // Checked after the waits above, whose event loop would have delivered any connection
        // signal by then.
        QCOMPARE(ownConnections, 0);
        QCOMPARE(plantedConnections, 0);
        // Deleted here and not left to the parent object, since their lambdas refer to
        // plantedConnections, which ends with this function.
        qDeleteAll(planted);
        for (QProcess *stub : stubs) {
            stub->kill();
            stub->waitForFinished(5000);
        }
    }
};

QTEST_MAIN(TestGameLaunch)
#include "tst_gamelaunch.moc"
