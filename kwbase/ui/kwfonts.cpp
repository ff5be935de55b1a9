#include "kwfonts.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QStringList>

namespace kw {

const QString WindowFontSubstitute = QStringLiteral("Noto Sans CJK SC");

void substituteWindowFonts()
{
    // Forms, style sheets and peers' chat fonts name the Windows font; this
    // machine has fonts-noto-cjk in its place.
    for (const QString &name : {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")})
        QFont::insertSubstitution(name, WindowFontSubstitute);
    // Chinese text in the default font falls back to that same face, as on a
    // Chinese desktop, whatever the desktop's language: otherwise the
    // platform may pick another face of the font collection for it, which is
    // loaded beside the windows' own (a megabyte or two) and draws some characters
    // in their Japanese forms.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QFont font = QApplication::font();
    if (font.families().contains(WindowFontSubstitute))
        return;
    // The face the default font resolves to now (its family may be an alias
    // such as "Sans Serif", which a family list would pass over).
    font.setFamilies({QFontInfo(font).family(), WindowFontSubstitute});
    QApplication::setFont(font);
}

} // namespace kw
