#pragma once

#include <QString>

namespace kw {

// The family the design's font names resolve to: the packaged CJK font.
extern const QString DesignFontSubstitute;

// Makes the design's font names ("微软雅黑" and its English name) resolve to
// the packaged CJK font. Called once at program start, before any window.
void substituteDesignFonts();

} // namespace kw
