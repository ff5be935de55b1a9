#pragma once

// The eight functions of libAlmanac.so. Callers load the library from the
// application folder by absolute path and resolve these names; each makes one
// remote call and returns its JSON answer (or "number:message" when the
// transport or the server failed) as NUL-terminated UTF-16. The text lives in
// one buffer shared by all eight: copy it before the next call. A null pointer
// means the call failed inside the library. A null argument counts as "".

#ifdef __cplusplus
extern "C" {
#endif

typedef const char16_t *(*AlmanacFunc2)(const char16_t *, const char16_t *);
typedef const char16_t *(*AlmanacFunc3)(const char16_t *, const char16_t *, const char16_t *);
typedef const char16_t *(*AlmanacFunc4)(const char16_t *, const char16_t *, const char16_t *,
                                        const char16_t *);

const char16_t *GetAlmanac(const char16_t *uid, const char16_t *token);
const char16_t *GetRecentGame(const char16_t *uid, const char16_t *token);
const char16_t *GetAccountInfo(const char16_t *uid, const char16_t *token);
const char16_t *BindAccount(const char16_t *uid, const char16_t *user, const char16_t *password,
                            const char16_t *token);
const char16_t *EditAccount(const char16_t *uid, const char16_t *user, const char16_t *note,
                            const char16_t *token);
const char16_t *DeleteAccount(const char16_t *uid, const char16_t *user, const char16_t *token);
const char16_t *SubDeleteAccount(const char16_t *uid, const char16_t *token);
const char16_t *ReBindAccount(const char16_t *uid, const char16_t *user, const char16_t *password,
                              const char16_t *token);

#ifdef __cplusplus
}
#endif
