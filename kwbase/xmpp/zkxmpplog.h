#pragma once

#include <QLoggingCategory>

// How the XMPP connection went: each attempt, its stages by element name
// (never contents, so no credentials or messages), how it ended, and the last
// elements of a connection that ended. Off by default; enable with
// QT_LOGGING_RULES="lorvanet.xmpp.info=true" (".debug" adds each stage).
Q_DECLARE_LOGGING_CATEGORY(lvXmpp)
