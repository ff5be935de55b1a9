#pragma once

#include <optional>

#include <QString>

// Whether a loaded game page may show its advertisement ("openAdTag()"),
// with the state of each account in "ad.ini" of the login folder: the id of
// the last page that carried one, and when it was loaded.
class ZKGameAdvert
{
public:
    // kw::workDir() + "/login/ad.ini"; the folder is made when missing.
    static QString filePath();

    // Decides for a page of advertisement id `aid` (empty when it gave
    // none) loaded at `now` (seconds since 1970) by account `uid`, and
    // records the load unless the id is "0". A new id shows; the same id
    // shows again only once more than `timeout` seconds have passed.
    static bool shouldOpen(const QString &uid, const QString &aid, std::optional<quint64> timeout, quint64 now);
};
