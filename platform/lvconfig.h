#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The deployment settings file platform.ini: host names and addresses of the
// platform's servers, chosen per installation. Read at each call so that a
// test (or script/run) can write the file before the first use.
namespace lv {

// $LORVANET_PLATFORM_INI, else $XDG_CONFIG_HOME/lorvanet/platform.ini when it
// exists, else platform.ini in the application folder.
QString platformIniPath();

// The value of `key` ("group/name"); the built-in default (the local platform
// on 127.0.0.1) when the file does not set it. Unknown keys give an empty text.
QString setting(const QString &key);
int settingInt(const QString &key);

// The values ("group/name") of an INI text as QSettings reads them, for INI
// files read through the one reading point.
QHash<QString, QString> iniValues(const QByteArray &bytes);

// The static-file server's base address (web/static) with exactly one
// trailing slash: default avatars and saved cards join relative paths to it.
QString staticBase();
// A server's base address from setting `key`: "http://" put in front when the
// value names no scheme (host names may be configured bare), no trailing "/".
QString serverBase(const QString &key);

namespace keys {
inline constexpr const char *XmppDomain = "xmpp/domain";    // domain part of every JID
inline constexpr const char *XmppHost = "xmpp/host";        // where to connect
inline constexpr const char *XmppPort = "xmpp/port";
inline constexpr const char *XmppCaFile = "xmpp/ca_file";   // CA that signs the server certificate
inline constexpr const char *WebBase = "web/base";          // redirect pages
inline constexpr const char *WelcomeBase = "web/welcome";   // welcome page
inline constexpr const char *StaticBase = "web/static";     // default avatars and other static files
inline constexpr const char *RegisterHost = "web/register"; // register page
inline constexpr const char *AccountHost = "web/account";   // forgotten-password page
inline constexpr const char *ApiHost = "web/api";
inline constexpr const char *RpcHost = "rpc/host";          // PHPRPC service
inline constexpr const char *UpdateHost = "update/host";
inline constexpr const char *StatsHost = "stats/host";
inline constexpr const char *WelcomeSalt = "welcome/salt";  // 64 characters
inline constexpr const char *SetupPublicKey = "setup/public_key"; // Ed25519, PEM file path
inline constexpr const char *AboutMakerAddress = "about/maker";  // the about box's two links
inline constexpr const char *AboutBrandAddress = "about/brand";

inline constexpr const char *ServicePhone = "service/phone"; // customer service, shown by chat windows
inline constexpr const char *ServiceMail = "service/mail";
} // namespace keys

} // namespace lv
