#include "zktlsclient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

ZKTlsClient::ZKTlsClient(gloox::TLSHandler *handler, const std::string &domain, const std::string &caFile)
    : gloox::TLSBase(handler, domain), m_caFile(caFile)
{
    init();
}

ZKTlsClient::~ZKTlsClient()
{
    cleanup();
    if (m_ctx)
        SSL_CTX_free(m_ctx);
}

bool ZKTlsClient::init(const std::string &, const std::string &, const gloox::StringList &)
{
    if (m_ctx)
        return m_valid;
    m_ctx = SSL_CTX_new(TLS_client_method());
    if (!m_ctx)
        return m_valid = false;
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    bool trust = false;
    if (!m_caFile.empty())
        trust = SSL_CTX_load_verify_locations(m_ctx, m_caFile.c_str(), nullptr) == 1;
    else
        trust = SSL_CTX_set_default_verify_paths(m_ctx) == 1;
    ERR_clear_error();
    // Without a usable trust anchor every handshake fails verification,
    // which is the safe outcome for a missing or unreadable CA file.
    (void)trust;
    return m_valid = true;
}

bool ZKTlsClient::startSession()
{
    if (m_ssl)
        return true;
    if (!m_ctx || !m_valid)
        return false;
    m_ssl = SSL_new(m_ctx);
    if (!m_ssl)
        return false;
    m_in = BIO_new(BIO_s_mem());
    m_out = BIO_new(BIO_s_mem());
    SSL_set_bio(m_ssl, m_in, m_out);
    SSL_set_connect_state(m_ssl);
    SSL_set_hostflags(m_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Without the name the chain alone would be checked, and any certificate
    // of the CA would pass: a name that cannot be set ends the attempt.
    if (m_server.empty() || SSL_set_tlsext_host_name(m_ssl, m_server.c_str()) != 1
        || SSL_set1_host(m_ssl, m_server.c_str()) != 1) {
        ERR_clear_error();
        cleanup();
        return false;
    }
    m_secure = false;
    return true;
}

bool ZKTlsClient::handshake()
{
    if (!startSession()) {
        m_handler->handleHandshakeResult(this, false, m_certInfo);
        return false;
    }
    return continueHandshake();
}

bool ZKTlsClient::continueHandshake()
{
    const unsigned session = m_session;
    const int rc = SSL_do_handshake(m_ssl);
    flushOutgoing();
    if (rc == 1) {
        m_secure = true;
        fillCertInfo(SSL_get_verify_result(m_ssl));
        m_handler->handleHandshakeResult(this, true, m_certInfo);
        // The handler may have ended the connection (and this session).
        if (session == m_session && m_ssl)
            readApplicationData();
        return true;
    }
    const int err = SSL_get_error(m_ssl, rc);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
        return true;
    fillCertInfo(SSL_get_verify_result(m_ssl));
    ERR_clear_error();
    m_handler->handleHandshakeResult(this, false, m_certInfo);
    return false;
}

bool ZKTlsClient::encrypt(const std::string &data)
{
    if (!m_ssl || !m_secure)
        return false;
    size_t offset = 0;
    while (offset < data.size()) {
        size_t written = 0;
        if (SSL_write_ex(m_ssl, data.data() + offset, data.size() - offset, &written) != 1) {
            ERR_clear_error();
            return false;
        }
        offset += written;
    }
    flushOutgoing();
    return true;
}

int ZKTlsClient::decrypt(const std::string &data)
{
    if (!m_ssl)
        return 0;
    BIO_write(m_in, data.data(), static_cast<int>(data.size()));
    if (!m_secure) {
        continueHandshake();
        return static_cast<int>(data.size());
    }
    readApplicationData();
    return static_cast<int>(data.size());
}

void ZKTlsClient::readApplicationData()
{
    const unsigned session = m_session;
    char buffer[16384];
    for (;;) {
        if (session != m_session || !m_ssl)
            return;
        size_t got = 0;
        if (SSL_read_ex(m_ssl, buffer, sizeof buffer, &got) != 1) {
            const int err = SSL_get_error(m_ssl, 0);
            ERR_clear_error();
            flushOutgoing();
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
                return; // the rest of a record is still on its way
            // The server closed TLS (close_notify) or the stream is broken:
            // nothing more can be read, so the connection must end. gloox
            // ends it with a TLS error, and the client reconnects as after
            // any other connection error.
            m_secure = false;
            m_handler->handleHandshakeResult(this, false, m_certInfo);
            return;
        }
        m_handler->handleDecryptedData(this, std::string(buffer, got));
    }
}

void ZKTlsClient::flushOutgoing()
{
    if (!m_out)
        return;
    char buffer[16384];
    std::string pending;
    int got;
    while ((got = BIO_read(m_out, buffer, sizeof buffer)) > 0)
        pending.append(buffer, static_cast<size_t>(got));
    if (!pending.empty())
        m_handler->handleEncryptedData(this, pending);
}

void ZKTlsClient::cleanup()
{
    ++m_session;
    if (m_ssl)
        SSL_free(m_ssl); // frees both memory BIOs
    m_ssl = nullptr;
    m_in = nullptr;
    m_out = nullptr;
    m_secure = false;
}

void ZKTlsClient::setCACerts(const gloox::StringList &cacerts)
{
    // The CA is a deployment setting given at construction.
    (void)cacerts;
}

void ZKTlsClient::setClientCert(const std::string &clientKey, const std::string &clientCerts)
{
    m_clientKey = clientKey;
    m_clientCerts = clientCerts;
}

void ZKTlsClient::fillCertInfo(long verifyResult)
{
    m_certInfo = gloox::CertInfo();
    m_certInfo.status = gloox::CertOk;
    switch (verifyResult) {
    case X509_V_OK:
        break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        m_certInfo.status |= gloox::CertExpired;
        break;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        m_certInfo.status |= gloox::CertNotActive;
        break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
        m_certInfo.status |= gloox::CertWrongPeer;
        break;
    case X509_V_ERR_CERT_REVOKED:
        m_certInfo.status |= gloox::CertRevoked;
        break;
    case X509_V_ERR_INVALID_CA:
        m_certInfo.status |= gloox::CertSignerNotCa | gloox::CertInvalid;
        break;
    default:
        m_certInfo.status |= gloox::CertSignerUnknown | gloox::CertInvalid;
        break;
    }
    m_certInfo.chain = verifyResult == X509_V_OK;
    if (!m_ssl)
        return;
    if (X509 *cert = SSL_get1_peer_certificate(m_ssl)) {
        char name[256];
        if (X509_NAME_oneline(X509_get_issuer_name(cert), name, sizeof name))
            m_certInfo.issuer = name;
        if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name) > 0)
            m_certInfo.server = name;
        X509_free(cert);
    } else {
        // No certificate at all is no proof of anything.
        m_certInfo.status |= gloox::CertInvalid;
    }
    m_certInfo.protocol = SSL_get_version(m_ssl);
    if (const char *cipher = SSL_get_cipher_name(m_ssl))
        m_certInfo.cipher = cipher;
}
