#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "phpvalue.h"

namespace phprpc {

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
// agreed by Diffie-Hellman when encryption is asked for, and synchronous calls
// whose every failure comes back as a TPHPRPCError value, never as a throw.
// The transport is left to a subclass (Post).
class TPHPRPCClient {
public:
    // Key lengths the server may answer with; outside them the exchange is refused.
    static constexpr int kMinKeyLength = 128;
    static constexpr int kMaxKeyLength = 4096;

    TPHPRPCClient();
    explicit TPHPRPCClient(const std::string &url);
    virtual ~TPHPRPCClient();
    TPHPRPCClient(const TPHPRPCClient &) = delete;
    TPHPRPCClient &operator=(const TPHPRPCClient &) = delete;

    // Binds the client to `url` plus its "phprpc_id" and forgets any key:
    // key length 128, encrypt mode 0 and charset "UTF-8" again.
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

    const std::string &URL() const { return FURL; }
    const std::string &ClientID() const { return FClientID; }
    double Version() const { return FVersion; }

    // Calls the remote function. The result is the remote result, or the
    // error value when the transport, the server or our own steps failed
    // (Warning() holds it too), or null when the reply carried no result.
    // With `byRef` the arguments are replaced by those the server sends back.
    TPHPValue Invoke(const std::string &name, TVariantDynArray &args, bool byRef);
    TPHPValue Invoke(const std::string &name, const TVariantDynArray &args = {});

    // Output text and warning of the last call.
    const std::string &Output() const { return FOutput; }
    const std::shared_ptr<TPHPRPCError> &Warning() const { return FWarning; }

protected:
    // Sends one request body to URL() and returns the reply's fields. Must not
    // throw for transport or HTTP failures: they come back in errNo/errStr.
    virtual TPostReply Post(const std::string &body) = 0;
    void SetVersion(double version) { FVersion = version; }

private:
    // Agrees a key when `mode` needs one. Returns the error that ends the call
    // when encryption was asked for and no key could be agreed.
    std::shared_ptr<TPHPRPCError> KeyExchange(int mode);
    std::string Encrypt(const std::string &data, int level, int mode) const;
    std::string Decrypt(const std::string &data, int level, int mode) const;

    std::string FURL;
    std::string FKey;
    int FKeyLength = 128;
    int FEncryptMode = 0;
    bool FKeyExchanged = false; // the server declined encryption for this id
    std::string FCharset = "UTF-8";
    std::string FOutput;
    std::shared_ptr<TPHPRPCError> FWarning;
    double FVersion = 3.0;
    std::mutex FCS;
    std::string FClientID;
};

} // namespace phprpc
