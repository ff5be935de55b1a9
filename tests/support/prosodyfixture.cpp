/*
 * Runs a Prosody server for a test, with its certificates, configuration and data in a folder of
 * its own. start() makes the certificates, picks ports, fills in the configuration template,
 * launches the server and polls until it answers; restart() reuses all of these. Tests reach the
 * server in two ways. Accounts, rosters and cards are written and read as files in its data store,
 * while control() sends HTTP requests that steer the running server. The ports and the control key
 * are shared by the configuration and the requests, so control calls need a started server.
 */
#include "prosodyfixture.h"

#include <cctype>
#include <csignal>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace {
// Counts for one launch; start() may spend it three times.
const int ReadyWaitMs = 20000;

QString sourceDir()
{
    // The environment variable wins over the path compiled in, so a moved source tree can still be
    // used.
    const QString env = qEnvironmentVariable("LORVANET_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(LORVANET_SOURCE_DIR) : env;
}

QString prosodyDir() { return sourceDir() + QStringLiteral("/localplatform/prosody"); }

// Prosody's file store encodes every non-alphanumeric byte as %xx.
QString encodeName(const QString &name)
{
    QString out;
    // Works on UTF-8 bytes, not characters: "test.example" becomes "test%2eexample" and "é"
    // becomes "%c3%a9".
    for (const char c : name.toUtf8()) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// A Lua string literal; bytes outside printable ASCII as decimal escapes.
QByteArray lua(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Without the backslash a quote in the text would end the literal early. Bytes from 0x80
        // up are passed on as they are, so UTF-8 text stays UTF-8.
        if (u == '"' || u == '\\')
            out += '\\', out += c;
        else if (u < 0x20 || u == 0x7f)
            out += '\\' + QByteArray::number(u);
        else
            out += c;
    }
    return out + "\"";
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // Creates missing parent folders, so the store functions can write for a domain before the
    // server has made its directories.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(data) == data.size();
}

QList<int> freePorts(int count)
{
    QList<QTcpServer *> servers;
    QList<int> ports;
    // All listeners stay open until every port is picked, so that the system cannot hand out the
    // same one twice. They close before the function returns, and another program may then take a
    // port; start() tries again in that case.
    for (int i = 0; i < count; ++i) {
        auto *server = new QTcpServer;
        server->listen(QHostAddress::LocalHost, 0);
        ports << server->serverPort();
        servers << server;
    }
    qDeleteAll(servers);
    return ports;
}
} // namespace

ProsodyFixture::ProsodyFixture(const QString &domain) : m_domain(domain)
{
    // A fresh key for each fixture, written into the configuration and sent with every control
    // request.
    m_controlKey = QString::number(QRandomGenerator::system()->generate64(), 16);
    // LORVANET_KEEP_PROSODY=1 keeps the server's folder (log, data) for a post-mortem.
    if (qEnvironmentVariableIntValue("LORVANET_KEEP_PROSODY")) {
        m_dir.setAutoRemove(false);
        qInfo("prosody folder: %s", qPrintable(m_dir.path()));
    }
    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
}

ProsodyFixture::~ProsodyFixture()
{
    // The server has to be gone before the members, its folder among them, are destroyed.
    stop();
}

QString ProsodyFixture::caFile() const { return m_dir.filePath(QStringLiteral("certs/ca.pem")); }
// The configuration points at certs/ alone, so the server presents nothing from this second set.
QString ProsodyFixture::otherCaFile() const { return m_dir.filePath(QStringLiteral("other/ca.pem")); }

QString ProsodyFixture::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("data/prosody.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ProsodyFixture::makeCertificates(const Options &options)
{
    // A test may ask for a certificate that names another host than the domain the server serves.
    const QString host = options.certificateHost.isEmpty() ? m_domain : options.certificateHost;
    for (const auto &[folder, name] : {std::pair{QStringLiteral("certs"), host},
                                       std::pair{QStringLiteral("other"), m_domain}}) {
        // Starts from an empty folder, so a second start() gets new certificates and a client must
        // read the CA file again.
        QDir(m_dir.filePath(folder)).removeRecursively();
        QProcess make;
        QStringList args{m_dir.filePath(folder), name};
        // The validity dates go to the server's own set only, and `validFrom` decides whether both
        // are passed.
        if (folder == QLatin1String("certs") && !options.validFrom.isEmpty())
            args << options.validFrom << options.validUntil;
        make.start(prosodyDir() + QStringLiteral("/make-certs"), args);
        if (!make.waitForFinished(60000) || make.exitCode() != 0) {
            m_error = QStringLiteral("make-certs failed: ") + QString::fromUtf8(make.readAllStandardError());
            return false;
        }
    }
    return true;
}

bool ProsodyFixture::writeConfig(const Options &options)
{
    QFile in(prosodyDir() + QStringLiteral("/prosody.cfg.lua.in"));
    if (!in.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("no configuration template at ") + in.fileName();
        return false;
    }
    QString text = QString::fromUtf8(in.readAll());
    QStringList services;
    // Each name becomes a Lua string literal, since the joined list lands inside a Lua table. The
    // other values are put in as they are.
    for (const QString &user : m_serviceAccounts)
        services << QString::fromUtf8(lua(user));
    QStringList demoFriends;
    for (const QString &user : m_demoFriends)
        demoFriends << QString::fromUtf8(lua(user));
    const QMap<QString, QString> values = {
        {QStringLiteral("DATA_DIR"), m_dir.filePath(QStringLiteral("data"))},
        {QStringLiteral("MODULE_DIR"), prosodyDir() + QStringLiteral("/modules")},
        {QStringLiteral("LOG_LEVEL"), qEnvironmentVariableIsEmpty("LORVANET_PROSODY_LOG") ? QStringLiteral("info") : qEnvironmentVariable("LORVANET_PROSODY_LOG")},
        {QStringLiteral("C2S_PORT"), QString::number(m_port)},
        {QStringLiteral("HTTP_PORT"), QString::number(m_httpPort)},
        {QStringLiteral("REQUIRE_TLS"), options.tls ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("CONTROL_KEY"), m_controlKey},
        {QStringLiteral("SERVICE_ACCOUNTS"), services.join(QStringLiteral("; "))},
        {QStringLiteral("DOMAIN"), m_domain},
        {QStringLiteral("SSL_KEY"), m_dir.filePath(QStringLiteral("certs/server.key"))},
        {QStringLiteral("SSL_CERT"), m_dir.filePath(QStringLiteral("certs/server.pem"))},
        {QStringLiteral("STATIC_BASE"), m_staticBase},
        {QStringLiteral("DEMO_FRIENDS"), demoFriends.join(QStringLiteral("; "))},
        {QStringLiteral("DEMO_PICTURES"), m_demoPictures},
    };
    // The @ on both sides keeps a key from matching inside a longer name.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.replace(QLatin1Char('@') + it.key() + QLatin1Char('@'), it.value());
    if (!options.tls) {
        // A server that offers no TLS at all.
        text.replace(QStringLiteral("\"tls\";"), QString());
        // Without TLS a plain password login has to be allowed explicitly. The replacements look
        // for the template's exact wording and change nothing, without an error, when it differs.
        text.replace(QStringLiteral("allow_unencrypted_plain_auth = false"),
                     QStringLiteral("allow_unencrypted_plain_auth = true"));
    }
    return writeFile(m_dir.filePath(QStringLiteral("prosody.cfg.lua")), text.toUtf8());
}

bool ProsodyFixture::start(const Options &options)
{
    // Ends a server from an earlier start(). The data folder is left alone, so accounts and
    // rosters written before stay in place.
    stop();
    if (!makeCertificates(options))
        return false;
    // Ports and configuration are new in each attempt, the certificates are not. A failed launch
    // is not tried again, because other ports would not help a program that cannot be started.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QList<int> ports = freePorts(2);
        m_port = ports[0];
        m_httpPort = ports[1];
        if (!writeConfig(options))
            return false;
        if (!launch())
            return false;
        if (waitUntilReady())
            return true;
        stop(); // most likely a port taken meanwhile: try others
    }
    QFile out(m_dir.filePath(QStringLiteral("prosody.out")));
    out.open(QIODevice::ReadOnly);
    // prosody.out is opened for appending, so the message holds the output of all the attempts as
    // well as the server's log.
    m_error = QStringLiteral("prosody did not become ready: ") + QString::fromUtf8(out.readAll()) + log();
    return false;
}

bool ProsodyFixture::launch()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("prosody.out")), QIODevice::Append);
    // A test that is killed must not leave its server running.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -F the server stays in the foreground and remains the process that m_process holds; as
    // a daemon it would slip away from stop() and kill().
    m_process.start(QStringLiteral("prosody"),
                    {QStringLiteral("--config"), m_dir.filePath(QStringLiteral("prosody.cfg.lua")),
                     QStringLiteral("-F")});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("prosody did not start: ") + m_process.errorString();
        return false;
    }
    return true;
}

bool ProsodyFixture::restart()
{
    // Neither ports nor configuration change, so a client's settings written before stay valid.
    stop();
    if (!launch())
        return false;
    if (waitUntilReady())
        return true;
    m_error = QStringLiteral("prosody did not come back: ") + log();
    return false;
}

bool ProsodyFixture::waitUntilReady()
{
    QDeadlineTimer deadline(ReadyWaitMs);
    while (!deadline.hasExpired()) {
        // A server that has already exited ends the wait at once instead of using up the time.
        if (m_process.state() != QProcess::Running)
            return false;
        QByteArray answer;
        // The HTTP port and the client port open separately, so both must answer. The deadline is
        // checked between rounds, and a slow answer can stretch the wait beyond it.
        if (control("GET", QStringLiteral("/ping"), {}, {}, &answer) == 200) {
            QTcpSocket c2s;
            c2s.connectToHost(QHostAddress::LocalHost, m_port);
            if (c2s.waitForConnected(1000))
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void ProsodyFixture::stop()
{
    // Nothing to do without a server, which lets start(), restart() and the destructor call this
    // unconditionally.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The polite signal leaves the server up to ten seconds for an orderly shutdown before it is
    // killed.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ProsodyFixture::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Unlike stop(), gives the server no chance to shut down in order, as in a crash.
    m_process.kill();
    m_process.waitForFinished(10000);
}

bool ProsodyFixture::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

bool ProsodyFixture::writePlatformIni(const QString &path, const QString &ca) const
{
    // QSettings would otherwise keep the keys of an older file beside the ones set here.
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("xmpp/domain"), m_domain);
    ini.setValue(QStringLiteral("xmpp/host"), QStringLiteral("127.0.0.1"));
    // start() picks new ports, so the file has to be written after it and again after each further
    // start().
    ini.setValue(QStringLiteral("xmpp/port"), m_port);
    // Only a null `ca` means the fixture's own authority; an empty string that is not null is
    // written as given.
    ini.setValue(QStringLiteral("xmpp/ca_file"), ca.isNull() ? caFile() : ca);
    ini.setValue(QStringLiteral("web/static"), m_staticBase);
    // Writes the file now, so that status() can report a failure.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QString ProsodyFixture::storeFile(const QString &store, const QString &user) const
{
    // User "Anna.B" on test.example has her roster in data/test%2eexample/roster/anna%2eb.dat. The
    // name is lower-cased here, so callers may pass it in any case.
    return m_dir.filePath(QStringLiteral("data/%1/%2/%3.dat")
                              .arg(encodeName(m_domain), store, encodeName(user.toLower())));
}

void ProsodyFixture::addAccount(const QString &user, const QString &password)
{
    writeFile(storeFile(QStringLiteral("accounts"), user),
              "return { [\"password\"] = " + lua(password) + "; };\n");
}

void ProsodyFixture::setRoster(const QString &owner, const QList<RosterEntry> &entries,
                               const QStringList &pendingIn)
{
    // m_rosters is what the file is written from. A later change through the fixture replaces the
    // whole file, along with anything the server has stored there meanwhile.
    m_rosters[owner.toLower()] = {entries, pendingIn};
    writeRosterFile(owner.toLower());
}

void ProsodyFixture::addRosterEntry(const QString &owner, const RosterEntry &entry)
{
    // An owner without a roster so far gets an empty one here; existing entries and pending
    // requests are kept.
    m_rosters[owner.toLower()].first << entry;
    writeRosterFile(owner.toLower());
}

void ProsodyFixture::writeRosterFile(const QString &owner)
{
    // `owner` must be lower-case already, as both callers make it, or this would create a second,
    // empty roster.
    const auto &[entries, pendingIn] = m_rosters[owner];
    // A contact given without an @ is taken as a user name of this server.
    auto bare = [this](const QString &contact) {
        return contact.contains(QLatin1Char('@')) ? contact : jid(contact);
    };
    // The key false, which no contact can have, holds the roster's own data: its version and the
    // requests still to be answered.
    QByteArray text = "return {\n  [false] = { version = 1; pending = {";
    for (const QString &contact : pendingIn)
        text += " [" + lua(bare(contact)) + "] = true;";
    text += " } };\n";
    QByteArray self;
    for (const RosterEntry &entry : entries) {
        // An entry for the owner goes to a file of its own and is left out of the roster.
        if (bare(entry.contact).compare(jid(owner), Qt::CaseInsensitive) == 0) {
            // Prosody drops self-contacts from rosters; the module adds this back.
            self = "return { subscription = " + lua(entry.subscription) + "; groups = {";
            for (const QString &group : entry.groups)
                self += " [" + lua(group) + "] = true;";
            self += " } };\n";
            continue;
        }
        text += "  [" + lua(bare(entry.contact)) + "] = { subscription = " + lua(entry.subscription);
        if (entry.askOut)
            text += "; ask = \"subscribe\"";
        if (!entry.name.isEmpty())
            text += "; name = " + lua(entry.name);
        text += "; groups = {";
        for (const QString &group : entry.groups)
            text += " [" + lua(group) + "] = true;";
        text += " } };\n";
    }
    text += "};\n";
    writeFile(storeFile(QStringLiteral("roster"), owner), text);
    // Without a self-contact, the file of an earlier roster that had one must go, or the old entry
    // would live on.
    if (self.isEmpty())
        QFile::remove(storeFile(QStringLiteral("lorvanet_self"), owner));
    else
        writeFile(storeFile(QStringLiteral("lorvanet_self"), owner), self);
}

void ProsodyFixture::setCard(const QString &user, const QList<QPair<QString, QString>> &fields)
{
    // The card is an XML element as a Lua table: each field is a child element whose text is its
    // first array item, which storedCardField() reads as child[1]. Fields keep their order, and
    // the whole card is replaced.
    QByteArray text = "return { name = \"vCard\"; attr = { xmlns = \"vcard-temp\" };\n";
    for (const auto &[name, value] : fields)
        text += "  { name = " + lua(name) + "; attr = {}; " + lua(value) + " };\n";
    text += "};\n";
    writeFile(storeFile(QStringLiteral("vcard"), user), text);
}

void ProsodyFixture::removeCard(const QString &user)
{
    QFile::remove(storeFile(QStringLiteral("vcard"), user));
}

QString ProsodyFixture::storedCard(const QString &user) const
{
    QFile file(storeFile(QStringLiteral("vcard"), user));
    // Gives the raw Lua text, with escapes left as they are, unlike storedRoster().
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString ProsodyFixture::storedRoster(const QString &user) const
{
    QFile file(storeFile(QStringLiteral("roster"), user));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Prosody writes bytes outside ASCII as Lua decimal escapes ("\230").
    const QByteArray raw = file.readAll();
    QByteArray text;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // Three digits make one byte: "\195\169" becomes c3 a9, which is "é" once the whole text
        // is decoded. Decoding escape by escape would break such pairs. Other escapes are copied
        // unchanged, and the result is still Lua text.
        if (raw[i] == '\\' && i + 3 < raw.size() && std::isdigit(uchar(raw[i + 1])) && std::isdigit(uchar(raw[i + 2]))
            && std::isdigit(uchar(raw[i + 3]))) {
            text += char(raw.mid(i + 1, 3).toInt());
            i += 3;
        } else {
            text += raw[i];
        }
    }
    return QString::fromUtf8(text);
}

QString ProsodyFixture::storedCardField(const QString &user, const QString &field) const
{
    const QString file = storeFile(QStringLiteral("vcard"), user);
    if (!QFileInfo::exists(file))
        return QString();
    QProcess lua;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Path and field name travel in the environment, so they need no quoting inside the script.
    env.insert(QStringLiteral("LV_CARD_FILE"), file);
    env.insert(QStringLiteral("LV_CARD_FIELD"), field);
    lua.setProcessEnvironment(env);
    // "=" before the value tells an empty field from a missing one.
    lua.start(QStringLiteral("lua5.4"),
              {QStringLiteral("-e"),
               QStringLiteral("local card = dofile(os.getenv('LV_CARD_FILE')) "
                              "for _, child in ipairs(card) do "
                              "if type(child) == 'table' and child.name == os.getenv('LV_CARD_FIELD') then "
                              "io.write('=', child[1] or '') return end end")});
    // Needs lua5.4 on the path. A missing file, a missing field and a failed run all give a null
    // string.
    if (!lua.waitForFinished(10000) || lua.exitCode() != 0)
        return QString();
    const QByteArray out = lua.readAllStandardOutput();
    return out.startsWith('=') ? QString::fromUtf8(out.mid(1)) : QString();
}

int ProsodyFixture::control(const QByteArray &method, const QString &path, const QMap<QString, QString> &query,
                            const QByteArray &body, QByteArray *answer)
{
    QByteArray q = "key=" + m_controlKey.toUtf8();
    // Names and values are percent-encoded, so an & or = in a value cannot split the query.
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        q += "&" + QUrl::toPercentEncoding(it.key()) + "=" + QUrl::toPercentEncoding(it.value());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_httpPort);
    // 0 stands for no connection or no status line, so callers that compare with 200 treat it as a
    // failure.
    if (!socket.waitForConnected(2000))
        return 0;
    // HTTP/1.0 without keep-alive has the server close the connection after its reply. The loop
    // below relies on that to find the end, as it does not look at the reply's length.
    QByteArray request = method + " /lorvanet" + path.toUtf8() + "?" + q
                         + " HTTP/1.0\r\nHost: " + m_domain.toUtf8() + "\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    QByteArray reply;
    QDeadlineTimer deadline(10000);
    // Blocks for up to ten seconds without running the thread's event loop, so a client in the
    // same thread stands still meanwhile.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(200);
        reply += socket.readAll();
    }
    // Picks up bytes that arrived together with the close.
    reply += socket.readAll();
    const int end = reply.indexOf("\r\n\r\n");
    if (answer)
        *answer = end < 0 ? QByteArray() : reply.mid(end + 4);
    // "HTTP/1.1 200 OK" splits at the spaces and gives 200.
    const QList<QByteArray> status = reply.left(reply.indexOf("\r\n")).split(' ');
    return status.size() > 1 ? status[1].toInt() : 0;
}

bool ProsodyFixture::setReceipts(const QString &mode, int delayMs, const QString &from)
{
    return control("POST", QStringLiteral("/receipts"),
                   {{QStringLiteral("mode"), mode},
                    {QStringLiteral("delay_ms"), QString::number(delayMs)},
                    {QStringLiteral("from"), from}})
        == 200;
}

int ProsodyFixture::kick(const QString &user, const QString &condition)
{
    QByteArray answer;
    QMap<QString, QString> query{{QStringLiteral("user"), user.toLower()}};
    // An empty condition is left out of the query altogether instead of being sent as an empty
    // value.
    if (!condition.isEmpty())
        query.insert(QStringLiteral("condition"), condition);
    if (control("POST", QStringLiteral("/kick"), query, {}, &answer) != 200)
        return -1;
    // The number in the server's answer; -1 is kept for a request that failed, so 0 is a valid
    // result.
    return answer.trimmed().toInt();
}

bool ProsodyFixture::inject(const QString &stanzaXml)
{
    // The stanza is the request's body, so its XML needs no percent-encoding.
    return control("POST", QStringLiteral("/inject"), {}, stanzaXml.toUtf8()) == 200;
}

int ProsodyFixture::injectMany(const QStringList &stanzasXml)
{
    QByteArray answer;
    // The stanzas are joined without a separator, so each must be a complete element. As in
    // kick(), the answer's number is returned, or -1.
    if (control("POST", QStringLiteral("/inject_many"), {}, stanzasXml.join(QString()).toUtf8(), &answer) != 200)
        return -1;
    return answer.trimmed().toInt();
}

bool ProsodyFixture::setNextToken(const QString &user, const QString &token)
{
    return control("POST", QStringLiteral("/token"),
                   {{QStringLiteral("user"), user.toLower()}, {QStringLiteral("value"), token}})
        == 200;
}

int ProsodyFixture::sessionCount(const QString &user)
{
    QByteArray answer;
    // -1 means that the question failed, so a test waiting for 0 sessions is not satisfied by a
    // server that is down.
    if (control("GET", QStringLiteral("/sessions"), {{QStringLiteral("user"), user.toLower()}}, {}, &answer) != 200)
        return -1;
    return answer.trimmed().toInt();
}

bool ProsodyFixture::setNextSearchAnswer(const QString &username, int count)
{
    return control("POST", QStringLiteral("/search"),
                   {{QStringLiteral("answer"), username}, {QStringLiteral("count"), QString::number(count)}})
        == 200;
}

bool ProsodyFixture::failOwnCardAnswers(const QString &user, const QString &condition, int count)
{
    return control("POST", QStringLiteral("/card_faults"),
                   {{QStringLiteral("user"), user}, {QStringLiteral("condition"), condition},
                    {QStringLiteral("count"), QString::number(count)}})
        == 200;
}

bool ProsodyFixture::setQueryAnswers(const QString &mode)
{
    // Like the other setters this needs a running server: without one control() returns 0 and the
    // result is false.
    return control("POST", QStringLiteral("/queries"), {{QStringLiteral("mode"), mode}}) == 200;
}

bool ProsodyFixture::forgeQueryAnswers(const QString &from)
{
    // A request of its own beside setQueryAnswers(), with nothing but the sender in its query.
    return control("POST", QStringLiteral("/queries/forged"), {{QStringLiteral("from"), from}}) == 200;
}
