#pragma once

#include <string>

#include <gloox/tlsbase.h>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;

// TLS for the XMPP stream on OpenSSL. The server's certificate must chain to
// the configured CA (the system's trust store when none is configured) and
// must be issued for the XMPP domain; otherwise the handshake fails and the
// password is never sent. gloox's own GnuTLS check rejects valid chains that
// end below a root the server does not send, so it is not used.
class ZKTlsClient : public gloox::TLSBase
{
public:
    ZKTlsClient(gloox::TLSHandler *handler, const std::string &domain, const std::string &caFile);
    ~ZKTlsClient() override;

    bool init(const std::string &clientKey = gloox::EmptyString,
              const std::string &clientCerts = gloox::EmptyString,
              const gloox::StringList &cacerts = gloox::StringList()) override;
    bool encrypt(const std::string &data) override;
    int decrypt(const std::string &data) override;
    void cleanup() override;
    bool handshake() override;
    void setCACerts(const gloox::StringList &cacerts) override;
    void setClientCert(const std::string &clientKey, const std::string &clientCerts) override;

private:
    bool startSession();
    void flushOutgoing();
    bool continueHandshake();
    void readApplicationData();
    void fillCertInfo(long verifyResult);

    std::string m_caFile;
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    BIO *m_in = nullptr;   // network -> OpenSSL
    BIO *m_out = nullptr;  // OpenSSL -> network
    unsigned m_session = 0; // bumped by cleanup(), which a callback may call
};
