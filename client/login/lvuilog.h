#pragma once

#include <QLoggingCategory>

// What the windows show the user (tips, titles, hand-overs), as text lines on
// the message log. Off unless enabled, e.g. QT_LOGGING_RULES="lorvanet.ui.info=true":
// the end-to-end checks read a running client through it.
Q_DECLARE_LOGGING_CATEGORY(lvUi)
