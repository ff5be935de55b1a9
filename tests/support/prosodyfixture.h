#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private Prosody (localplatform/prosody) on free loopback ports, with a CA
// and server certificate made for it, its data in a temporary folder, and the
// platform's module loaded. Accounts, rosters and cards are written straight
// into its data store, before or after start (a user's roster is read when
// that user logs in). Stopped and removed by the destructor.
class ProsodyFixture
{
public:
    struct Options
    {
        bool tls = true;          // false: the server offers no TLS at all
        QString certificateHost;  // the name the certificate is issued for; empty: the domain
        // The certificate's validity as YYYYMMDDHHMMSSZ; empty: 30 days from now.
        QString validFrom;
        QString validUntil;
    };

    struct RosterEntry
    {
        QString contact;          // user name or full bare JID
        QString subscription;     // "none", "to", "from", "both"
        bool askOut = false;      // our own request still pending
        QStringList groups;
        QString name;
    };

    explicit ProsodyFixture(const QString &domain = QStringLiteral("localhost"));
    ~ProsodyFixture();

    bool start(const Options &options);
    bool start() { return start(Options()); }
    void stop();
    // Ends the server at once (SIGKILL), as a crash or a power cut would:
    // nothing it holds in memory is written. restart() brings it back.
    void kill();
    // Starts the stopped server again on the same ports, with the same data
    // and certificates: a server that went away and came back.
    bool restart();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    QString domain() const { return m_domain; }
    int port() const { return m_port; }
    int httpPort() const { return m_httpPort; }
    QString caFile() const;         // the CA that signed the server certificate
    QString otherCaFile() const;    // a CA that signed nothing of this server
    QString folder() const { return m_dir.path(); }
    QString log() const;

    // platform.ini for the client: domain, host, port and CA of this server.
    // `caFile` overrides the CA (empty string: use caFile()).
    bool writePlatformIni(const QString &path, const QString &caFile = QString()) const;
    QString jid(const QString &user) const { return user + QLatin1Char('@') + m_domain; }

    // Seeding.
    void addAccount(const QString &user, const QString &password);
    void setRoster(const QString &owner, const QList<RosterEntry> &entries,
                   const QStringList &pendingIn = QStringList());
    void addRosterEntry(const QString &owner, const RosterEntry &entry);
    void setCard(const QString &user, const QList<QPair<QString, QString>> &fields);
    void removeCard(const QString &user);
    // Raw vcard-temp element text of the stored card, empty when there is none.
    QString storedCard(const QString &user) const;
    // Text of the user's stored roster (Lua escapes decoded), empty when there is none.
    QString storedRoster(const QString &user) const;
    // One field of the stored card as the server keeps it (its store read
    // by Lua); a null string when there is no card or no such field.
    QString storedCardField(const QString &user, const QString &field) const;

    // Service accounts listed by the service-status query (before start).
    void addServiceAccount(const QString &user) { m_serviceAccounts << user; }
    // The static-file server that relative avatars of handed-out cards are
    // joined to (before start); writePlatformIni gives the client the same
    // address as web/static. By default the local platform's.
    void setStaticBase(const QString &base) { m_staticBase = base; }
    // Before start: `user` is kept online by the server and answers every
    // chat message, now and then with a picture from `pictures`.
    void addDemoFriend(const QString &user, const QString &pictures)
    {
        m_demoFriends << user;
        m_demoPictures = pictures;
    }
    QString staticBase() const { return m_staticBase; }

    // Control of the running server.
    bool setReceipts(const QString &mode, int delayMs = 0, const QString &from = QStringLiteral("peer"));
    int kick(const QString &user, const QString &condition = QString());
    bool inject(const QString &stanzaXml);
    // Many stanzas in one control call; returns how many the server sent (-1 on failure).
    int injectMany(const QStringList &stanzasXml);
    bool setNextToken(const QString &user, const QString &token);
    // "normal", "bare" (result without payload), "empty" (payload without content), "error".
    bool setQueryAnswers(const QString &mode);
    // Each custom query is answered first from `from` (a forged answer with
    // "forged" as its content), then by the server; setQueryAnswers ends it.
    bool forgeQueryAnswers(const QString &from);
    // The next `count` user searches answer `username` verbatim, whatever the
    // key (mixed case, "@" names, unknown users); empty: nobody found.
    bool setNextSearchAnswer(const QString &username, int count = 1);
    // The user's next `count` own-card answers leave as error answers with
    // the stanza error `condition` (e.g. "internal-server-error").
    bool failOwnCardAnswers(const QString &user, const QString &condition, int count = 1);
    int sessionCount(const QString &user);

    // One control call; returns the HTTP status (0 when unreachable).
    int control(const QByteArray &method, const QString &path, const QMap<QString, QString> &query,
                const QByteArray &body = QByteArray(), QByteArray *answer = nullptr);

private:
    bool makeCertificates(const Options &options);
    bool writeConfig(const Options &options);
    bool waitUntilReady();
    bool launch();
    void writeRosterFile(const QString &owner);
    QString storeFile(const QString &store, const QString &user) const;

    QString m_domain;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    int m_httpPort = 0;
    QString m_controlKey;
    QString m_error;
    QStringList m_serviceAccounts;
    QStringList m_demoFriends;
    QString m_demoPictures;
    QString m_staticBase = QStringLiteral("http://127.0.0.1:8080/");
    QMap<QString, QPair<QList<RosterEntry>, QStringList>> m_rosters;
};
