/*
 * Defines the lvUi log category, enabled by default from warnings upwards.
 */
#include "lvuilog.h"

Q_LOGGING_CATEGORY(lvUi, "lorvanet.ui", QtWarningMsg)
