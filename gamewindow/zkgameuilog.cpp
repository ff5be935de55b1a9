/*
 * Defines the log category, which by default passes warnings and worse.
 */
#include "zkgameuilog.h"

Q_LOGGING_CATEGORY(lvGameUi, "lorvanetgame.ui", QtWarningMsg)
