#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "lvxdotool.h"

// script/run from the source tree with the programs already built: it starts
// the local platform, writes platform.ini, starts the client on a display of
// its own (there is none in the test's environment) and stops all of it when
// it is stopped.
class TestScriptRun : public QObject
{
    Q_OBJECT

private:
    static bool accepts(int port)
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(port));
        return s.waitForConnected(1000);
    }

    // A GET over plain HTTP/1.0: the status code, the body in `body`.
    static int get(const QUrl &url, QByteArray *body)
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
        if (!s.waitForConnected(5000))
            return 0;
        s.write("GET " + url.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray reply;
        while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
            reply += s.readAll();
        reply += s.readAll();
        const int end = reply.indexOf("\r\n\r\n");
        *body = end < 0 ? QByteArray() : reply.mid(end + 4);
        const QList<QByteArray> status = reply.left(reply.indexOf("\r\n")).split(' ');
        return status.size() > 1 ? status[1].toInt() : 0;
    }

    // The picture at `url`, null when it is not served as one.
    static QImage picture(const QUrl &url)
    {
        QByteArray body;
        return get(url, &body) == 200 ? QImage::fromData(body) : QImage();
    }

    static QString windowsNamed(const QString &display, const QString &name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        return lvtest::xdotool({"search", "--name", name}, env).join('\n');
    }

private Q_SLOTS:
    void startsPlatformAndLoginWindowAndStopsThem()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString source = qEnvironmentVariable("LORVANET_SOURCE_DIR");
        const QString bin = qEnvironmentVariable("LORVANET_BIN_DIR");
        QVERIFY(QFileInfo::exists(bin + "/lorvanet"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.remove("LORVANET_PLATFORM_INI");
        env.insert("LORVANET_RUN_SKIP_BUILD", "1");
        env.insert("BUILD_DIR", QFileInfo(bin).absolutePath());
        env.insert("LORVANET_RUN_DIR", tmp.filePath("run"));
        env.insert("XDG_DATA_HOME", tmp.filePath("data"));
        env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", tmp.filePath("xdg-run"));
        QDir().mkpath(tmp.filePath("xdg-run"));
        QFile::setPermissions(tmp.filePath("xdg-run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("QT_LOGGING_RULES", "lorvanet.ui.info=true");

        // The demo account as an earlier session left it: account and password
        // filled in, so that one Return logs in.
        QProcess record;
        record.setProcessEnvironment(env);
        record.start(bin + "/lvloginrecord", {"demo", "demo1234", "2", "0"});
        QVERIFY(record.waitForFinished(20000));
        QCOMPARE(record.exitCode(), 0);

        // The RPC service's data as an earlier run left it: an alternate account
        // unbound since, and a games list from an older version of the demo.
        QVERIFY(QDir().mkpath(tmp.filePath("run/rpc")));
        QFile demo(source + "/localplatform/rpc/data/demo.json");
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QJsonObject earlier = QJsonDocument::fromJson(demo.readAll()).object();
        const QJsonObject keptBindings{{"10001", QJsonArray{QJsonObject{{"uid", "20001"}, {"note", "改过的备注"},
                                                                        {"bind_status", true}}}}};
        earlier["bindings"] = keptBindings;
        earlier["apps"] = QJsonArray{};
        QFile state(tmp.filePath("run/rpc/data.json"));
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write(QJsonDocument(earlier).toJson());
        state.close();

        QProcess run;
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(tmp.path());
        run.start(source + "/script/run", {});
        QVERIFY(run.waitForStarted(10000));
        QByteArray out, err;
        auto read = [&] {
            out += run.readAllStandardOutput();
            err += run.readAllStandardError();
        };

        QTRY_VERIFY_WITH_TIMEOUT((read(), err.contains("window: Lorvanet游戏中心")
                                  || run.state() == QProcess::NotRunning), 120000);
        read();
        QVERIFY2(run.state() == QProcess::Running, out + err);
        QVERIFY2(out.contains("demo account: demo   password: demo1234"), out);
        QVERIFY2(out.contains("friends: 爱丽丝 (alice, online, answers every message)"), out);
        QVERIFY2(out.contains("stranger: 艾琳 (erin)"), out);
        // The message chime lies beside the client that script/run starts.
        QVERIFY(QFileInfo(bin + "/sound/msg.wav").isFile());
        QVERIFY2(out.contains("under Xvfb"), out);

        // The client was pointed at the servers that script/run started.
        const QString iniPath = tmp.filePath("run/platform.ini");
        QSettings ini(iniPath, QSettings::IniFormat);
        const int xmppPort = ini.value("xmpp/port").toInt();
        const QUrl rpc(ini.value("rpc/host").toString());
        const QUrl web(ini.value("web/static").toString());
        QVERIFY(xmppPort > 0);
        QVERIFY(accepts(xmppPort));
        QVERIFY(accepts(rpc.port()));
        QVERIFY(accepts(web.port()));
        QVERIFY(QFileInfo::exists(tmp.filePath("run/prosody/certs/ca.pem")));
        // The office portal's digest is keyed by a random salt of 64
        // hexadecimal digits, kept private in the run folder.
        const QString salt = ini.value("welcome/salt").toString();
        QVERIFY2(QRegularExpression("^[0-9a-f]{64}$").match(salt).hasMatch(), qPrintable(salt));
        QFile saltFile(tmp.filePath("run/welcome.salt"));
        QCOMPARE(saltFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QVERIFY(saltFile.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(saltFile.readAll()).trimmed(), salt);

        // Every picture a demo card names is served, and so is each default
        // photo a player may pick, in both sizes.
        const QString base = web.toString(QUrl::RemovePath);
        QStringList named;
        static const QRegularExpression pictureLine(
            QStringLiteral("name = \"(avatar|service_photo)\"; attr = \\{\\}; \"([^\"]*)\""));
        for (const QFileInfo &card : QDir(tmp.filePath("run/prosody/data/localhost/vcard")).entryInfoList(QDir::Files)) {
            QFile file(card.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QRegularExpressionMatchIterator it = pictureLine.globalMatch(QString::fromUtf8(file.readAll()));
            while (it.hasNext()) {
                const QString address = it.next().captured(2);
                named << (address.contains("://") ? address : base + "/" + address);
            }
        }
        QVERIFY2(named.size() >= 3, qPrintable(named.join(' ')));
        QStringList photos = named;
        for (int n = 1; n <= 13; ++n)
            photos << base + QStringLiteral("/avatar/default/%1_60.png").arg(n)
                   << base + QStringLiteral("/avatar/default/%1_22.png").arg(n);
        for (const QString &address : std::as_const(photos))
            QVERIFY2(!picture(QUrl(address)).isNull(), qPrintable(address));
        // The demo account's own photo is a picture, not a square of one colour.
        const QImage own = picture(QUrl(base + "/avatar/demo_60.png"));
        QSet<QRgb> colours;
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x)
                colours.insert(own.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));

        // The about box's two links lead to pages of the local platform.
        for (const char *key : {"about/maker", "about/brand"}) {
            const QUrl page(ini.value(key).toString());
            QVERIFY2(page.port() == web.port(), key);
            QByteArray body;
            QCOMPARE(get(page, &body), 200);
            QVERIFY2(body.contains("<html"), body.constData());
        }

        // Account changes of the earlier run stay; the games are the demo's,
        // at this run's HTTP server.
        QVERIFY(state.open(QIODevice::ReadOnly));
        const QJsonObject now = QJsonDocument::fromJson(state.readAll()).object();
        state.close();
        QCOMPARE(now.value("bindings").toObject(), keptBindings);
        const QJsonArray apps = now.value("apps").toArray();
        QVERIFY(!apps.isEmpty());
        QVERIFY2(apps.first().toObject().value("ico").toString().startsWith(web.toString(QUrl::RemovePath)),
                 qPrintable(apps.first().toObject().value("ico").toString()));

        // The login window stands on the display that script/run made.
        QFile displayFile(tmp.filePath("run/xvfb.display"));
        QVERIFY(displayFile.open(QIODevice::ReadOnly));
        const QString display = ":" + QString::fromLatin1(displayFile.readLine()).trimmed();
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(display, "Lorvanet游戏中心").isEmpty(), 30000);

        // The demo account logs in against the platform that script/run seeded.
        QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
        x.insert("DISPLAY", display);
        lvtest::xdotool({"search", "--onlyvisible", "--name", "^Lorvanet游戏中心$", "windowfocus", "--sync", "key",
                         "Return"},
                        x);
        QTRY_VERIFY2_WITH_TIMEOUT((read(), err.contains("handover: demo")), err.constData(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(display, "^demolorvanet$").isEmpty(), 20000);

        // Stopping it stops the servers and the client.
        run.terminate();
        QVERIFY(run.waitForFinished(30000));
        read();
        QTRY_VERIFY_WITH_TIMEOUT(!accepts(xmppPort) && !accepts(rpc.port()) && !accepts(web.port()), 20000);
        QVERIFY(windowsNamed(display, "Lorvanet").isEmpty());
    }

    // What the player changed in the platform's accounts stays for the next
    // run; --fresh starts over. The client is a stand-in that ends at once,
    // which ends each run.
    void platformKeepsAccountsBetweenRuns()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString source = qEnvironmentVariable("LORVANET_SOURCE_DIR");
        QVERIFY(QDir().mkpath(tmp.filePath("build/bin")));
        QFile client(tmp.filePath("build/bin/lorvanet"));
        QVERIFY(client.open(QIODevice::WriteOnly));
        client.write("#!/bin/sh\nexit 0\n");
        client.close();
        QVERIFY(client.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("LORVANET_RUN_SKIP_BUILD", "1");
        env.insert("BUILD_DIR", tmp.filePath("build"));
        env.insert("LORVANET_RUN_DIR", tmp.filePath("run"));
        auto run = [&](const QStringList &args) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(source + "/script/run", args);
            p.waitForFinished(120000);
            const QByteArray out = p.readAll();
            return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? out : QByteArray("FAILED: ") + out;
        };
        const QString vcards = tmp.filePath("run/prosody/data/localhost/vcard/");
        auto card = [&](const QString &user) {
            QFile f(vcards + user + ".dat");
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        const QString shipped = QStringLiteral("\"欢迎来到 Lorvanet\"");
        const QString changed = QStringLiteral("\"改过的签名\"");

        QByteArray out = run({});
        QVERIFY2(!out.startsWith("FAILED"), out);
        QVERIFY(card("demo").contains(shipped));
        // The service account has its number, which its chat title shows.
        QVERIFY(card("lorva%5fnormal%5fservice").contains("name = \"service_no\"; attr = {}; \"1001\""));
        // The player's change, as the server keeps it.
        QFile demo(vcards + "demo.dat");
        QVERIFY(demo.open(QIODevice::ReadWrite));
        const QString edited = QString::fromUtf8(demo.readAll()).replace(shipped, changed);
        QVERIFY(demo.resize(0));
        demo.write(edited.toUtf8());
        demo.close();

        out = run({});
        QVERIFY2(!out.startsWith("FAILED"), out);
        QVERIFY(!out.contains("starting over"));
        QVERIFY2(card("demo").contains(changed), qPrintable(card("demo")));
        // Kept addresses of the HTTP file server point at this run's port.
        const QUrl web(QSettings(tmp.filePath("run/platform.ini"), QSettings::IniFormat).value("web/static").toString());
        QVERIFY(web.port() > 0);
        QVERIFY2(card("carol").contains(QStringLiteral("http://127.0.0.1:%1/avatar/").arg(web.port())), qPrintable(card("carol")));

        out = run({"--fresh"});
        QVERIFY2(!out.startsWith("FAILED"), out);
        QVERIFY(out.contains("starting over"));
        QVERIFY(card("demo").contains(shipped));
        QVERIFY(!card("demo").contains(changed));

        QVERIFY(run({"--no-such"}).startsWith("FAILED"));
    }
};

QTEST_GUILESS_MAIN(TestScriptRun)
#include "tst_scriptrun.moc"
