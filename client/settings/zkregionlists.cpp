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
