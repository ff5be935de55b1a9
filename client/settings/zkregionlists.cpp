/*
 * Turns the fixed region tables into lists for combo boxes and decides which region a save writes.
 * Callers fill one map from the pairs and pass it back to get provinces and cities. entryIndex
 * turns a stored text into a box position, and savedRegion uses it to tell whether a box could
 * show the card's value.
 */
#include "zkregionlists.h"

QStringList ZKRegionLists::countries()
{
    QStringList list;
    list.reserve(CountryCount);
    for (int i = 0; i < CountryCount; ++i)
        list.append(QString::fromUtf8(CountryTable[i]));
    return list;
}

void ZKRegionLists::fillProvinceCityMap(QMultiMap<QString, QString> &map)
{
    map.clear();
    for (int i = 0; i < PairCount; ++i)
        map.insert(QString::fromUtf8(ProvinceCityTable[i].province), QString::fromUtf8(ProvinceCityTable[i].city));
}

QStringList ZKRegionLists::provinces(const QMultiMap<QString, QString> &map)
{
    return map.uniqueKeys();
}

QStringList ZKRegionLists::cities(const QMultiMap<QString, QString> &map, const QString &province)
{
    return map.values(province);
}

int ZKRegionLists::entryIndex(const QStringList &entries, const QString &text, int fallback)
{
    if (text == QLatin1String("null"))
        return fallback;
    const int index = entries.indexOf(text);
    return index < 0 ? fallback : index;
}

ZKRegionLists::Region ZKRegionLists::savedRegion(const QMultiMap<QString, QString> &map, const Region &card,
                                                 const RegionChoice &choice)
{
    const QString china = QString::fromUtf8(CountryTable[0]);
    Region saved;
    // A card country of "null" gets -1 here, so with the box untouched it is saved as "null"
    // again, although the box shows some listed entry.
    const bool countryShown = entryIndex(countries(), card.country, -1) >= 0;
    saved.country = !choice.countryTouched && !countryShown ? card.country : choice.shown.country;
    if (saved.country != china)
        return saved;

    const bool provinceKept = !choice.countryTouched && !choice.provinceTouched;
    const bool provinceShown = entryIndex(provinces(map), card.province, -1) >= 0;
    const bool cityShown = provinceShown && entryIndex(cities(map, card.province), card.city, -1) >= 0;
    // An unlisted province keeps its city too: the city box was then filled for another province.
    if (provinceKept && !provinceShown) {
        saved.province = card.province;
        saved.city = card.city;
        return saved;
    }
    saved.province = choice.shown.province;
    saved.city = provinceKept && !choice.cityTouched && !cityShown ? card.city : choice.shown.city;
    return saved;
}
