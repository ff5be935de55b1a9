#pragma once

#include <QString>

namespace kw {

// The family the design's font names resolve to: the packaged CJK font.
extern const QString DesignFontSubstitute;

// Makes the design's font names ("微软雅黑" and its English name) resolve to
// the packaged CJK font, which the default font also falls back to for
// Chinese text. Called once at program start, after the application object
// and before any window.
void substituteDesignFonts();

} // namespace kw
