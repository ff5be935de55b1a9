#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QVariant>

// Reads JSON text into Qt values: an object becomes a QVariantMap, an array a
// QVariantList, a number a double (or an integer type when it is whole), and
// a string a QString.
class QJson : public QObject
{
    Q_OBJECT

public:
    explicit QJson(QObject *parent = nullptr);

    // The value of `json`; `ok` (when given) says whether the text was JSON.
    // An invalid text gives a null QVariant.
    QVariant parse(const QByteArray &json, bool *ok = nullptr);
    // The same value before its conversion: a large answer is read field by
    // field (QJsonValue::toVariant of a field gives what parse gives for it)
    // without making the whole tree of variants. An invalid text gives
    // Undefined.
    static QJsonValue parseValue(const QByteArray &json, bool *ok = nullptr);
};

// A field of a parsed answer as text: a whole number without its ".0", an
// object, array or missing value as "".
QString jsonText(const QVariant &value);

// A field of a parsed answer as a flag: true, a non-zero number, or a text
// other than "", "0" and "false" (any case).
bool jsonTruth(const QVariant &value);
