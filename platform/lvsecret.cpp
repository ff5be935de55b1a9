#include "lvsecret.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "lvpaths.h"

namespace lv {

namespace {

constexpr int KeyLen = 32;
constexpr int NonceLen = 12;
constexpr int TagLen = 16;
constexpr char Version = 1;

QString keyPath() { return workFolder() + QStringLiteral("/.secret.key"); }

QByteArray loadOrCreateKey()
{
    QFile f(keyPath());
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray key = f.read(KeyLen + 1);
        if (key.size() == KeyLen)
            return key;
        f.close();
    }
    QByteArray key(KeyLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), KeyLen) != 1)
        return {};
    QSaveFile out(keyPath());
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(key);
    if (!out.commit())
        return {};
    QFile::setPermissions(keyPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}

} // namespace

QByteArray protectSecret(const QByteArray &plain)
{
    const QByteArray key = loadOrCreateKey();
    if (key.isEmpty())
        return {};
    QByteArray nonce(NonceLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), NonceLen) != 1)
        return {};
    QByteArray out;
    out.append(Version);
    out.append(nonce);
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(TagLen, '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    bool good = ctx
        && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, NonceLen, nullptr) == 1
        && EVP_EncryptInit_ex(ctx, nullptr, nullptr,
                              reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
        && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(cipher.data()), &len,
                             reinterpret_cast<const unsigned char *>(plain.constData()), plain.size()) == 1
        && EVP_EncryptFinal_ex(ctx, nullptr, &len) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TagLen, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!good)
        return {};
    out.append(cipher);
    out.append(tag);
    return out;
}

QByteArray unprotectSecret(const QByteArray &sealed, bool *ok)
{
    if (ok)
        *ok = false;
    if (sealed.size() < 1 + NonceLen + TagLen || sealed.at(0) != Version)
        return {};
    QFile f(keyPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = f.read(KeyLen + 1);
    if (key.size() != KeyLen)
        return {};
    const QByteArray nonce = sealed.mid(1, NonceLen);
    const QByteArray cipher = sealed.mid(1 + NonceLen, sealed.size() - 1 - NonceLen - TagLen);
    QByteArray tag = sealed.right(TagLen);
    QByteArray plain(cipher.size(), '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    bool good = ctx
        && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, NonceLen, nullptr) == 1
        && EVP_DecryptInit_ex(ctx, nullptr, nullptr,
                              reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(plain.data()), &len,
                             reinterpret_cast<const unsigned char *>(cipher.constData()), cipher.size()) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TagLen, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx, nullptr, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!good)
        return {};
    if (ok)
        *ok = true;
    return plain;
}

} // namespace lv
