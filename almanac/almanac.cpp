#include "almanac.h"

#include <string>
#include <string_view>
#include <typeinfo>

#include "almanacconfig.h"
#include "phprpchttpclient.h"
#include "phpserializer.h"
#include "stringbuffer.h"
#include "utf.h"

#define ALMANAC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char *kAccountPage = "/v2_client/rpc.html";
constexpr const char *kClientPage = "/client/rpc.html";
constexpr int kEncryptMode = 3;
constexpr int kKeyLength = 256;

// The answer handed to the caller; valid until the next call of any export
// on the same thread. Each calling thread has its own: a call still under way
// on a worker when the program ends then never writes into a string that the
// exit has already destroyed.
thread_local std::u16string g_result;

std::string utf8(const char16_t *s)
{
    return s ? phprpc::Utf16ToUtf8(std::u16string(s)) : std::string();
}

// One remote call on a client of its own; every failure that is not an error
// value of the call ends in the null pointer, and nothing is thrown across
// the library's edge.
const char16_t *call(const char *page, const char *function, phprpc::TVariantDynArray args)
{
    try {
        g_result.clear();
        phprpc::TPHPRPCHttpClient client;
        client.UseService(almanac::RpcBase() + page);
        client.SetEncryptMode(kEncryptMode);
        client.SetKeyLength(kKeyLength);
        // A named call on the client's proxy value: one synchronous remote
        // call, not by reference.
        phprpc::TPHPValue result = client.ToVariant().Call(function, args);
        if (result.isNull())
            return nullptr;
        // Whatever the service sends is UTF-8 text. A map's text form is its
        // serial text: written into a buffer, whose bytes are widened once
        // the values are gone, so that a huge answer is not held thrice.
        if (result.kind() == phprpc::TPHPValue::Kind::Map && typeid(*result.map()) == typeid(phprpc::THashMap)) {
            phprpc::TStringBuffer text;
            phprpc::PHPSerialize(result, text);
            result = phprpc::TPHPValue();
            g_result = phprpc::Utf8ToUtf16(std::string_view(text.Data(), static_cast<std::size_t>(text.Length())));
        } else {
            const std::string text = result.ToString();
            result = phprpc::TPHPValue();
            g_result = phprpc::Utf8ToUtf16(text);
        }
        return g_result.empty() ? nullptr : g_result.c_str();
    } catch (...) {
        g_result.clear();
        return nullptr;
    }
}

} // namespace

ALMANAC_EXPORT const char16_t *GetAlmanac(const char16_t *uid, const char16_t *token)
{
    return call(kAccountPage, "get_apps", {utf8(uid), utf8(token)});
}

ALMANAC_EXPORT const char16_t *GetRecentGame(const char16_t *uid, const char16_t *token)
{
    return call(kClientPage, "get_play_log", {utf8(uid), utf8(token)});
}

ALMANAC_EXPORT const char16_t *GetAccountInfo(const char16_t *uid, const char16_t *token)
{
    return call(kAccountPage, "get_account", {utf8(uid), utf8(token)});
}

ALMANAC_EXPORT const char16_t *BindAccount(const char16_t *uid, const char16_t *user,
                                           const char16_t *password, const char16_t *token)
{
    return call(kAccountPage, "bind_account",
                {utf8(uid), utf8(user), utf8(password), utf8(user), utf8(token)});
}

ALMANAC_EXPORT const char16_t *EditAccount(const char16_t *uid, const char16_t *user,
                                           const char16_t *note, const char16_t *token)
{
    return call(kAccountPage, "edit_note", {utf8(uid), utf8(user), utf8(note), utf8(token)});
}

ALMANAC_EXPORT const char16_t *DeleteAccount(const char16_t *uid, const char16_t *user,
                                             const char16_t *token)
{
    return call(kAccountPage, "delete_account", {utf8(uid), utf8(user), utf8(token)});
}

ALMANAC_EXPORT const char16_t *SubDeleteAccount(const char16_t *uid, const char16_t *token)
{
    return call(kAccountPage, "delete_account_sub", {utf8(uid), utf8(token)});
}

ALMANAC_EXPORT const char16_t *ReBindAccount(const char16_t *uid, const char16_t *user,
                                             const char16_t *password, const char16_t *token)
{
    return call(kAccountPage, "re_bind_account",
                {utf8(uid), utf8(user), utf8(password), utf8(token)});
}
