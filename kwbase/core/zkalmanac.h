#pragma once

#include <QMetaType>
#include <QString>

// One entry of the games list, named after the keys of the games-list answer.
class ZKAlmanac
{
public:
    ZKAlmanac();
    ZKAlmanac(const ZKAlmanac &other);
    ZKAlmanac &operator=(const ZKAlmanac &other);
    ~ZKAlmanac();

    QString name;
    QString app_img;
    QString id;
    QString client_img;
    QString serverlist_url;
    QString ico;
    bool recommend;
    bool played;
};

Q_DECLARE_METATYPE(ZKAlmanac)
