#pragma once

#include <string>

#include <QMap>
#include <QMetaType>
#include <QString>

#include <gloox/gloox.h>

typedef QMap<QString, QString> MapStrToStr;

Q_DECLARE_METATYPE(gloox::ConnectionError)
Q_DECLARE_METATYPE(std::string)

namespace kw {
// Registers the types that cross from the XMPP thread to the windows in
// queued signals.
void registerMetaTypes();
}
