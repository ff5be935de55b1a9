#pragma once

#include <QMetaType>
#include <QString>

// One pushed notice: six members named after the keys of its JSON body, and
// the time the client received it.
class STPushData
{
public:
    STPushData();
    STPushData(const STPushData &other);
    STPushData &operator=(const STPushData &other);
    ~STPushData();

    QString type;
    QString DisplayStyle;
    QString title;
    QString imageUrl;
    QString openUrl;
    QString content;
    QString time;
};

Q_DECLARE_METATYPE(STPushData)
