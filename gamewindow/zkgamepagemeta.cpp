#include "zkgamepagemeta.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <QVariantMap>

#include "qjson.h"
#include "lvweb.h"

ZKGamePageMeta ZKGamePageMeta::parse(const QString &source)
{
    ZKGamePageMeta meta;
    // Shortest matches, across lines, as the pages have always been read.
    static const QRegularExpression element(QStringLiteral("<meta name=.*content=.*>"),
                                            QRegularExpression::InvertedGreedinessOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatchIterator it = element.globalMatch(source);
    while (it.hasNext()) {
        QString text = it.next().captured(0);
        text = text.mid(5, text.size() - 6).simplified(); // without "<meta" and ">"
        text.remove(QStringLiteral("name=")).remove(QStringLiteral("content=")).remove(QLatin1Char('"'));
        const QStringList words = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (words.size() != 2)
            continue;
        meta.found = true;
        const QString &name = words.at(0);
        const QString &content = words.at(1);
        if (name == QLatin1String("win-bar"))
            meta.winBar = QString::fromUtf8(QByteArray::fromBase64(content.toLatin1()));
        else if (name == QLatin1String("win-subservers"))
            meta.subServers = content;
        else if (name == QLatin1String("aid"))
            meta.aid = content;
        else if (name == QLatin1String("timeout"))
            meta.timeout = content.toULongLong(nullptr, 10);
    }
    return meta;
}

ZKGameWinBar ZKGameWinBar::parse(const QString &winBar)
{
    ZKGameWinBar bar;
    // As UTF-8, so that the server names and announcements keep their Chinese.
    QJson json;
    const QVariantMap object = json.parse(winBar.toUtf8()).toMap();
    bar.serverName = object.value(QStringLiteral("ServerName")).toString();
    bar.announcement = object.value(QStringLiteral("Announcement")).toString();
    // Any page may name the strip's links, so only web addresses count: a
    // label with anything else behind it stays hidden.
    auto link = [&object](const char *key) {
        const QString address = object.value(QLatin1String(key)).toString();
        return lv::isWebAddress(address) ? address : QString();
    };
    bar.announcementUrl = link("AnnouncementURL");
    bar.moreUrl = link("MoreURL");
    bar.chargeUrl = link("ChargeURL");
    return bar;
}
