#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "hashmap.h"
#include "phpobject.h"
#include "phprpcerror.h"
#include "phpvalue.h"

namespace phprpc {

class TPHPRPCCallback;

// The fields of one reply, as the transport hands them over: the values of
// "phprpc_errno" and "phprpc_keylen" as numbers, "phprpc_errstr" as text and
// every other field Base64-decoded.
struct TPostReply {
    std::optional<std::int32_t> errNo;
    std::string errStr;
    std::optional<std::int32_t> keyLen;
    std::map<std::string, std::string> fields;

    const std::string *field(const std::string &name) const
    {
        auto it = fields.find(name);
        return it == fields.end() ? nullptr : &it->second;
    }
};

// Client side of PHPRPC 3.0: one service address with its "phprpc_id", a key
// agreed by Diffie-Hellman when encryption is asked for, and calls whose every
// failure comes back as a TPHPRPCError value, never as a throw. Calls are
// synchronous, or run on a thread of their own with a TPHPRPCCallback. As a
// proxy value (ToVariant) every named call becomes a remote call. The
// transport is left to a subclass (Post).
class TPHPRPCClient : public TPHPObject {
public:
    // Key lengths the server may answer with; outside them the exchange is refused.
    static constexpr int kMinKeyLength = 128;
    static constexpr int kMaxKeyLength = 4096;

    static const TPHPClass &StaticClass();
    const TPHPClass &ClassType() const override { return StaticClass(); }

    TPHPRPCClient();
    explicit TPHPRPCClient(const std::string &url);
    ~TPHPRPCClient() override;

    // Binds the client to `url` plus its "phprpc_id" and forgets any key:
    // key length 128, encrypt mode 0 and charset "UTF-8" again. ToVariant()
    // of the client then gives the proxy value whose named calls are remote.
    TPHPRPCClient &UseService(const std::string &url);

    // 0 nothing, 1 the arguments, 2 also the result, 3 also the output;
    // anything else is stored as 0.
    int EncryptMode() const { return FEncryptMode; }
    void SetEncryptMode(int mode);
    // Bits asked of the server at the next exchange; ignored while a key exists.
    int KeyLength() const { return FKeyLength; }
    void SetKeyLength(int bits);
    const std::string &Charset() const { return FCharset; }
    void SetCharset(const std::string &charset) { FCharset = charset; }
    // Read the "s" strings of results and returned arguments as byte arrays.
    bool StringAsByteArray() const { return FStringAsByteArray; }
    void SetStringAsByteArray(bool on) { FStringAsByteArray = on; }

    const std::string &URL() const { return FURL; }
    const std::string &ClientID() const { return FClientID; }
    double Version() const { return FVersion.load(); }

    // Calls the remote function. The result is the remote result, or the
    // error value when the transport, the server or our own steps failed
    // (Warning() holds it too), or null when the reply carried no result.
    // With `byRef` the arguments are replaced by those the server sends back.
    TPHPValue Invoke(const std::string &name, TVariantDynArray &args, bool byRef);
    TPHPValue Invoke(const std::string &name, const TVariantDynArray &args = {});

    // Starts the call on a thread of its own and returns at once; when it is
    // done, `callback` runs on the main thread with its outcome (and the
    // arguments as the server sent them back when `byRef`).
    void Invoke(const std::string &name, const TVariantDynArray &args, std::shared_ptr<TPHPRPCCallback> callback,
                bool byRef, int encryptMode);

    // One call with the encrypt level `encryptMode`, leaving Output() and
    // Warning() alone: a new map with "Result", and "Output" and "Warning"
    // when the call gave them (keys are UTF-16 text). Safe on any thread.
    std::shared_ptr<THashMap> Invoke(const std::string &name, TVariantDynArray &args, bool byRef,
                                     int encryptMode);

    // Output text and warning of the last synchronous call.
    const std::string &Output() const { return FOutput; }
    const std::shared_ptr<TPHPRPCError> &Warning() const { return FWarning; }

    // Every name is a remote function: the call is synchronous unless the
    // last argument is a callback (then asynchronous, not by reference, with
    // EncryptMode()), or the second-to-last (the last is the by-reference
    // flag), or the third-to-last (then the by-reference flag and the
    // encrypt mode follow it); asynchronous calls give null.
    bool CallFunction(const std::string &name, const TVariantDynArray &args, TPHPValue &result) override;

protected:
    // A hook for subclasses, run by New after construction (a constructor
    // cannot reach a subclass's override).
    virtual void InitClient() {}
    // Blocks until no asynchronous call uses this client any longer. A
    // subclass's destructor calls it first, before its Post goes away.
    void WaitForAsyncCalls();

    // Sends one request body to URL() and returns the reply's fields. Must not
    // throw for transport or HTTP failures: they come back in errNo/errStr.
    virtual TPostReply Post(const std::string &body) = 0;
    void SetVersion(double version) { FVersion = version; }

private:
    struct Outcome {
        TPHPValue result;
        std::optional<std::string> output;
        std::shared_ptr<TPHPRPCError> warning;
    };
    // One call with mode `mode` (steps shared by every form of Invoke).
    Outcome Call(const std::string &name, TVariantDynArray &args, bool byRef, int mode);
    // Agrees a key when `mode` needs one, under FCS, and gives the key the call
    // uses (empty: no encryption). Returns the error that ends the call when
    // encryption was asked for and no key could be agreed.
    std::shared_ptr<TPHPRPCError> KeyExchange(int mode, std::string &key);
    static std::string Encrypt(const std::string &data, const std::string &key, int level, int mode);
    static std::string Decrypt(std::string data, const std::string &key, int level, int mode);
    // An asynchronous call holds the client from its start to the end of
    // its request.
    void BeginAsyncCall();
    void EndAsyncCall();
    friend class TAsyncInvokeThread;

    std::string FURL;
    std::string FKey;
    int FKeyLength = 128;
    int FEncryptMode = 0;
    bool FKeyExchanged = false; // the server declined encryption for this id
    std::string FCharset = "UTF-8";
    std::string FOutput;
    std::shared_ptr<TPHPRPCError> FWarning;
    std::atomic<double> FVersion{3.0};
    bool FStringAsByteArray = false;
    std::mutex FCS;
    std::string FClientID;

    std::mutex m_asyncLock;
    std::condition_variable m_asyncIdle;
    int m_asyncCalls = 0;
};

} // namespace phprpc
