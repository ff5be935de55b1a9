/*
 * Carries out remote calls over the subclass's Post: it agrees a key when the mode asks for one,
 * packs name and arguments into a form body, and turns the reply's fields back into values. The
 * Invoke forms that do the work synchronously go through Call, which runs KeyExchange first and
 * then Encrypt, Post and Decrypt with the key it was given. The key state is shared by concurrent
 * calls and is read and set by KeyExchange under FCS. A separate counter under m_asyncLock lets
 * the destructor wait for asynchronous calls.
 */
#include "phprpcclient.h"

#include <atomic>
#include <cctype>
#include <ctime>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "asyncinvokethread.h"
#include "base64.h"
#include "phprpccallback.h"
#include "phpserializer.h"
#include "xxtea.h"

namespace phprpc {

namespace {

const char kClientIdPrefix[] = "lvphprpc";
const char kMsgDeclined[] = "The server offers no encryption; the call was not sent.";
const char kMsgBadParameters[] = "The server's key exchange parameters are not acceptable.";
const char kMsgUndecryptable[] = "The reply could not be decrypted.";
// Decimal digits of the largest prime we accept (4096 bits), with room to spare.
constexpr std::size_t kMaxDecimalDigits = 1300;

std::atomic<unsigned long> g_clientCounter{0};

// Joins the prefix, a random number from 0 to 2147483646, the local time to the second and a
// process-wide counter. The counter keeps ids apart even for two clients made in the same second
// that drew the same number.
std::string makeClientId()
{
    std::uint32_t r = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&r), sizeof r) != 1)
        throw std::runtime_error("No random numbers available.");
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
    return kClientIdPrefix + std::to_string(r % 2147483647u) + stamp
        + std::to_string(g_clientCounter.fetch_add(1));
}

// BN_clear_free wipes the digits before freeing them, which matters because the secret exponent
// and the shared secret are held in this type too.
struct BnDeleter {
    void operator()(BIGNUM *b) const { BN_clear_free(b); }
};
struct CtxDeleter {
    void operator()(BN_CTX *c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

Bn newBn()
{
    Bn b(BN_new());
    if (!b)
        throw std::bad_alloc();
    return b;
}

// A non-negative integer of the exchange, sent as decimal text (or, by a
// lenient server, as a PHP integer).
Bn parameter(const THashMap &params, const char *name)
{
    // Gives null for a missing, negative, empty, overlong or non-decimal value; KeyExchange turns
    // that null into an error before any arithmetic is done.
    const TPHPValue *v = params.Get(std::string(name));
    if (!v)
        return nullptr;
    std::string text;
    if (v->kind() == TPHPValue::Kind::Bytes)
        text = v->bytes();
    else if (v->kind() == TPHPValue::Kind::Integer && v->toInt() >= 0)
        text = std::to_string(v->toInt());
    else
        return nullptr;
    if (text.empty() || text.size() > kMaxDecimalDigits)
        return nullptr;
    // BN_dec2bn would accept a leading minus and stop quietly at the first non-digit, so "12x"
    // would be read as 12; the text is therefore checked in full beforehand.
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return nullptr;
    // Starting from a null pointer makes BN_dec2bn allocate the number, which the returned Bn then
    // owns.
    BIGNUM *b = nullptr;
    if (!BN_dec2bn(&b, text.c_str()))
        return nullptr;
    return Bn(b);
}

std::string decimal(const BIGNUM *b)
{
    // The text is allocated by OpenSSL, so it is copied and given back with OPENSSL_free.
    char *s = BN_bn2dec(b);
    if (!s)
        throw std::bad_alloc();
    std::string out(s);
    OPENSSL_free(s);
    return out;
}

std::string md5(const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr))
        throw std::runtime_error("MD5 is not available.");
    return std::string(reinterpret_cast<char *>(digest), len);
}

// In a form body a bare '+' is read as a space, which would corrupt Base64 text; "a+b" becomes
// "a%2Bb". The 16 extra bytes reserved are only a guess at the growth, and the string still grows
// beyond them.
std::string escapePlus(const std::string &b64)
{
    std::string out;
    out.reserve(b64.size() + 16);
    for (char c : b64) {
        if (c == '+')
            out += "%2B";
        else
            out += c;
    }
    return out;
}

} // namespace

const TPHPClass &TPHPRPCClient::StaticClass()
{
    // There is no factory because the class is abstract (Post is pure). The properties go through
    // the setters, so their checks also apply to values set by name.
    static const TPHPClass cls(
        "TPHPRPCClient", &TPHPObject::StaticClass(), nullptr,
        {TPHPPropInfo::Accessor("KeyLength", &TPHPRPCClient::KeyLength, &TPHPRPCClient::SetKeyLength),
         TPHPPropInfo::Accessor("EncryptMode", &TPHPRPCClient::EncryptMode, &TPHPRPCClient::SetEncryptMode),
         TPHPPropInfo::Accessor("Charset", &TPHPRPCClient::Charset, &TPHPRPCClient::SetCharset),
         TPHPPropInfo::Accessor("StringAsByteArray", &TPHPRPCClient::StringAsByteArray,
                                &TPHPRPCClient::SetStringAsByteArray)});
    return cls;
}

TPHPRPCClient::TPHPRPCClient() : TPHPRPCClient(std::string()) {}

// FClientID has to exist before UseService runs, as it becomes part of the URL.
TPHPRPCClient::TPHPRPCClient(const std::string &url) : FClientID(makeClientId())
{
    UseService(url);
}

TPHPRPCClient::~TPHPRPCClient()
{
    // The wait comes first, since a running call still uses the key and the other members.
    WaitForAsyncCalls();
    OPENSSL_cleanse(FKey.data(), FKey.size());
}

void TPHPRPCClient::BeginAsyncCall()
{
    std::lock_guard<std::mutex> guard(m_asyncLock);
    ++m_asyncCalls;
}

void TPHPRPCClient::EndAsyncCall()
{
    std::lock_guard<std::mutex> guard(m_asyncLock);
    // Notifying with the lock held keeps a waiting destructor from going on to destroy the
    // condition variable before notify_all has finished.
    if (--m_asyncCalls == 0)
        m_asyncIdle.notify_all();
}

void TPHPRPCClient::WaitForAsyncCalls()
{
    std::unique_lock<std::mutex> guard(m_asyncLock);
    m_asyncIdle.wait(guard, [this] { return m_asyncCalls == 0; });
}

TPHPRPCClient &TPHPRPCClient::UseService(const std::string &url)
{
    // A URL that already has a query gets "&phprpc_id=", one without gets "?phprpc_id=". The id
    // stays the same when the client moves to another service.
    FURL = url + (url.find('?') == std::string::npos ? "?phprpc_id=" : "&phprpc_id=") + FClientID;
    OPENSSL_cleanse(FKey.data(), FKey.size());
    FKey.clear();
    FKeyLength = 128;
    FEncryptMode = 0;
    // Clearing this lets a client that was once declined try the key exchange again.
    FKeyExchanged = false;
    FCharset = "UTF-8";
    return *this;
}

void TPHPRPCClient::SetEncryptMode(int mode)
{
    FEncryptMode = mode >= 0 && mode <= 3 ? mode : 0;
}

void TPHPRPCClient::SetKeyLength(int bits)
{
    if (FKey.empty())
        FKeyLength = bits;
}

// Data of a given level is encrypted when the mode reaches that level and a key exists. With mode
// 2 the arguments (level 1) and the result (level 2) are covered, while the output (level 3)
// passes unchanged.
std::string TPHPRPCClient::Encrypt(const std::string &data, const std::string &key, int level, int mode)
{
    if (!key.empty() && mode >= level)
        return XxteaEncrypt(data, key);
    return data;
}

std::string TPHPRPCClient::Decrypt(std::string data, const std::string &key, int level, int mode)
{
    // The same test as in Encrypt, so both directions agree on what is encrypted. Data that does
    // not decrypt raises an exception, which Call turns into an error value.
    if (!key.empty() && mode >= level) {
        std::optional<std::string> plain = XxteaDecrypt(std::move(data), key);
        if (!plain)
            throw std::runtime_error(kMsgUndecryptable);
        return *plain;
    }
    return data;
}

std::shared_ptr<TPHPRPCError> TPHPRPCClient::KeyExchange(int mode, std::string &callKey)
{
    // Concurrent calls of one client wait here, so that they agree on one key.
    std::lock_guard<std::mutex> lock(FCS);
    // An existing key is handed out whatever the mode. With mode 0 it has no effect, because the
    // levels compared in Encrypt and Decrypt start at 1.
    callKey = FKey;
    if (!FKey.empty() || mode == 0)
        return nullptr;
    // Encryption was asked for: without a key the call must not go out, as
    // it would carry the token and passwords in the clear.
    if (FKeyExchanged)
        return TPHPRPCError::New(1, kMsgDeclined);

    const TPostReply first = Post("phprpc_encrypt=true&phprpc_keylen=" + std::to_string(FKeyLength));
    // A failed request leaves FKeyExchanged unset, so the next call starts the exchange afresh;
    // only a reply without the field below is remembered as a refusal.
    if (first.errNo.value_or(0) != 0)
        return TPHPRPCError::New(*first.errNo, first.errStr);
    const std::string *encrypt = first.field("phprpc_encrypt");
    if (!encrypt) {
        FKeyExchanged = true;
        return TPHPRPCError::New(1, kMsgDeclined);
    }
    // The server decides the length, and a reply that names none means 128. It selects both the
    // size of the secret exponent and the way the key is derived.
    const int bits = first.keyLen.value_or(128);
    if (bits < kMinKeyLength || bits > kMaxKeyLength)
        return TPHPRPCError::New(1, kMsgBadParameters);

    const TPHPValue params = PHPUnSerialize(*encrypt);
    if (params.kind() != TPHPValue::Kind::Map)
        return TPHPRPCError::New(1, kMsgBadParameters);
    Bn p = parameter(*params.map(), "p");
    Bn g = parameter(*params.map(), "g");
    Bn y = parameter(*params.map(), "y");
    if (!p || !g || !y)
        return TPHPRPCError::New(1, kMsgBadParameters);

    std::unique_ptr<BN_CTX, CtxDeleter> ctx(BN_CTX_new());
    if (!ctx)
        throw std::bad_alloc();
    Bn pMinus1 = newBn();
    if (!BN_copy(pMinus1.get(), p.get()) || !BN_sub_word(pMinus1.get(), 1))
        throw std::bad_alloc();
    // An odd modulus of sane size, and g and y strictly between 1 and p - 1:
    // y = 1 or p - 1 (or 0) would make the key guessable.
    const int pBits = BN_num_bits(p.get());
    if (pBits < 64 || pBits > kMaxKeyLength || !BN_is_odd(p.get())
        || BN_cmp(g.get(), BN_value_one()) <= 0 || BN_cmp(g.get(), pMinus1.get()) >= 0
        || BN_cmp(y.get(), BN_value_one()) <= 0 || BN_cmp(y.get(), pMinus1.get()) >= 0)
        return TPHPRPCError::New(1, kMsgBadParameters);

    // The secret exponent: bits - 1 random bits with the top one set, from
    // OpenSSL's cryptographic generator.
    Bn x = newBn();
    // For 128 bits this gives a 127-bit exponent, from 2^126 to 2^127 - 1.
    if (!BN_priv_rand(x.get(), bits - 1, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY))
        throw std::runtime_error("No random numbers available.");
    // Makes BN_mod_exp take its constant-time path, so that timing does not reveal the exponent;
    // that path needs the odd modulus checked above.
    BN_set_flags(x.get(), BN_FLG_CONSTTIME);
    Bn k = newBn();
    Bn a = newBn();
    // k = y^x mod p is the secret both sides arrive at; a = g^x mod p is the public half, sent to
    // the server below.
    if (!BN_mod_exp(k.get(), y.get(), x.get(), p.get(), ctx.get())
        || !BN_mod_exp(a.get(), g.get(), x.get(), p.get(), ctx.get()))
        throw std::runtime_error("Key exchange arithmetic failed.");

    std::string key;
    if (bits == 128) {
        unsigned char buf[16];
        // BN_mask_bits keeps the low 128 bits but reports failure when the number is already
        // shorter, so a failure counts only if more than 128 bits remain.
        if (!BN_mask_bits(k.get(), 128) && BN_num_bits(k.get()) > 128)
            throw std::runtime_error("Key exchange arithmetic failed.");
        // Pads with leading zero bytes: a 120-bit k gives one zero byte and then its 15 bytes, so
        // the key is always 16 bytes long.
        if (BN_bn2binpad(k.get(), buf, sizeof buf) != sizeof buf)
            throw std::runtime_error("Key exchange arithmetic failed.");
        key.assign(reinterpret_cast<char *>(buf), sizeof buf);
        OPENSSL_cleanse(buf, sizeof buf);
    } else {
        // For other lengths the key is the raw 16-byte MD5 digest of k's decimal text, so the text
        // must have no padding or separators.
        std::string text = decimal(k.get());
        key = md5(text);
        OPENSSL_cleanse(text.data(), text.size());
    }

    // The key is stored only once the server has accepted our public half. On an error it is wiped
    // and FKey stays empty, so a later call begins again.
    const TPostReply second = Post("phprpc_encrypt=" + decimal(a.get()));
    if (second.errNo.value_or(0) != 0) {
        OPENSSL_cleanse(key.data(), key.size());
        return TPHPRPCError::New(*second.errNo, second.errStr);
    }
    FKeyLength = bits;
    FKey = std::move(key);
    callKey = FKey;
    return nullptr;
}

TPHPValue TPHPRPCClient::Invoke(const std::string &name, const TVariantDynArray &args)
{
    // Call needs a list it may write to; the caller's stays untouched.
    TVariantDynArray copy = args;
    return Invoke(name, copy, false);
}

TPHPValue TPHPRPCClient::Invoke(const std::string &name, TVariantDynArray &args, bool byRef)
{
    // Output and warning of the previous call are dropped first. These members are written without
    // a lock, so this form is not for concurrent use, unlike the one that returns a map.
    FWarning.reset();
    FOutput.clear();
    Outcome outcome = Call(name, args, byRef, FEncryptMode);
    FWarning = outcome.warning;
    FOutput = outcome.output.value_or(std::string());
    return outcome.result;
}

std::shared_ptr<THashMap> TPHPRPCClient::Invoke(const std::string &name, TVariantDynArray &args, bool byRef,
                                                int encryptMode)
{
    Outcome outcome = Call(name, args, byRef, encryptMode);
    auto map = THashMap::New();
    map->Put(TPHPValue(u"Result"), outcome.result);
    if (outcome.output)
        map->Put(TPHPValue(u"Output"), TPHPValue(*outcome.output));
    if (outcome.warning)
        map->Put(TPHPValue(u"Warning"), TPHPValue(outcome.warning));
    return map;
}

void TPHPRPCClient::Invoke(const std::string &name, const TVariantDynArray &args,
                           std::shared_ptr<TPHPRPCCallback> callback, bool byRef, int encryptMode)
{
    TAsyncInvokeThread::Create(*this, name, args, std::move(callback), byRef, encryptMode);
}

bool TPHPRPCClient::CallFunction(const std::string &name, const TVariantDynArray &args, TPHPValue &result)
{
    // Looks for a callback counted from the end, 1 being the last argument, and gives null if the
    // list is too short. For (a, cb, true) position 1 holds no callback but position 2 does, so
    // the call sends only a, by reference.
    auto callbackAt = [&](std::size_t fromEnd) -> std::shared_ptr<TPHPRPCCallback> {
        if (args.size() < fromEnd)
            return nullptr;
        return std::dynamic_pointer_cast<TPHPRPCCallback>(args[args.size() - fromEnd].object());
    };
    if (auto cb = callbackAt(1)) {
        Invoke(name, TVariantDynArray(args.begin(), args.end() - 1), cb, false, FEncryptMode);
        result = TPHPValue();
    } else if (auto cb = callbackAt(2)) {
        Invoke(name, TVariantDynArray(args.begin(), args.end() - 2), cb, args.back().AsBoolean(), FEncryptMode);
        result = TPHPValue();
    } else if (auto cb = callbackAt(3)) {
        const std::int64_t mode = args.back().AsInt64();
        // The range is tested on the 64-bit value before narrowing; 4294967297 would otherwise
        // shrink to 1 and pass as a valid mode.
        Invoke(name, TVariantDynArray(args.begin(), args.end() - 3), cb, args[args.size() - 2].AsBoolean(),
               mode >= 0 && mode <= 3 ? static_cast<int>(mode) : 0);
        result = TPHPValue();
    } else {
        result = Invoke(name, args);
    }
    return true;
}

TPHPRPCClient::Outcome TPHPRPCClient::Call(const std::string &name, TVariantDynArray &args, bool byRef, int mode)
{
    Outcome outcome;
    try {
        std::string key;
        // The error is both warning and result, and the call ends here before its name or
        // arguments are sent.
        if (std::shared_ptr<TPHPRPCError> failed = KeyExchange(mode, key)) {
            outcome.warning = failed;
            outcome.result = TPHPValue(failed);
            return outcome;
        }

        std::string body = "phprpc_func=" + name;
        // The order matters: serialize, encrypt, Base64, then escape, since encrypted bytes cannot
        // stand in a form body as they are.
        if (!args.empty())
            body += "&phprpc_args=" + escapePlus(Base64Encode(Encrypt(PHPSerializeArgs(args), key, 1, mode)));
        body += "&phprpc_encrypt=" + std::to_string(mode);
        if (!byRef)
            body += "&phprpc_ref=false";

        TPostReply reply = Post(body);
        // A reported error does not end the call: output and result are still read if present, and
        // the error becomes the result only when the reply has none.
        if (reply.errNo.value_or(0) != 0)
            outcome.warning = TPHPRPCError::New(*reply.errNo, reply.errStr);
        // Output is decrypted only for a server version of at least 3.0; for a lower one it is
        // taken as plain text even in mode 3.
        if (const std::string *output = reply.field("phprpc_output"))
            outcome.output = FVersion.load() >= 3.0 ? Decrypt(*output, key, 3, mode) : *output;
        if (auto res = reply.fields.find("phprpc_result"); res != reply.fields.end()) {
            if (auto refArgs = reply.fields.find("phprpc_args"); refArgs != reply.fields.end() && byRef) {
                const TPHPValue back =
                    PHPUnSerialize(Decrypt(std::move(refArgs->second), key, 1, mode), FStringAsByteArray);
                if (back.kind() == TPHPValue::Kind::Map) {
                    // Stops at the shorter of the two lists, so the argument list never grows, and
                    // an index absent from the reply keeps its old value.
                    for (std::size_t i = 0; i < args.size() && i < back.map()->Count(); ++i)
                        if (const TPHPValue *v = back.map()->Get(static_cast<std::int64_t>(i)))
                            args[i] = *v;
                }
            }
            // The reply's text is decrypted where it lies and read in place:
            // a large result is held once while its values are made.
            const std::string serial = Decrypt(std::move(res->second), key, 2, mode);
            // Frees the remaining fields before the result is built. The iterators into reply are
            // invalid from here on.
            reply = TPostReply();
            outcome.result = PHPUnSerialize(serial, FStringAsByteArray);
        } else if (outcome.warning) {
            outcome.result = TPHPValue(outcome.warning);
        }
    } catch (const std::exception &e) {
        // Exceptions from the exchange, decryption or parsing end here as an error with code 1,
        // which keeps them from leaving a thread running an asynchronous call.
        outcome.warning = TPHPRPCError::New(1, e.what());
        outcome.result = TPHPValue(outcome.warning);
    }
    return outcome;
}

} // namespace phprpc
