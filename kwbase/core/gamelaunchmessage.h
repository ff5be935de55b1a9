#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

// The launch request a game window's alternate-account assistant sends to the
// client's local server: the eight command-line values of the game window to
// start, joined by U+0001, in the local 8-bit encoding (UTF-8 here), with no
// terminator. One message per connection.
class GameLaunchMessage
{
public:
    enum Field {
        GameName = 0,
        IconPath,
        ServerListUrl,
        Uid,
        Token,
        AccountKind,
        SubUid,
        DisplayName,
        FieldCount
    };

    static constexpr char16_t Separator = u'\u0001';
    // The account kind the assistant sends for an alternate account.
    static constexpr const char *AlternateKind = "2";
    // Far above any real request; a receiver drops anything longer unread.
    static constexpr int MaxBytes = 16 * 1024;
    // Where a started game window finds its token: any local user can read
    // a process's arguments, so the fifth one stays empty.
    static constexpr const char *TokenVariable = "LORVANET_TOKEN";

    // The bytes to write, or nothing when `fields` is not exactly eight
    // values or one of them holds the separator (it would shift every field
    // after it) or the message would exceed MaxBytes.
    static std::optional<QByteArray> compose(const QStringList &fields);

    // The eight fields, or nothing when the bytes are too long or do not
    // split into exactly eight fields (empty fields count).
    static std::optional<QStringList> parse(const QByteArray &bytes);
};
