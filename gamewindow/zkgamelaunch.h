#pragma once

#include <QByteArray>
#include <QString>

#include "gamelaunchmessage.h"

// The eight command-line values the client starts a game window with.
class ZKGameLaunch
{
public:
    // The program's name and eight values.
    static constexpr int ArgumentCount = 9;
    // Account kind of the logged-in account; any other number is an alternate account.
    static constexpr int MainAccount = -1;
    // Where the client puts the token: any local user can read a process's arguments.
    static constexpr const char *TokenVariable = GameLaunchMessage::TokenVariable;

    // Takes the token out of the environment and wipes its text, so neither
    // the browser's helper processes nor /proc/<pid>/environ keep it. Called
    // first thing, whatever the command line holds.
    static QByteArray takeTokenFromEnvironment();

    // False unless argc is ArgumentCount. Values 1 and 8 are local 8-bit
    // text, the others UTF-8; an empty fifth value gives `environmentToken`.
    bool read(int argc, char **argv, const QByteArray &environmentToken);

    bool isMainAccount() const { return accountKind == MainAccount; }

    QString gameName;
    QString iconPath;
    QString gameUrl;
    QString uid;
    QString token;
    // A value that is no number reads as 0: an alternate account.
    int accountKind = MainAccount;
    // The client's local server; the alternate account's uid otherwise.
    QString serverName;
    QString subDisplayName;
};
