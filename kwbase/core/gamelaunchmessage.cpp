/*
 * Joins launch fields into one byte message and splits it again, both directions enforcing the
 * same field count and size limit.
 */
#include "gamelaunchmessage.h"

std::optional<QByteArray> GameLaunchMessage::compose(const QStringList &fields)
{
    if (fields.size() != FieldCount)
        return std::nullopt;
    for (const QString &field : fields) {
        if (field.contains(QChar(Separator)))
            return std::nullopt;
    }
    QByteArray bytes = fields.join(QChar(Separator)).toLocal8Bit();
    // The limit counts encoded bytes, not characters, so it is checked after the conversion.
    if (bytes.size() > MaxBytes)
        return std::nullopt;
    return bytes;
}

std::optional<QStringList> GameLaunchMessage::parse(const QByteArray &bytes)
{
    if (bytes.size() > MaxBytes)
        return std::nullopt;
    const QStringList fields = QString::fromLocal8Bit(bytes).split(QChar(Separator), Qt::KeepEmptyParts);
    if (fields.size() != FieldCount)
        return std::nullopt;
    return fields;
}
