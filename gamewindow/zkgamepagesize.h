#pragma once

#include <QSize>
#include <QString>

// The window size a game page asks for through its address.
class ZKGamePageSize
{
public:
    // Smallest page area the window gives a page.
    static constexpr int MinPageWidth = 500;
    static constexpr int MinPageHeight = 300;
    // The title strip (30) and the bottom margin (3) below the page.
    static constexpr int StripAndMargin = 33;

    // Reads "width=", "height=", "sizeble=" and "full=" from the pieces of
    // `address` between "&"; each output is written only when the address
    // names it. A parameter right after the "?" shares its piece with the
    // path and reads as 0 or true.
    static void parseWindowParams(const QString &address, int &width, int &height, bool &sizeable, bool &full);
    // The fixed window size for a page that is not shown full size.
    static QSize fixedSize(int pageWidth, int pageHeight);
};
