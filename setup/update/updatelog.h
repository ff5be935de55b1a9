#pragma once

#include <QLoggingCategory>

// What the updater shows the user (boxes, progress window) and what it starts,
// as text lines on the message log. Off unless enabled, e.g.
// QT_LOGGING_RULES="lorvanet.update.info=true": end-to-end tests read it.
Q_DECLARE_LOGGING_CATEGORY(lvUpdateUi)
