#pragma once

#include <string>

#include <QColor>
#include <QFileInfo>
#include <QString>

#include "kwbirth.h"

// Second argument of kw::replaceStr.
enum RevertUsername { ReplaceAt = 0, RevertAt = 1 };

namespace kw {

// Deployment settings, read from platform.ini when the library is loaded.
extern const QString server;             // XMPP domain of every JID
extern const QString TokenVersion;       // "&ver=3"
extern const QString DefaultHeadPhotoPath60;
extern const QString LORVA_NORMAL_SERVICE;
extern const QString BroadcastUser;
extern const QString DefaulLoginBackground;
extern const QString MsgDbInfo;
extern const QString URL_SAFE_CENTER;
extern const QString URL_CHANGE_PASSWORD;
extern const QString URL_ADDICTION;
extern const QString URL_SERVICE;
extern const QString URL_BBS;
extern const QString URL_COMPLAINT;
extern const QString URL_NEWS;
extern const QString URL_WALLET;
extern const QString URL_CustomAvatar;
extern const QString URL_OA;
extern const QString LV_SatisfactionSurvey;

// Local 8-bit text (UTF-8 here) to QString; the program's Chinese literals
// pass through it.
QString codec(const char *text);

QString replaceStr(QString text, RevertUsername mode);

// Names, card fields, notes and notice texts from peers and the server are
// kept to this many characters where they arrive: a text of a megabyte and
// no break takes a label or view minutes to lay out (the wrapping costs the
// square of the length), so one message or card could freeze the windows.
constexpr int MaxPeerTextChars = 4096;
std::string boundedPeerText(const std::string &utf8);
QString boundedPeerText(const QString &text);

bool isChineseHz(ushort unit);
bool isUnicodeHz(ushort unit);
QString getSomeChar(const QString &text, int width);
QString getPinyin1Astr(const QString &text);

// Debug-log entry point: deliberately writes nothing.
void zkInfo(QString text);
void zkInfo(std::string text);

// Seconds since 1970 of 0001-01-01 and of 9999-12-31 23:59:59 UTC: the range
// dateToBirth accepts.
inline constexpr qint64 EarliestBirthSeconds = -62135596800LL;
inline constexpr qint64 LatestBirthSeconds = 253402300799LL;
Birth dateToBirth(qint64 seconds);
QString GetConstellation(uint month, uint day);

// A platform page with the account's uid, its web token and the token
// version appended; uid and token percent-encoded as query values.
QString tokenPageAddress(const QString &page, const QString &uid, const QString &token);

// Opens an http or https page in the user's browser; other addresses are ignored.
void openUrl(QString address);

QString workDir();
// Removes a file, or a folder with everything in it. Named with a trailing
// separator (an empty file name), a folder keeps itself and only its contents
// go. Never a parent folder, never what a link points at; failures leave
// behind what could not go.
void deleteDir(QFileInfo entry);

// An account name made safe for a folder name: one folder per account whatever
// letter case was typed, no path separators, no "." or "..". Empty when the
// name cannot name a folder.
QString accountFolderName(const QString &user);

} // namespace kw

// Style sheets shared by several windows.
extern const QString qss_tree;
extern const QString comboxStyle;
extern const QString scrollBarVerStyle;
extern const QString scrollBarVerStyleForTextEdit;
extern const QString scrollBarHorStyle;
extern const QString scrollBarVerStyleForComboBox;
