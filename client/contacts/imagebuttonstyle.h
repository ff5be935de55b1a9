#pragma once

#include <QString>

// The style sheet of a button of class `type` drawn by the pictures
// `stem` + word + ".png": `rest` at rest, "hover" under the mouse, `down` in
// `downState` ("pressed", or "checked" for a tab button). `extra` adds rules
// (text colour, font) to the rest state.
inline QString imageButtonStyle(const char *type, const char *stem, const char *rest, const char *down,
                                const char *downState = "pressed", const char *extra = "")
{
    return QStringLiteral("%1{border-style:none;%2border-image:url(%3%4.png);}"
                          "%1:hover{border-image:url(%3hover.png);}"
                          "%1:%5{border-image:url(%3%6.png);}")
        .arg(QLatin1String(type), QLatin1String(extra), QLatin1String(stem), QLatin1String(rest),
             QLatin1String(downState), QLatin1String(down));
}
