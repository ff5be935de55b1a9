/*
 * Defines the category with messages below warning level disabled by default.
 */
#include "zkxmpplog.h"

Q_LOGGING_CATEGORY(lvXmpp, "lorvanet.xmpp", QtWarningMsg)
