/*
 * Makes and checks Ed25519 signatures of packages with OpenSSL, and finds the key and the address
 * that go with them. Signing and checking build the covered bytes through the same function, so a
 * change there invalidates signatures already given out. PEM text enters and leaves through memory
 * BIOs, and each OpenSSL object sits in a unique_ptr, so the many early returns release it.
 * Failures come back as an empty result, false or a SignatureCheck value.
 */
#include "lvsignature.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "lvatomicfile.h"
#include "lvconfig.h"

namespace lv {

namespace {

constexpr int SignatureBytes = 64;
// A PEM key is a few hundred bytes; anything much larger is not one.
constexpr qint64 MaxKeyFileBytes = 64 * 1024;

struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// The BIO reads the bytes in place without copying, so `data` must outlive it.
Bio memoryBio(const QByteArray &data)
{
    return Bio(BIO_new_mem_buf(data.constData(), static_cast<int>(data.size())));
}

// The pointer belongs to the BIO, so the text is copied out before the BIO is freed.
QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? QByteArray(data, static_cast<qsizetype>(n)) : QByteArray();
}

// A null key gives false, so callers need no separate test for PEM text that did not parse.
bool isEd25519(const Pkey &key)
{
    return key && EVP_PKEY_get_id(key.get()) == EVP_PKEY_ED25519;
}

} // namespace

QByteArray packageSignedBytes(const QString &version, const QByteArray &package)
{
    QByteArray out = version.toUtf8();
    out.reserve(out.size() + 1 + package.size());
    out.append('\n');
    out.append(package);
    return out;
}

QByteArray signPackage(const QByteArray &privateKeyPem, const QString &version, const QByteArray &package)
{
    Bio in = memoryBio(privateKeyPem);
    Pkey key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!isEd25519(key))
        return {};
    MdCtx ctx(EVP_MD_CTX_new());
    const QByteArray message = packageSignedBytes(version, package);
    unsigned char signature[SignatureBytes];
    // Goes in as the room available and comes out as the bytes written, hence the check against 64
    // afterwards.
    size_t length = sizeof signature;
    // The digest is null because Ed25519 does its own hashing; it also takes the message in one
    // call, which is why the whole package is in memory.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<size_t>(message.size())) != 1
        || length != SignatureBytes)
        return {};
    // 64 bytes become 88 Base64 characters, 89 with the newline.
    return QByteArray(reinterpret_cast<const char *>(signature), SignatureBytes).toBase64() + '\n';
}

// The key is judged before the signature, so with both missing the answer is NoKey.
SignatureCheck verifyPackage(const QByteArray &publicKeyPem, const QString &version, const QByteArray &package,
                             const QByteArray &signatureFile)
{
    if (publicKeyPem.trimmed().isEmpty())
        return SignatureCheck::NoKey;
    Bio in = memoryBio(publicKeyPem);
    Pkey key(in ? PEM_read_bio_PUBKEY(in.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!isEd25519(key))
        return SignatureCheck::BadKey;

    // Removes the newline signPackage adds, which the strict decoding below would reject.
    const QByteArray text = signatureFile.trimmed();
    if (text.isEmpty())
        return SignatureCheck::NoSignature;
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != SignatureBytes)
        return SignatureCheck::BadSignature;

    MdCtx ctx(EVP_MD_CTX_new());
    const QByteArray message = packageSignedBytes(version, package);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return SignatureCheck::BadKey;
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
                                    SignatureBytes, reinterpret_cast<const unsigned char *>(message.constData()),
                                    static_cast<size_t>(message.size()));
    // Both 0 (no match) and a negative value (an error) end as Mismatch; only exactly 1 is Valid.
    return ok == 1 ? SignatureCheck::Valid : SignatureCheck::Mismatch;
}

// Both texts are written to memory before either output is set, so on false the caller's arrays
// are untouched. Either pointer may be null.
bool generatePackageKeyPair(QByteArray *privateKeyPem, QByteArray *publicKeyPem)
{
    EVP_PKEY *raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    Pkey key(raw);
    if (!key)
        return false;
    Bio priv(BIO_new(BIO_s_mem()));
    Bio pub(BIO_new(BIO_s_mem()));
    // The null cipher leaves the private key unencrypted, so whoever stores it must restrict
    // access to the file.
    if (!priv || !pub || PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1)
        return false;
    if (privateKeyPem)
        *privateKeyPem = bioText(priv.get());
    if (publicKeyPem)
        *publicKeyPem = bioText(pub.get());
    return true;
}

QString signatureAddress(const QString &packageAddress)
{
    QUrl url(packageAddress.trimmed());
    if (!url.isValid() || url.path().isEmpty())
        return packageAddress.trimmed() + QStringLiteral(".sig");
    url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded);
}

// An empty result makes verifyPackage answer NoKey.
QByteArray setupPublicKey()
{
    const QString name = setting(QLatin1String(keys::SetupPublicKey)).trimmed();
    if (name.isEmpty())
        return {};
    const QString path = QDir::isAbsolutePath(name)
        ? name
        : QFileInfo(platformIniPath()).absoluteDir().filePath(name);
    QByteArray key;
    readFile(path, MaxKeyFileBytes, &key);
    return key;
}

const char *signatureCheckText(SignatureCheck check)
{
    // Without a default branch the compiler can warn when a new value has no text here.
    switch (check) {
    case SignatureCheck::Valid: return "valid";
    case SignatureCheck::NoKey: return "no public key";
    case SignatureCheck::BadKey: return "not an Ed25519 public key";
    case SignatureCheck::NoSignature: return "no signature";
    case SignatureCheck::BadSignature: return "malformed signature";
    case SignatureCheck::Mismatch: return "signature does not match";
    }
    return "unknown";
}

} // namespace lv
