#pragma once

#include <QString>

// "lastphoto.ini" of the login folder: for each account the head photo the
// login window shows for it. Accounts are written with whatever letter case
// was typed at login, while the server hands the card's name back in lower
// case; the server does not tell them apart, so neither does this file.
class ZKLastPhotoFile
{
public:
    static QString filePath();
    // The stored photo of `account`: its own key when present, else the first
    // key equal to it without regard to case; empty when there is none.
    static QString photoOf(const QString &account);
    // Stores `photo` under `account`, replacing the entries of the same
    // account in another letter case.
    static void setPhoto(const QString &account, const QString &photo);
};
