#pragma once

#include <QByteArray>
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
};
