/*
 * parse is a thin layer over the static parseValue, which does the reading, and turns its
 * QJsonValue into a QVariant. jsonText and jsonTruth take single fields of such a result and
 * choose by the stored type, so a field of an unexpected type gives "" or false and not an error.
 * Nothing here keeps state between calls.
 */
#include "qjson.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonParseError>

#include <cmath>

QJson::QJson(QObject *parent)
    : QObject(parent)
{
}

QVariant QJson::parse(const QByteArray &json, bool *ok)
{
    bool parsed = false;
    const QJsonValue value = parseValue(json, &parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value.toVariant() : QVariant();
}

QJsonValue QJson::parseValue(const QByteArray &json, bool *ok)
{
    QJsonParseError error;
    // QJsonDocument takes objects and arrays only; wrapping also admits a
    // single value ("2", "\"text\"") as JSON allows.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]", &error);
    // The size test catches what the added brackets would let through: empty input becomes "[]"
    // with size 0, and "1,2" becomes "[1,2]" with size 2.
    const bool parsed = error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1;
    if (ok)
        *ok = parsed;
    if (!parsed)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

QString jsonText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        return QString();
    case QMetaType::Double: {
        // Only a whole number that fits is written without its fraction; the
        // conversion of a larger one would be undefined.
        const double d = value.toDouble();
        // 3.0 gives "3", while 2.5 differs from its cast value 2 and goes to toString. NaN fails
        // the first comparison, so it is never cast.
        if (std::abs(d) < 9.0e18 && d == double(qint64(d)))
            return QString::number(qint64(d));
        return value.toString();
    }
    default:
        return value.canConvert<QString>() ? value.toString() : QString();
    }
}

bool jsonTruth(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        const QString text = value.toString().toLower();
        // "FALSE" is false after the lowering, but the match is on the whole text, so "0.0" and "
        // " count as true.
        return !text.isEmpty() && text != QLatin1String("0") && text != QLatin1String("false");
    }
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        return false;
    default:
        return value.canConvert<double>() && value.toDouble() != 0;
    }
}
