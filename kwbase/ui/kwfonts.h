#pragma once

#include <QString>

namespace kw {

// The family the windows' font names resolve to: the packaged CJK font.
extern const QString WindowFontSubstitute;

// Makes the font names the windows were drawn with ("微软雅黑" and its
// English name) resolve to the packaged CJK font, which the default font
// also falls back to for Chinese text. Called once at program start, after the application object
// and before any window.
void substituteWindowFonts();

} // namespace kw
