#pragma once

#include <QLoggingCategory>

// What the game window shows the user (window, page loads, full screen, hot
// key, notice), as lines on the message log. Off unless enabled, e.g.
// QT_LOGGING_RULES="lorvanetgame.ui.info=true": tests and the benchmark read a
// running game window through it. Addresses are logged without their query,
// which carries the token.
Q_DECLARE_LOGGING_CATEGORY(lvGameUi)
