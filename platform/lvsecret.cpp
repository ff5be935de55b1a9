#include "lvsecret.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "lvatomicfile.h"
#include "lvfilelimits.h"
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

// The player finds the password field empty: the log says why, once.
void tellPasswordLost()
{
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        qWarning("%s", qUtf8Printable(QStringLiteral("The remembered password does not open with the key %1 "
                                                     "(another key or a damaged one); it is to be typed again.")
                                          .arg(keyPath())));
}

enum class KeyFile { Missing, Usable, Refused };

// Reads the key only from a regular file of ours that no one else may read;
// a link, another user's file or a readable one is refused. Opened without
// blocking: a FIFO in its place is refused at once instead of holding the
// login window back. A file of ours larger than a key is a damaged key.
KeyFile readKey(QByteArray *key)
{
    FileFacts facts;
    const ReadResult read = readFile(keyPath(), MaxSecretKeyBytes, key, Links::Refuse, &facts);
    if (read == ReadResult::Missing)
        return KeyFile::Missing;
    QString why;
    if (read == ReadResult::Failed || read == ReadResult::NotAFile)
        why = QString::fromStdString(whyNotRead(read, facts, MaxSecretKeyBytes));
    else if (facts.uid != ::geteuid())
        why = QStringLiteral("it belongs to another user");
    else if ((facts.mode & 07777) != 0600)
        why = QStringLiteral("its mode is %1, not 0600").arg(facts.mode & 07777, 4, 8, QLatin1Char('0'));
    if (!why.isEmpty()) {
        key->clear();
        refuseKey(why);
        return KeyFile::Refused;
    }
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
    const KeyFile found = readKey(&key);
    if (found == KeyFile::Usable && key.size() != KeyLen)
        tellPasswordLost();
    if (found != KeyFile::Usable || key.size() != KeyLen)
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
    if (!good) {
        tellPasswordLost();
        return {};
    }
    if (ok)
        *ok = true;
    return plain;
}

} // namespace lv
