#include "qjson.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonParseError>

QJson::QJson(QObject *parent)
    : QObject(parent)
{
}

QVariant QJson::parse(const QByteArray &json, bool *ok)
{
    QJsonParseError error;
    // QJsonDocument takes objects and arrays only; wrapping also admits a
    // single value ("2", "\"text\"") as JSON allows.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]", &error);
    const bool parsed = error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1;
    if (ok)
        *ok = parsed;
    if (!parsed)
        return QVariant();
    return doc.array().at(0).toVariant();
}
