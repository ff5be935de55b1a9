/*
 * Defines the updater's log category, silent below warnings by default.
 */
#include "updatelog.h"

Q_LOGGING_CATEGORY(lvUpdateUi, "lorvanet.update", QtWarningMsg)
