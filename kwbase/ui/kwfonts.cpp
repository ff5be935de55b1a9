#include "kwfonts.h"

#include <QFont>
#include <QStringList>

namespace kw {

const QString DesignFontSubstitute = QStringLiteral("Noto Sans CJK SC");

void substituteDesignFonts()
{
    // Forms, style sheets and peers' chat fonts name the Windows font; this
    // machine has fonts-noto-cjk in its place.
    for (const QString &name : {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")})
        QFont::insertSubstitution(name, DesignFontSubstitute);
}

} // namespace kw
