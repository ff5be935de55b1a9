/*
 * Defines the store's log category, enabled from info level up by default.
 */
#include "zkstorelog.h"

Q_LOGGING_CATEGORY(lvStore, "lorvanet.store", QtInfoMsg)
