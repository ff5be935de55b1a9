#pragma once

#include <QLoggingCategory>

// What could not be written to the user's disk (history rows, received
// pictures) and when kept rows were written after all. On by default: these
// are the lines that say why a message is missing from the history.
Q_DECLARE_LOGGING_CATEGORY(lvStore)
