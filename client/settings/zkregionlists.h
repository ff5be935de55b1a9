#pragma once

#include <QMultiMap>
#include <QString>
#include <QStringList>

// The region lists of the my-information page: the countries, and China's
// provinces with their cities. The names are those stored in cards, kept byte
// for byte; zkregiontable.cpp holds them (written by gen_region_table.py).
class ZKRegionLists
{
public:
    struct ProvinceCity
    {
        const char *province;
        const char *city;
    };

    static constexpr int CountryCount = 223;
    static constexpr int PairCount = 472;
    // UTF-8; in the order the country box lists them, "中国" first.
    static const char *const CountryTable[];
    // UTF-8; grouped by province, each province one run.
    static const ProvinceCity ProvinceCityTable[];

    static QStringList countries();
    // Empties `map` and adds every pair in table order, the province as key.
    // A multi-map lists the values of a key last added first, which is the
    // order the city box shows.
    static void fillProvinceCityMap(QMultiMap<QString, QString> &map);
    // Each key once, in key order (UTF-16 code units, no collation).
    static QStringList provinces(const QMultiMap<QString, QString> &map);
    // The cities of `province`, last added first; none for a text that is no key.
    static QStringList cities(const QMultiMap<QString, QString> &map, const QString &province);
    // The entry a stored text selects: "null" and texts not listed take
    // `fallback`.
    static int entryIndex(const QStringList &entries, const QString &text, int fallback);

    struct Region
    {
        QString country;
        QString province;
        QString city;
    };
    // What the three boxes show, and which of them the user changed since
    // the page was filled.
    struct RegionChoice
    {
        Region shown;
        bool countryTouched = false;
        bool provinceTouched = false;
        bool cityTouched = false;
    };
    // The region a save writes: province and city only for "中国". A box the
    // user left alone (nor the box it depends on) that could not show the
    // card's value, which it replaced by a first entry, keeps the card's
    // value, so that nothing is invented.
    static Region savedRegion(const QMultiMap<QString, QString> &map, const Region &card,
                              const RegionChoice &choice);
};
