// The TLS layer of the XMPP stream after its handshake, against an OpenSSL
// server in memory: data passes, and a close or a broken record ends the
// stream (gloox then disconnects with a TLS error and the client reconnects).
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gloox/tlshandler.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "zktlsclient.h"

namespace {

// Stands in for gloox's client: what the TLS layer hands on.
class Stream : public gloox::TLSHandler
{
public:
    // Nothing is sent from here: the bytes pile up until shakeHands() carries them to the server.
    void handleEncryptedData(const gloox::TLSBase *, const std::string &data) override { toServer += data; }
    void handleDecryptedData(const gloox::TLSBase *, const std::string &data) override { plain += data; }
    void handleHandshakeResult(const gloox::TLSBase *, bool success, gloox::CertInfo &) override
    {
        results.push_back(success);
    }

    std::string toServer;
    std::string plain;
    // Gets one entry per report. A stream that was up and then ended reads {true, false}, a
    // refused handshake {false}.
    std::vector<bool> results;
};

// The server end: one SSL object on memory buffers.
class Server
{
public:
    Server(const QString &certFile, const QString &keyFile)
    {
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(m_ctx, QFile::encodeName(certFile).constData());
        SSL_CTX_use_PrivateKey_file(m_ctx, QFile::encodeName(keyFile).constData(), SSL_FILETYPE_PEM);
        m_ssl = SSL_new(m_ctx);
        m_in = BIO_new(BIO_s_mem());
        m_out = BIO_new(BIO_s_mem());
        // The SSL object takes over both buffers, so the destructor frees only it and the context;
        // freeing the buffers as well would release them twice.
        SSL_set_bio(m_ssl, m_in, m_out);
        SSL_set_accept_state(m_ssl);
    }
    ~Server()
    {
        SSL_free(m_ssl);
        SSL_CTX_free(m_ctx);
    }

    // Takes the client's bytes, moves the handshake on; returns what goes back.
    std::string take(const std::string &bytes)
    {
        BIO_write(m_in, bytes.data(), int(bytes.size()));
        // Each call goes as far as the bytes allow. While more is needed from the client it
        // returns an error value, which is expected here and ignored.
        if (!SSL_is_init_finished(m_ssl))
            SSL_do_handshake(m_ssl);
        // OpenSSL keeps its errors in one queue per thread. One left behind here could be taken
        // for the result of a later, unrelated call.
        ERR_clear_error();
        return drain();
    }
    std::string write(const std::string &text)
    {
        SSL_write(m_ssl, text.data(), int(text.size()));
        return drain();
    }
    std::string closeNotify()
    {
        // Writes the server's close_notify and does not wait for the client's.
        SSL_shutdown(m_ssl);
        return drain();
    }
    bool ready() const { return SSL_is_init_finished(m_ssl); }

private:
    std::string drain()
    {
        std::string out;
        char buffer[16384];
        int got;
        // An empty memory buffer makes BIO_read() return no positive count, which ends the loop.
        // Output longer than the buffer is collected over several passes.
        while ((got = BIO_read(m_out, buffer, sizeof buffer)) > 0)
            out.append(buffer, size_t(got));
        return out;
    }

    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    BIO *m_in = nullptr;
    BIO *m_out = nullptr;
};

} // namespace

class TestZKTlsClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_certs;

    QString file(const char *name) const { return m_certs.filePath(QLatin1String(name)); }

    // Runs the handshake of `client` with `server` to its end.
    static bool shakeHands(ZKTlsClient &client, Stream &stream, Server &server)
    {
        // Puts the client's first bytes into toServer; without them the server would have nothing
        // to answer.
        client.handshake();
        // Runs until the server is done and the client has reported a result. In a refused
        // handshake the server may never be done, so the rounds are limited to ten.
        for (int round = 0; round < 10 && !(server.ready() && !stream.results.empty()); ++round) {
            const std::string back = server.take(std::exchange(stream.toServer, std::string()));
            if (!back.empty())
                client.decrypt(back);
        }
        // Hands over what the client wrote last, such as after a refusal. The server's reply is
        // dropped.
        server.take(std::exchange(stream.toServer, std::string()));
        return stream.results == std::vector<bool>{true};
    }

private slots:
    void initTestCase()
    {
        // The script fills the temporary directory with the files the cases open: ca.pem,
        // server.pem and server.key, issued for localhost.
        QProcess make;
        make.start(QStringLiteral(LORVANET_SOURCE_DIR "/localplatform/prosody/make-certs"),
                   {m_certs.path(), QStringLiteral("localhost")});
        QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);
    }

    void afterTheHandshake_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("ends");
        QTest::newRow("data, in one piece") << "data" << false;
        QTest::newRow("data, a record in two halves") << "split" << false;
        QTest::newRow("close_notify from the server") << "close" << true;
        QTest::newRow("a record that does not decrypt") << "garbage" << true;
        QTest::newRow("data that is no TLS at all") << "plain" << true;
    }
    void afterTheHandshake()
    {
        QFETCH(QString, event);
        QFETCH(bool, ends);
        Stream stream;
        Server server(file("server.pem"), file("server.key"));
        ZKTlsClient client(&stream, "localhost", QFile::encodeName(file("ca.pem")).toStdString());
        QVERIFY(shakeHands(client, stream, server));
        QVERIFY(client.isSecure());

        std::string bytes;
        // The garbage record has a complete header: its length bytes 00 20 give 32, matching the
        // 32 filler bytes, so it fails on decrypting and not for being short. Its length of 5 is
        // passed explicitly because the text contains a zero byte, which would otherwise end it
        // early.
        if (event == QLatin1String("data") || event == QLatin1String("split"))
            bytes = server.write("<presence/>");
        else if (event == QLatin1String("close"))
            bytes = server.closeNotify();
        else if (event == QLatin1String("garbage"))
            bytes = std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, '\x5a');
        else
            bytes = "</stream:stream>";
        if (event == QLatin1String("split")) {
            client.decrypt(bytes.substr(0, bytes.size() / 2));
            // Half a record must be kept without any report; it is neither data yet nor a broken
            // stream.
            QCOMPARE(stream.results.size(), size_t(1));
            bytes = bytes.substr(bytes.size() / 2);
        }
        client.decrypt(bytes);
        if (ends) {
            // The end is reported through the handshake callback once more, this time with false,
            // and no text may have been passed on.
            QCOMPARE(stream.results, (std::vector<bool>{true, false}));
            QVERIFY(!client.isSecure());
            QVERIFY(stream.plain.empty());
        } else {
            QCOMPARE(stream.results, std::vector<bool>{true});
            QCOMPARE(stream.plain, std::string("<presence/>"));
        }
    }

    void handshakeNeedsTheServersName_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::newRow("certificate for another name") << "other.example";
        // An empty name must refuse the handshake, not switch the check of the name off.
        QTest::newRow("no name to check") << "";
    }
    void handshakeNeedsTheServersName()
    {
        QFETCH(QString, domain);
        Stream stream;
        Server server(file("server.pem"), file("server.key"));
        ZKTlsClient client(&stream, domain.toStdString(), QFile::encodeName(file("ca.pem")).toStdString());
        QVERIFY(!shakeHands(client, stream, server));
        // shakeHands() also returns false if nothing was ever reported. The single false shows
        // that the client itself refused.
        QCOMPARE(stream.results, std::vector<bool>{false});
    }
};

QTEST_GUILESS_MAIN(TestZKTlsClient)
#include "tst_zktlsclient.moc"
