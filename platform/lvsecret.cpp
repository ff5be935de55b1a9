#include "lvsecret.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void refuseKey(const QString &why)
{
    qWarning("%s", qUtf8Printable(QStringLiteral("The key file %1 is not used: %2. No password is kept "
                                                 "until it is removed.").arg(keyPath(), why)));
}

enum class KeyFile { Missing, Usable, Refused };

// Reads the key only from a regular file of ours that no one else may read;
// a link, another user's file or a readable one is refused.
KeyFile readKey(QByteArray *key)
{
    const QByteArray path = QFile::encodeName(keyPath());
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return KeyFile::Missing;
        refuseKey(errno == ELOOP ? QStringLiteral("it is a link") : QString::fromLocal8Bit(std::strerror(errno)));
        return KeyFile::Refused;
    }
    struct stat st;
    QString why;
    if (::fstat(fd, &st) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
        why = QStringLiteral("it is not a plain file");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("it belongs to another user");
    else if ((st.st_mode & 07777) != 0600)
        why = QStringLiteral("its mode is %1, not 0600").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (!why.isEmpty()) {
        ::close(fd);
        refuseKey(why);
        return KeyFile::Refused;
    }
    key->resize(KeyLen + 1);
    qsizetype got = 0;
    while (got < key->size()) {
        const ssize_t n = ::read(fd, key->data() + got, size_t(key->size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    key->truncate(got);
    return KeyFile::Usable;
}

QByteArray loadOrCreateKey()
{
    QByteArray key;
    const KeyFile found = readKey(&key);
    if (found == KeyFile::Refused)
        return {};
    if (found == KeyFile::Usable && key.size() == KeyLen)
        return key;
    key = QByteArray(KeyLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), KeyLen) != 1)
        return {};
    // Written beside its place with mode 0600 from the start, then put there
    // in one step: a reader never sees half a key. A key that another program
    // of ours wrote meanwhile is kept and used instead.
    const QByteArray path = QFile::encodeName(keyPath());
    QByteArray temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, key.constData(), size_t(KeyLen)) == KeyLen
        && ::fsync(fd) == 0;
    ::close(fd);
    bool placed = false;
    bool raced = false;
    if (written) {
        // A damaged key of ours is replaced; otherwise a new one never
        // overwrites a key that appeared meanwhile.
        placed = found == KeyFile::Usable ? ::rename(temp.constData(), path.constData()) == 0
                                          : ::link(temp.constData(), path.constData()) == 0;
        raced = !placed && errno == EEXIST;
    }
    ::unlink(temp.constData());
    if (placed)
        return key;
    if (raced && readKey(&key) == KeyFile::Usable && key.size() == KeyLen)
        return key;
    return {};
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
    QByteArray key;
    if (readKey(&key) != KeyFile::Usable || key.size() != KeyLen)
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
