// The client program's pictures, under img/ of its resources folder, and
// lorvanet.qrc listing them; the PNGs are committed beside it.
// Rounded buttons, white line icons on blue, presence dots.

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "outputs.h"
#include "painting.h"

namespace drawing {
namespace {

// The state suffixes of the pictures' names, as the windows' style sheets
// spell them.
const QStringList dash = {"-default", "-hover", "-click"};
// The position carries the meaning: Normal, Hover, Pressed. Reordering a list would store the
// pictures under each other's names. The notice pop-up's "查看" button asks for button_bottom with
// these endings.
const QStringList under = {"_default", "_hover", "_click"};
// The close button's style sheet in the notice pop-up names these three endings, so both places
// must change together.
const QStringList pub = {"_normal", "_hover", "_active"};
// Here the third picture stands for a checked button as well as a pressed one; the message
// centre's two tabs use it that way.
const QStringList check = {"-default", "-hover", "-check"};
const QStringList shot = {"", "-hover", "-check"};

// Presence dot: a coloured disc with a white ring and a small sign.
QImage presence(int size, const QString &kind)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    hint(p);
    // A kind without a colour of its own, such as the tray's "offline", gets the pale grey at the
    // end and also no sign further down.
    QColor c = kind == "online" ? QColor("#3cc24a") : kind == "game" ? QColor("#8a5cf0")
             : kind == "leave" ? QColor("#f5a623") : kind == "busy" ? QColor("#e8483b")
             : kind == "stealth" ? QColor("#9aa6b2") : QColor("#b9c2ca");
    // One pixel of margin keeps the white ring on the canvas: a 1.5-pixel pen centred on the edge
    // at 1 reaches out to 0.25.
    const qreal m = 1;
    QRectF r(m, m, size - 2 * m, size - 2 * m);
    // The light spot sits up and left of the middle by 15% of the size, 2.4 pixels for a 16-pixel
    // dot, which makes the disc look domed.
    QRadialGradient g(r.center() - QPointF(size * 0.15, size * 0.15), size * 0.7);
    g.setColorAt(0, c.lighter(130));
    g.setColorAt(1, c);
    p.setPen(QPen(Qt::white, size >= 14 ? 1.5 : 1));
    p.setBrush(g);
    p.drawEllipse(r);
    p.setPen(roundPen(Qt::white, size >= 14 ? 1.6 : 1.2));
    p.setBrush(Qt::NoBrush);
    const QPointF o = r.center();
    // The signs are given as fractions of the disc's half width, so they scale with it. At size 16
    // the centre is (8, 8) and k is 7, which starts the tick of "online" at x = 8 - 3.15 = 4.85.
    const qreal k = r.width() / 2;
    if (kind == "online") {
        p.drawPolyline(QPolygonF() << o + QPointF(-k * 0.45, 0) << o + QPointF(-k * 0.1, k * 0.35)
                                   << o + QPointF(k * 0.45, -k * 0.3));
    } else if (kind == "game") {
        // The play sign is filled, so the pen goes off; its width would otherwise swell the
        // triangle.
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF() << o + QPointF(-k * 0.3, -k * 0.45) << o + QPointF(k * 0.5, 0)
                                  << o + QPointF(-k * 0.3, k * 0.45));
    } else if (kind == "leave") {
        // Two clock hands, drawn as one line through the centre so that they join there.
        p.drawPolyline(QPolygonF() << o + QPointF(0, -k * 0.5) << o << o + QPointF(k * 0.4, k * 0.25));
    } else if (kind == "busy") {
        p.drawLine(o + QPointF(-k * 0.45, 0), o + QPointF(k * 0.45, 0));
    } else if (kind == "stealth") {
        // The brush was switched off before the signs, so this is a small ring and not a white
        // spot.
        p.drawEllipse(o, k * 0.4, k * 0.4);
    }
    return img;
}

// Pager arrows, 13 x 14: "first", "last" (previous), "next", "final".
QImage pagerArrow(const QString &kind, State s)
{
    QImage img = canvas(13, 14);
    QPainter p(&img);
    hint(p);
    QColor c = s == Hover ? Blue : s == Pressed ? BlueDark : QColor("#7d95a8");
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(0, 0, 13, 14), 2, 2);
    p.setBrush(Qt::white);
    // Two flags cover the four kinds: `left` is the direction and `bar` marks a jump to an end.
    // "last" is thus left without a bar and "final" right with one.
    const bool left = kind == "first" || kind == "last";
    const bool bar = kind == "first" || kind == "final";
    QPolygonF tri;
    if (left)
        tri << QPointF(3.5, 7) << QPointF(8.5, 3.5) << QPointF(8.5, 10.5);
    else
        tri << QPointF(9.5, 7) << QPointF(4.5, 3.5) << QPointF(4.5, 10.5);
    // The bar takes the room at the tip, so the triangle moves away by one pixel: a left tip goes
    // from 3.5 to 4.5, clear of the bar that ends at 4.
    if (bar)
        tri.translate(left ? 1.0 : -1.0, 0);
    p.drawPolygon(tri);
    if (bar)
        p.drawRect(left ? QRectF(2.5, 3.5, 1.5, 7) : QRectF(9, 3.5, 1.5, 7));
    return img;
}

// A window background: a blue title band of `band` pixels over a white body,
// outlined; used as nine-patch or unscaled.
QImage windowBack(int w, int h, int band, bool gradientBody = false)
{
    // The canvas starts white, which is already the finished body when no gradient is asked for.
    QImage img = canvas(w, h, Qt::white);
    QPainter p(&img);
    hint(p);
    QLinearGradient g(0, 0, 0, band);
    g.setColorAt(0, QColor("#3d9cee"));
    g.setColorAt(1, QColor("#2384dc"));
    p.fillRect(QRect(0, 0, w, band), g);
    if (gradientBody) {
        // The body's gradient starts at the band's lower edge and not at 0, so its tinted end
        // shows in full right below the band.
        QLinearGradient b(0, band, 0, h);
        b.setColorAt(0, QColor("#f4f9fe"));
        b.setColorAt(1, QColor("#ffffff"));
        p.fillRect(QRect(0, band, w, h - band), b);
    }
    // With smoothing on, a one-pixel line on whole coordinates would spread over two pixel rows.
    // Switched off, the outline stays sharp, which matters when the picture is stretched as a
    // nine-patch.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor("#1a6cb8"));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
    return img;
}

// Draws the state's tile first and the sign over it. An unknown kind gives the tile alone, without
// an error.
QImage toolIcon(const QString &kind, State s)
{
    QImage img = canvas(28, 28);
    QPainter p(&img);
    hint(p);
    // The normal state has no tile. Hover lays a faint white one over whatever is behind the
    // transparent picture, while pressed covers it with solid blue.
    if (s == Hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRoundedRect(QRectF(2, 2, 24, 24), 3, 3);
    } else if (s == Pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(Blue);
        p.drawRoundedRect(QRectF(2, 2, 24, 24), 3, 3);
    }
    QColor c = s == Normal ? QColor("#e6e6e6") : Qt::white;
    p.setPen(roundPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    if (kind == "rect") {
        p.drawRect(QRectF(7.5, 8.5, 13, 11));
    } else if (kind == "ellipse") {
        p.drawEllipse(QRectF(6.5, 8.5, 15, 11));
    } else if (kind == "arrow") {
        p.drawLine(QPointF(8, 20), QPointF(19, 9));
        // The brush is set only for the arrow's head; the shaft is a plain line and needs none.
        p.setBrush(c);
        p.drawPolygon(QPolygonF() << QPointF(20, 8) << QPointF(13.5, 10) << QPointF(18, 14.5));
    } else if (kind == "brush") {
        QPainterPath path(QPointF(7, 19));
        path.cubicTo(QPointF(10, 10), QPointF(14, 22), QPointF(21, 8));
        p.drawPath(path);
    } else if (kind == "char") {
        p.setFont(uiFont(16, true));
        p.drawText(QRect(0, 0, 28, 28), Qt::AlignCenter, "A");
    } else if (kind == "undo") {
        QPainterPath path(QPointF(9, 12));
        path.cubicTo(QPointF(13, 8), QPointF(21, 9), QPointF(20, 16));
        path.cubicTo(QPointF(19.5, 19), QPointF(17, 20.5), QPointF(14, 20.5));
        p.drawPath(path);
        // The brush must stay off until the curve is drawn, because Qt would fill the open path as
        // if it were closed. The head then sits around the curve's starting point (9, 12).
        p.setBrush(c);
        p.drawPolygon(QPolygonF() << QPointF(7, 9) << QPointF(12.5, 9.5) << QPointF(8.5, 14.5));
    } else if (kind == "save") {
        p.drawRoundedRect(QRectF(7.5, 7.5, 13, 13), 1.5, 1.5);
        p.drawRect(QRectF(10.5, 7.5, 7, 4));
        p.drawRect(QRectF(10, 15, 8, 5.5));
    } else if (kind == "exit") {
        // Red only in the normal state; on the hover and pressed tiles the cross is white like the
        // other signs.
        QPen red(s == Normal ? QColor("#ff6b5e") : Qt::white, 1.8);
        red.setCapStyle(Qt::RoundCap);
        p.setPen(red);
        p.drawLine(QPointF(9, 9), QPointF(19, 19));
        p.drawLine(QPointF(19, 9), QPointF(9, 19));
    } else if (kind.startsWith("char-")) {
        // These are dot diameters of 3, 6 and 9 pixels. Anything after "char-" other than "small"
        // or "mid" gets the largest. drawEllipse takes radii here, hence the halves.
        const qreal d = kind == "char-small" ? 3 : kind == "char-mid" ? 6 : 9;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(14, 14), d / 2, d / 2);
    }
    return img;
}

QImage finishButton(State s)
{
    // As high as the other tools and twice as wide. The 50 x 22 face leaves a margin of three
    // pixels on each side.
    QImage img = canvas(56, 28);
    QPainter p(&img);
    hint(p);
    QImage face = buttonFace(50, 22, s == Normal ? Normal : s, QString(), 3);
    p.drawImage(3, 3, face);
    p.setPen(roundPen(Qt::white, 1.8));
    // The tick ends at x = 19 and the words are centred in the box that starts at 20, so the two
    // do not touch.
    p.drawPolyline(QPolygonF() << QPointF(11, 14) << QPointF(14, 17) << QPointF(19, 11));
    p.setFont(uiFont(12, true));
    p.drawText(QRect(20, 3, 34, 22), Qt::AlignCenter, QString::fromUtf8("完成"));
    return img;
}

// Takes just the state, so it can be handed to states() as it stands, like finishButton and
// ignoreAllIcon.
QImage comboFrame(State s)
{
    QImage img = canvas(30, 24);
    QPainter p(&img);
    hint(p);
    p.setPen(QPen(s == Normal ? Line : s == Hover ? BlueLight : Blue, 1));
    p.setBrush(s == Pressed ? QColor("#f2f8fe") : Qt::white);
    // The half-pixel offset puts the one-pixel outline exactly on the outermost pixels; on whole
    // coordinates it would blur and be partly cut off.
    p.drawRoundedRect(QRectF(0.5, 0.5, 29, 23), 3, 3);
    return img;
}

// A filled triangle; the corners are given as fractions of the picture's size.
QImage triangle(int w, int h, QColor c, std::initializer_list<QPointF> corners)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    hint(p);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF polygon;
    // A corner of (0.25, 0.38) in a 16 x 16 picture lands at (4, 6.08). The polygon closes itself,
    // so the first corner is not repeated.
    for (const QPointF &corner : corners)
        polygon << QPointF(w * corner.x(), h * corner.y());
    p.drawPolygon(polygon);
    return img;
}

QImage downArrow(int w, int h, QColor c)
{
    return triangle(w, h, c, {{0.25, 0.38}, {0.75, 0.38}, {0.5, 0.66}});
}

// These are the corners of downArrow with x and y exchanged, so both arrows look equally heavy and
// equally centred.
QImage rightArrow(int w, int h, QColor c)
{
    return triangle(w, h, c, {{0.38, 0.25}, {0.38, 0.75}, {0.66, 0.5}});
}

// A glyph for the smaller icons of the other windows, drawn in `c` inside `r`.
void drawSymbol(QPainter &p, const QString &kind, const QRectF &r, const QColor &c)
{
    // The line grows with the box but not below 1.4 pixels: a 14-pixel box would give 1.27 and is
    // raised, a 32-pixel box gives about 2.9.
    p.setPen(roundPen(c, qMax<qreal>(1.4, r.width() / 11)));
    p.setBrush(Qt::NoBrush);
    const QPointF o = r.center();
    // Each drawn sign is laid out from the centre in units of half the width, in both directions.
    // The box should therefore be square; a flat one would let the strokes run out above and
    // below.
    const qreal k = r.width() / 2;
    // Text uses the pen set above, so it takes the sign's colour. The font is 90% of the box
    // height, cut to a whole number: 14 pixels give 12.
    auto letter = [&](const QString &t, bool bold, bool italic = false, bool under = false) {
        QFont f = uiFont(int(r.height() * 0.9), bold);
        f.setItalic(italic);
        f.setUnderline(under);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, t);
    };
    if (kind == "person") {
        p.drawEllipse(o + QPointF(0, -k * 0.35), k * 0.35, k * 0.35);
        // Arc angles are counted in sixteenths of a degree, from three o'clock and
        // counter-clockwise. 0 to 180 * 16 is the upper half, which makes the shoulders.
        p.drawArc(QRectF(o.x() - k * 0.75, o.y() + k * 0.1, k * 1.5, k * 1.4), 0, 180 * 16);
    } else if (kind == "game") {
        p.drawRoundedRect(QRectF(o.x() - k * 0.85, o.y() - k * 0.45, k * 1.7, k * 0.95), k * 0.35, k * 0.35);
        p.drawLine(o + QPointF(-k * 0.5, 0), o + QPointF(-k * 0.2, 0));
        p.drawLine(o + QPointF(-k * 0.35, -k * 0.15), o + QPointF(-k * 0.35, k * 0.15));
        // A point is drawn as wide as the pen, so the two buttons of the pad grow with the line
        // width.
        p.drawPoint(o + QPointF(k * 0.35, -k * 0.05));
        p.drawPoint(o + QPointF(k * 0.55, k * 0.12));
    } else if (kind == "clock") {
        p.drawEllipse(o, k * 0.8, k * 0.8);
        p.drawPolyline(QPolygonF() << o + QPointF(0, -k * 0.5) << o << o + QPointF(k * 0.35, k * 0.2));
    } else if (kind == "plus") {
        p.drawLine(o + QPointF(-k * 0.6, 0), o + QPointF(k * 0.6, 0));
        p.drawLine(o + QPointF(0, -k * 0.6), o + QPointF(0, k * 0.6));
    } else if (kind == "mail") {
        QRectF e(o.x() - k * 0.8, o.y() - k * 0.55, k * 1.6, k * 1.1);
        p.drawRect(e);
        p.drawPolyline(QPolygonF() << e.topLeft() << QPointF(o.x(), o.y() + k * 0.1) << e.topRight());
    } else if (kind == "coin") {
        p.drawEllipse(o, k * 0.8, k * 0.8);
        letter(QStringLiteral("¥"), true);
    } else if (kind == "globe") {
        p.drawEllipse(o, k * 0.8, k * 0.8);
        // The same height as the outer circle but less than half its width, so it reads as a
        // meridian of the globe.
        p.drawEllipse(o, k * 0.35, k * 0.8);
        p.drawLine(o + QPointF(-k * 0.8, 0), o + QPointF(k * 0.8, 0));
    } else if (kind == "doc") {
        p.drawRect(QRectF(o.x() - k * 0.6, o.y() - k * 0.8, k * 1.2, k * 1.6));
        for (int i = 0; i < 3; ++i)
            p.drawLine(o + QPointF(-k * 0.3, -k * 0.35 + i * k * 0.35), o + QPointF(k * 0.3, -k * 0.35 + i * k * 0.35));
    } else if (kind == "search") {
        p.drawEllipse(o + QPointF(-k * 0.15, -k * 0.15), k * 0.5, k * 0.5);
        p.drawLine(o + QPointF(k * 0.22, k * 0.22), o + QPointF(k * 0.75, k * 0.75));
    } else if (kind == "gear") {
        p.drawEllipse(o, k * 0.3, k * 0.3);
        for (int i = 0; i < 8; ++i) {
            // Eight teeth, 45 degrees apart. They begin at 0.55 k, just inside the ring of 0.58 k
            // drawn below, so no gap opens between ring and teeth.
            const qreal a = i * M_PI / 4;
            p.drawLine(o + QPointF(std::cos(a), std::sin(a)) * k * 0.55, o + QPointF(std::cos(a), std::sin(a)) * k * 0.85);
        }
        p.drawEllipse(o, k * 0.58, k * 0.58);
    } else if (kind == "bubble") {
        QPainterPath path;
        path.addRoundedRect(QRectF(o.x() - k * 0.8, o.y() - k * 0.65, k * 1.6, k * 1.05), k * 0.3, k * 0.3);
        p.drawPath(path);
        p.drawPolyline(QPolygonF() << o + QPointF(-k * 0.3, k * 0.4) << o + QPointF(-k * 0.45, k * 0.8)
                                   << o + QPointF(0, k * 0.4));
    } else if (kind == "power") {
        // Starts at 120 degrees and runs through 300, ending at 60. That leaves a gap of 60
        // degrees at the top, where the upright stroke passes.
        p.drawArc(QRectF(o.x() - k * 0.7, o.y() - k * 0.6, k * 1.4, k * 1.4), 120 * 16, 300 * 16);
        p.drawLine(o + QPointF(0, -k * 0.85), o + QPointF(0, -k * 0.1));
    } else if (kind == "pencil") {
        p.drawLine(o + QPointF(-k * 0.6, k * 0.6), o + QPointF(k * 0.55, -k * 0.55));
        p.drawLine(o + QPointF(-k * 0.6, k * 0.6), o + QPointF(-k * 0.7, k * 0.7));
        p.drawLine(o + QPointF(k * 0.25, -k * 0.75), o + QPointF(k * 0.75, -k * 0.25));
    } else if (kind == "shield") {
        p.drawPolygon(QPolygonF() << o + QPointF(0, -k * 0.85) << o + QPointF(k * 0.7, -k * 0.55)
                                  << o + QPointF(k * 0.55, k * 0.3) << o + QPointF(0, k * 0.85)
                                  << o + QPointF(-k * 0.55, k * 0.3) << o + QPointF(-k * 0.7, -k * 0.55));
    } else if (kind == "key") {
        p.drawEllipse(o + QPointF(-k * 0.4, 0), k * 0.35, k * 0.35);
        p.drawLine(o + QPointF(-k * 0.05, 0), o + QPointF(k * 0.8, 0));
        p.drawLine(o + QPointF(k * 0.55, 0), o + QPointF(k * 0.55, k * 0.35));
    } else if (kind == "exitdoor") {
        p.drawPolyline(QPolygonF() << o + QPointF(k * 0.1, -k * 0.8) << o + QPointF(-k * 0.7, -k * 0.8)
                                   << o + QPointF(-k * 0.7, k * 0.8) << o + QPointF(k * 0.1, k * 0.8));
        p.drawLine(o + QPointF(-k * 0.2, 0), o + QPointF(k * 0.8, 0));
        p.drawPolyline(QPolygonF() << o + QPointF(k * 0.45, -k * 0.35) << o + QPointF(k * 0.8, 0)
                                   << o + QPointF(k * 0.45, k * 0.35));
    } else if (kind == "headset") {
        p.drawArc(QRectF(o.x() - k * 0.7, o.y() - k * 0.75, k * 1.4, k * 1.4), 0, 180 * 16);
        p.drawRoundedRect(QRectF(o.x() - k * 0.8, o.y() - k * 0.05, k * 0.35, k * 0.6), 2, 2);
        p.drawRoundedRect(QRectF(o.x() + k * 0.45, o.y() - k * 0.05, k * 0.35, k * 0.6), 2, 2);
    } else if (kind == "keyboard") {
        p.drawRoundedRect(QRectF(o.x() - k * 0.85, o.y() - k * 0.5, k * 1.7, k * 1.0), 2, 2);
        p.drawLine(o + QPointF(-k * 0.45, k * 0.2), o + QPointF(k * 0.45, k * 0.2));
        for (int i = -1; i <= 1; ++i)
            p.drawPoint(o + QPointF(i * k * 0.4, -k * 0.15));
    } else if (kind == "speaker" || kind == "mute") {
        // The horn is common to both kinds; the sound waves or the cross follow.
        p.drawPolygon(QPolygonF() << o + QPointF(-k * 0.8, -k * 0.25) << o + QPointF(-k * 0.4, -k * 0.25)
                                  << o + QPointF(0, -k * 0.65) << o + QPointF(0, k * 0.65)
                                  << o + QPointF(-k * 0.4, k * 0.25) << o + QPointF(-k * 0.8, k * 0.25));
        if (kind == "speaker") {
            // From -50 degrees over a span of 100, so the wave lies evenly around three o'clock
            // and opens away from the horn.
            p.drawArc(QRectF(o.x() - k * 0.3, o.y() - k * 0.4, k * 0.8, k * 0.8), -50 * 16, 100 * 16);
            p.drawArc(QRectF(o.x() - k * 0.5, o.y() - k * 0.7, k * 1.3, k * 1.4), -50 * 16, 100 * 16);
        } else {
            p.drawLine(o + QPointF(k * 0.3, -k * 0.3), o + QPointF(k * 0.85, k * 0.3));
            p.drawLine(o + QPointF(k * 0.85, -k * 0.3), o + QPointF(k * 0.3, k * 0.3));
        }
    } else if (kind == "phone") {
        p.drawRoundedRect(QRectF(o.x() - k * 0.45, o.y() - k * 0.85, k * 0.9, k * 1.7), 2, 2);
        p.drawPoint(o + QPointF(0, k * 0.6));
    } else if (kind == "alert") {
        p.drawPolygon(QPolygonF() << o + QPointF(0, -k * 0.8) << o + QPointF(k * 0.85, k * 0.7)
                                  << o + QPointF(-k * 0.85, k * 0.7));
        p.drawLine(o + QPointF(0, -k * 0.3), o + QPointF(0, k * 0.2));
        p.drawPoint(o + QPointF(0, k * 0.45));
    } else if (kind == "smile") {
        p.drawEllipse(o, k * 0.8, k * 0.8);
        // From 200 degrees over 140 to 340, which passes six o'clock and so bends like a smile.
        p.drawArc(QRectF(o.x() - k * 0.45, o.y() - k * 0.35, k * 0.9, k * 0.8), 200 * 16, 140 * 16);
        p.drawPoint(o + QPointF(-k * 0.28, -k * 0.2));
        p.drawPoint(o + QPointF(k * 0.28, -k * 0.2));
    } else if (kind == "folder") {
        p.drawPolygon(QPolygonF() << o + QPointF(-k * 0.85, -k * 0.55) << o + QPointF(-k * 0.3, -k * 0.55)
                                  << o + QPointF(-k * 0.15, -k * 0.35) << o + QPointF(k * 0.85, -k * 0.35)
                                  << o + QPointF(k * 0.85, k * 0.65) << o + QPointF(-k * 0.85, k * 0.65));
    } else if (kind == "scissors") {
        p.drawEllipse(o + QPointF(-k * 0.45, k * 0.5), k * 0.25, k * 0.25);
        p.drawEllipse(o + QPointF(k * 0.45, k * 0.5), k * 0.25, k * 0.25);
        p.drawLine(o + QPointF(-k * 0.3, k * 0.3), o + QPointF(k * 0.5, -k * 0.8));
        p.drawLine(o + QPointF(k * 0.3, k * 0.3), o + QPointF(-k * 0.5, -k * 0.8));
    } else if (kind == "palette") {
        p.drawEllipse(o, k * 0.8, k * 0.7);
        // The three dabs keep their own colours whatever `c` is. A hovered or pressed button
        // therefore changes only the palette's outline.
        p.setBrush(QColor("#e8483b"));
        p.drawEllipse(o + QPointF(-k * 0.35, -k * 0.2), k * 0.15, k * 0.15);
        p.setBrush(QColor("#3cc24a"));
        p.drawEllipse(o + QPointF(0, -k * 0.35), k * 0.15, k * 0.15);
        p.setBrush(QColor("#2b8fe6"));
        p.drawEllipse(o + QPointF(k * 0.35, -k * 0.2), k * 0.15, k * 0.15);
    } else if (kind == "trash") {
        p.drawRect(QRectF(o.x() - k * 0.5, o.y() - k * 0.45, k * 1.0, k * 1.25));
        p.drawLine(o + QPointF(-k * 0.75, -k * 0.55), o + QPointF(k * 0.75, -k * 0.55));
        p.drawLine(o + QPointF(-k * 0.2, -k * 0.8), o + QPointF(k * 0.2, -k * 0.8));
    } else if (kind == "check") {
        p.drawPolyline(QPolygonF() << o + QPointF(-k * 0.6, 0) << o + QPointF(-k * 0.15, k * 0.45)
                                   << o + QPointF(k * 0.65, -k * 0.45));
    } else if (kind == "cross") {
        glyphClose(p, QRectF(o.x() - k * 0.5, o.y() - k * 0.5, k, k));
    } else if (kind == "male" || kind == "female") {
        // The circle sits a little down and to the left for both kinds, which makes room for the
        // arrow of "male" at the upper right.
        p.drawEllipse(o + QPointF(-k * 0.15, k * 0.15), k * 0.45, k * 0.45);
        if (kind == "male") {
            p.drawLine(o + QPointF(k * 0.2, -k * 0.2), o + QPointF(k * 0.75, -k * 0.75));
            p.drawPolyline(QPolygonF() << o + QPointF(k * 0.35, -k * 0.75) << o + QPointF(k * 0.75, -k * 0.75)
                                       << o + QPointF(k * 0.75, -k * 0.35));
        } else {
            p.drawLine(o + QPointF(-k * 0.15, k * 0.6), o + QPointF(-k * 0.15, k * 0.95));
        }
    } else if (kind == "list") {
        for (int i = -1; i <= 1; ++i)
            p.drawLine(o + QPointF(-k * 0.6, i * k * 0.45), o + QPointF(k * 0.6, i * k * 0.45));
    } else if (kind == "star") {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // Starts at twelve o'clock, since y grows downwards, and goes on in steps of 36
            // degrees. Even steps are points at 0.85 k, odd ones are notches at 0.38 k; with k = 7
            // that is 5.95 and 2.66 pixels.
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const qreal rr = (i % 2 ? 0.38 : 0.85) * k;
            star << o + QPointF(std::cos(a) * rr, std::sin(a) * rr);
        }
        p.setBrush(c);
        p.drawPolygon(star);
    } else {
        // A kind not known above is drawn as its own text. "B", "A" and "?" rely on this, and "I"
        // and "U" also get their slant and underline. A misspelt kind therefore shows up as a word
        // in the picture.
        letter(kind, true, kind == "I", kind == "U");
    }
}

// A square icon button with a glyph: flat and light, blue on hover, darker pressed.
QImage glyphButton(int w, int h, State s, const QString &kind, bool onDark = false)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    hint(p);
    QColor glyph = onDark ? QColor(Qt::white) : QColor("#4d6b82");
    if (s != Normal) {
        p.setPen(Qt::NoPen);
        p.setBrush(onDark ? QColor(255, 255, 255, s == Hover ? 50 : 90) : (s == Hover ? QColor("#e3f0fc") : QColor("#cfe4f8")));
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
        if (!onDark)
            glyph = s == Hover ? Blue : BlueDark;
    }
    // The sign takes 70% of the shorter side, centred both ways: a 22-pixel button gives a box of
    // 15.4 with 3.3 pixels around it. Using one length keeps the box square for drawSymbol.
    const qreal g = qMin(w, h) * 0.7;
    drawSymbol(p, kind, QRectF((w - g) / 2, (h - g) / 2, g, g), glyph);
    return img;
}

// A 16 x 16 menu icon.
QImage menuIcon(const QString &kind)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    hint(p);
    // One pixel of margin on each side. At this size drawSymbol uses its smallest line width.
    drawSymbol(p, kind, QRectF(1, 1, 14, 14), QColor("#2b6ea8"));
    return img;
}

// A tab of the friends window's top strip: white with a blue underline when chosen.
QImage tabFace(int w, int h, State s, const QString &kind)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    hint(p);
    // The normal tab has no face of its own, so the window's blue band shows through. Pressed adds
    // a white line over the lowest three pixels, rows 33 to 35 of a 36-pixel tab.
    if (s != Normal) {
        p.fillRect(QRect(0, 0, w, h), s == Hover ? QColor(255, 255, 255, 50) : QColor(255, 255, 255, 90));
        if (s == Pressed)
            p.fillRect(QRect(0, h - 3, w, 3), Qt::white);
    }
    const qreal g = h * 0.62;
    // Raised by one pixel to balance the line below. It is placed alike in every state, so the
    // symbol does not jump when a tab is chosen.
    drawSymbol(p, kind, QRectF((w - g) / 2, (h - g) / 2 - 1, g, g), Qt::white);
    return img;
}

// The history button of the chat window's tool bar (75 x 21): clock and words.
QImage historyButton(State s)
{
    const int w = 75, h = 21;
    // An empty kind has no text to draw, so this gives the state's tile alone; clock and words are
    // then placed by hand, side by side.
    QImage img = glyphButton(w, h, s, QString());
    QPainter p(&img);
    hint(p);
    // The same colours glyphButton gives its signs, so this button matches its neighbours on the
    // tool bar.
    const QColor ink = s == Normal ? QColor("#4d6b82") : s == Hover ? Blue : BlueDark;
    drawSymbol(p, "clock", QRectF(4, 3, 15, 15), ink);
    p.setPen(ink);
    p.setFont(uiFont(12));
    // The words start three pixels after the clock's box, which ends at x = 19.
    p.drawText(QRect(22, 0, w - 24, h), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8("消息记录"));
    return img;
}

// The about box's background at its own size (380 x 270): the title band of
// 40 pixels, under it a banner with the program's icon and name down to the
// text block, then the white body.
QImage aboutBack()
{
    QImage img = windowBack(380, 270, 40, true);
    QPainter p(&img);
    hint(p);
    // One pixel in from the left and right, so that filling it leaves the window's outline
    // standing.
    const QRectF banner(1, 40, 378, 76);
    QLinearGradient g(banner.topLeft(), banner.bottomLeft());
    g.setColorAt(0, QColor("#e3f1fd"));
    g.setColorAt(1, QColor("#f8fbfe"));
    p.fillRect(banner, g);
    // The clip holds for the circles only. Without the restore below it would also cut the icon,
    // the texts and the dividing line wherever they leave the banner.
    p.save();
    p.setClipRect(banner);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        // Each circle is larger and less transparent than the one before, with radii 22 to 37 and
        // opacities 14 to 29 of 255. The last reaches x = 401, past the banner's edge at 379, and
        // is cut there.
        p.setBrush(QColor(43, 143, 230, 14 + i * 5));
        p.drawEllipse(QPointF(250 + i * 38, 62 + (i % 2) * 28), 22 + i * 5, 22 + i * 5);
    }
    p.restore();
    p.drawImage(QPointF(65, 50), programIcon(56));
    p.setPen(BlueDark);
    p.setFont(uiFont(26, true));
    p.drawText(QRectF(134, 46, 240, 36), Qt::AlignLeft | Qt::AlignVCenter, "Lorvanet");
    p.setPen(QColor("#5f7a90"));
    p.setFont(uiFont(14));
    p.drawText(QRectF(136, 80, 240, 24), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("游戏中心 · 好友 · 聊天"));
    p.setPen(QPen(Line, 1));
    // At 115.5 the line fills exactly pixel row 115, the last one of the banner; at a whole number
    // it would blur across two rows.
    p.drawLine(QPointF(1, 115.5), QPointF(379, 115.5));
    return img;
}

// The message box's "ignore all" tool button (16 x 16) on its blue title
// band: two white ticks, brighter on hover, pressed a little lower.
QImage ignoreAllIcon(State s)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    hint(p);
    if (s != Normal) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, s == Hover ? 60 : 90));
        p.drawRoundedRect(QRectF(0, 0, 16, 16), 3, 3);
    }
    p.setPen(roundPen(QColor(255, 255, 255, s == Normal ? 215 : 255), 1.6));
    // The ticks move down by one pixel when pressed while the tile stays in place, which gives the
    // look of a push.
    const qreal dy = s == Pressed ? 1 : 0;
    p.drawPolyline(QPolygonF() << QPointF(2, 8.5 + dy) << QPointF(4.8, 11.3 + dy) << QPointF(9.5, 5.2 + dy));
    // The second tick's first leg is only a stub, so it reads as standing partly behind the first
    // tick.
    p.drawPolyline(QPolygonF() << QPointF(7.2, 10.6 + dy) << QPointF(8, 11.3 + dy) << QPointF(13.8, 4.2 + dy));
    return img;
}

// The picture of an empty list: a pale tile with a sign on it (drawn in the
// tile's outline pen) over a grey caption from y = `captionTop`.
QImage emptyListPicture(int w, int h, const QRectF &tile, qreal radius, const Glyph &sign, int captionTop,
                        const QString &caption)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    hint(p);
    p.setPen(QPen(Line, 2));
    p.setBrush(BluePale);
    p.drawRoundedRect(tile, radius, radius);
    // The sign is called while the outline's pen and the pale brush are still set, and it may
    // change them. The caption's pen and font are therefore set after it.
    sign(p, tile);
    p.setPen(QColor("#93a7b2"));
    p.setFont(uiFont(13));
    p.drawText(QRect(0, captionTop, w, 24), Qt::AlignCenter, caption);
    return img;
}

// The last cell of the settings window's head-photo table: the entry to the
// custom-avatar page, a pale tile with a dashed outline, a plus and a label.
QImage customAvatarEntry(int size)
{
    QImage img = canvas(size, size, Qt::white);
    QPainter p(&img);
    hint(p);
    // A floating-point copy, so the fractions below are not cut to whole pixels.
    const qreal s = size;
    p.fillRect(img.rect(), BluePale);
    QPen dash(BlueLight, 1.5, Qt::DashLine);
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 2, s - 4, s - 4), 5, 5);
    QPen plus(Blue, 3);
    plus.setCapStyle(Qt::RoundCap);
    p.setPen(plus);
    // The upright runs from 18% to 52% of the height and the bar crosses at 35%, its middle. At 60
    // pixels that is 10.8 to 31.2 with the bar at 21, above the label that starts at 34.8.
    p.drawLine(QPointF(s / 2, s * 0.18), QPointF(s / 2, s * 0.52));
    p.drawLine(QPointF(s * 0.33, s * 0.35), QPointF(s * 0.67, s * 0.35));
    p.setPen(BlueDark);
    // A fifth of the tile, 12 at 60 pixels, but not below 8, so that the label stays legible on a
    // small tile.
    p.setFont(uiFont(qMax(8, size / 5)));
    p.drawText(QRectF(0, s * 0.58, s, s * 0.34), Qt::AlignCenter, QString::fromUtf8("自定义"));
    return img;
}

// The chat window's split send button: the left half carries the button's
// caption, the right half opens the send-key menu; they meet square.
void drawChatSendButton()
{
    const QStringList suffixes = {"", "_hover", "_click"};
    // The face is drawn six pixels wider than needed and then cut, so its rounded right corners
    // fall away and the edge is square.
    states("chat/button-02-left", suffixes, [](State s) { return buttonFace(62, 24, s).copy(0, 0, 56, 24); });
    states("chat/button-02-right", suffixes, [](State s) {
        // The mirror case: the cut starts at x = 6, which removes the rounded left corners. Both
        // halves together are 56 + 19 = 75 pixels wide.
        QImage img = buttonFace(25, 24, s).copy(6, 0, 19, 24);
        QPainter p(&img);
        p.setPen(QPen(QColor(255, 255, 255, 120), 1));
        // A half-transparent line on the left edge parts the halves, stopping four pixels short of
        // the top and bottom.
        p.drawLine(QPointF(0.5, 4), QPointF(0.5, 20));
        p.drawImage(0, 0, downArrow(19, 24, Qt::white));
        return img;
    });
}

// Buttons several windows share.
void drawSharedButtons()
{
    states("pub_btn/button_bottom", under, [](State s) { return buttonFace(70, 24, s); });
    // The pop-up notice and the message centre both load these close buttons, so a change here
    // shows in both windows.
    states("pub_btn/button_close", pub, [](State s) { return titleButton(35, 22, s, glyphClose, true); });
    states("pub_btn/button_min", pub, [](State s) { return titleButton(35, 22, s, glyphMin, false); });
    // The third ending is spelled "-clicked", which none of the shared lists has, so the list is
    // written out here.
    states("pub_btn/close-zhijiao", {"-normal", "-hover", "-clicked"},
           [](State s) { return titleButton(35, 22, s, glyphClose, true); });
    states("small/button_bottom", under, [](State s) { return buttonFace(60, 22, s); });
}

void drawLoginWindow()
{
    states("login/close", check, [](State s) { return titleButton(36, 28, s, glyphClose, true); });
    states("login/minimize", check, [](State s) { return titleButton(36, 28, s, glyphMin, false); });
    states("login/login", {"-default", "-hover", "-clicked"}, [](State s) {
        // A radius of 19 is half of 38, so the button becomes a full disc.
        QImage img = buttonFace(38, 38, s, QString(), 19);
        QPainter p(&img);
        hint(p);
        p.setPen(roundPen(Qt::white, 2.4));
        p.drawLine(QPointF(11, 19), QPointF(26, 19));
        // The head's middle point (26, 19) is the shaft's end, so the two strokes meet without a
        // gap.
        p.drawPolyline(QPolygonF() << QPointF(20, 13) << QPointF(26, 19) << QPointF(20, 25));
        return img;
    });
    states("login/cancel", check, [](State s) {
        QImage img = lightFace(38, 38, s, 19);
        QPainter p(&img);
        hint(p);
        QPen pen(Blue, 2.2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(13, 13), QPointF(25, 25));
        p.drawLine(QPointF(25, 13), QPointF(13, 25));
        return img;
    });
    states("login/input", check, [](State s) {
        QImage img = canvas(192, 36);
        QPainter p(&img);
        hint(p);
        // The outline goes from grey through light blue to full blue, the same steps comboFrame
        // uses for the settings window.
        p.setPen(QPen(s == Normal ? Line : s == Hover ? BlueLight : Blue, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0.5, 0.5, 191, 35), 4, 4);
        return img;
    });
    // Two values by two looks give four files, such as checkbox-select-hover.png. The value is
    // shown by the fill and the tick, hovering by the outline alone.
    for (const QString &sel : {QString("not"), QString("select")}) {
        for (int hov = 0; hov < 2; ++hov) {
            QImage img = canvas(14, 14);
            QPainter p(&img);
            hint(p);
            p.setPen(QPen(hov ? Blue : QColor("#8aa4b8"), 1));
            p.setBrush(sel == "select" ? Blue : QColor(Qt::white));
            p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2.5, 2.5);
            if (sel == "select") {
                p.setPen(roundPen(Qt::white, 1.8));
                p.drawPolyline(QPolygonF() << QPointF(3.5, 7) << QPointF(6, 9.5) << QPointF(10.5, 4.5));
            }
            p.end();
            save(QString("login/checkbox-%1-%2.png").arg(sel, hov ? "hover" : "default"), img);
        }
    }
    {
        // The login window's default background: sky gradient with soft light shapes.
        QImage img = canvas(800, 440);
        QPainter p(&img);
        hint(p);
        // Runs from corner to corner, so the light end lies at the bottom right.
        QLinearGradient g(0, 0, 800, 440);
        g.setColorAt(0, QColor("#1c6fc4"));
        g.setColorAt(0.55, QColor("#3a9cf0"));
        g.setColorAt(1, QColor("#7cc4fa"));
        p.fillRect(img.rect(), g);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 7; ++i) {
            // Seven circles at three heights in turn (60, 130, 200), each larger and a little less
            // transparent. The last, at x = 780 with radius 104, is cut by the picture's right
            // edge.
            p.setBrush(QColor(255, 255, 255, 18 + i * 4));
            p.drawEllipse(QPointF(120 + i * 110, 60 + (i % 3) * 70), 50 + i * 9, 50 + i * 9);
        }
        p.setPen(Qt::white);
        QFont f = uiFont(44, true);
        p.setFont(f);
        p.drawText(QRect(0, 90, 800, 70), Qt::AlignCenter, "Lorvanet");
        p.setFont(uiFont(18));
        p.setPen(QColor(255, 255, 255, 210));
        p.drawText(QRect(0, 160, 800, 40), Qt::AlignCenter, QString::fromUtf8("游戏中心 · 好友 · 聊天"));
        p.end();
        save("login/background.png", img);
        // The band behind the fields is dark enough for the white check-box and link texts.
        QImage band = canvas(800, 121);
        QPainter q(&band);
        QLinearGradient bg(0, 0, 0, 121);
        bg.setColorAt(0, QColor("#15508f"));
        bg.setColorAt(1, QColor("#1d66b3"));
        q.fillRect(band.rect(), bg);
        q.setPen(QColor(255, 255, 255, 60));
        // A faint light line along the top edge sets the band off from the background above it.
        q.drawLine(0, 0, 800, 0);
        q.end();
        save("login/login-back.png", band);
        // Sits at the top-right corner; the brand stays clear of the two 36-pixel title buttons.
        QImage base = canvas(200, 28);
        QPainter b(&base);
        hint(b);
        b.setPen(QColor(255, 255, 255, 220));
        b.setFont(uiFont(12, true));
        // Right-aligned in the first 120 of 200 pixels. The 80 left over hold the two title
        // buttons, which need 72.
        b.drawText(QRect(0, 0, 120, 28), Qt::AlignRight | Qt::AlignVCenter, "Lorvanet");
        b.end();
        save("login/base.png", base);
    }
    save("login/help-back.png", windowBack(420, 320, 30, true));
}

// The presence dots of the login window's and the friends window's status menus.
void drawPresenceDots()
{
    // One 16-pixel dot is stored under two names, since the windows differ in folder and in hyphen
    // or underscore. "offline" has no file here; only the tray draws it.
    for (const QString &k : {QString("online"), QString("game"), QString("leave"), QString("busy"), QString("stealth")}) {
        save("login/status-" + k + ".png", presence(16, k));
        save("main/status_" + k + ".png", presence(16, k));
    }
}

// The tray's presence icons, a head photo with the presence dot (its top half
// grey while not seen online), and the program's icon.
void drawTrayIcons()
{
    for (const QString &k : {QString("online"), QString("game"), QString("leave"), QString("busy"), QString("stealth"),
                             QString("offline")}) {
        QImage icon = canvas(32, 32);
        QPainter p(&icon);
        hint(p);
        p.drawImage(0, 0, headPhoto(1, 32).scaled(32, 32));
        // The dot fills the lower right quarter of the 32-pixel icon, so it lies wholly below the
        // rows that may be greyed next.
        p.drawImage(16, 16, presence(16, k));
        p.end();
        if (k == "offline" || k == "stealth") {
            // Rows 0 to 15 lose their colour and the dot below keeps its own, so "stealth" and
            // "offline" stay distinguishable by it.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 32; ++x) {
                    QColor c = icon.pixelColor(x, y);
                    int grey = qGray(c.rgb());
                    // Alpha is carried over unchanged; without it the transparent parts around the
                    // photo would become solid.
                    icon.setPixelColor(x, y, QColor(grey, grey, grey, c.alpha()));
                }
        }
        save("zkicon/icon-" + k + ".ico", icon);
    }
    {
        // One drawing is saved in two formats. The message centre loads the .ico as its window
        // icon.
        const QImage icon = programIcon(32);
        save("zkicon/xiangmu.ico", icon);
        save("zkicon/xiangmu.png", icon);
    }
}

// The 13 default head photos in two sizes.
void drawDefaultHeadPhotos()
{
    // Counts from 1. The name 14_60.png belongs to the custom-avatar entry in drawSettingsWindow,
    // so a fourteenth photo would be overwritten by it.
    for (int n = 1; n <= 13; ++n) {
        save(QString("headphoto/%1_60.png").arg(n), headPhoto(n, 60));
        save(QString("headphoto/%1_22.png").arg(n), headPhoto(n, 22));
    }
}

// The message box, its pager and the notices.
void drawMessageBox()
{
    for (const QString &k : {QString("first"), QString("last"), QString("next"), QString("final")})
        states("msgbox/" + k, under, [k](State s) { return pagerArrow(k, s); });
    {
        // Pop-up notice: blue heading band of 26 pixels, white body, outlined.
        QImage img = windowBack(250, 170, 26, true);
        // The pop-up paints this picture unscaled at its origin, so the size must stay equal to
        // the 250 x 170 fixed in ZKPushmsgTypeWidget.
        save("msgbox/msgpopup.png", img);
        save("msgbox/msgbox_back.png", windowBack(560, 500, 30, true));
        save("msgbox/msgnoticebox.png", windowBack(220, 100, 36, true));
        // The last numbers here and for the hover picture, 3 and 5, equal the border slices in the
        // message centre's style sheet. Changing one side alone would cut through the rounded
        // corners and stretch them.
        QImage content = lightFace(20, 20, Normal, 3);
        save("msgbox/content-default.png", content);
        save("msgbox/content-click.png", lightFace(20, 20, Hover, 5));
        // The two lines meet at (80, 58), which makes the tile look like a closed envelope. They
        // use the outline pen left by emptyListPicture.
        save("msgbox/nonews.png", emptyListPicture(160, 120, QRectF(40, 20, 80, 56), 6, [](QPainter &p, const QRectF &) {
            p.drawLine(QPointF(40, 40), QPointF(80, 58));
            p.drawLine(QPointF(120, 40), QPointF(80, 58));
        }, 86, QString::fromUtf8("暂无消息")));
        // Drawn in a function called on the spot, so the painter's life ends there and the
        // finished image is what gets saved.
        save("msgbox/addInfo.png", [] {
            QImage img = canvas(32, 32);
            QPainter p(&img);
            hint(p);
            p.drawImage(0, 0, headPhoto(1, 32));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor("#3cc24a"));
            // A 14-pixel disc centred on (24, 24), the point where the two strokes of the plus
            // cross.
            p.drawEllipse(QRectF(17, 17, 14, 14));
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(QPointF(24, 20), QPointF(24, 28));
            p.drawLine(QPointF(20, 24), QPointF(28, 24));
            return img;
        }());
        // The centre's two tab buttons: labelled in every state, filled when chosen.
        // Drawn at the buttons' own size (104 x 52), the face standing in
        // the lower part of the tab row.
        auto tabFace = [](State s, const QString &text) {
            // Within this function the lambda hides the free function tabFace, which draws the
            // friends window's tabs.
            QImage img = canvas(104, 52);
            QPainter p(&img);
            hint(p);
            // The chosen tab gets its text from buttonFace; the other states write it themselves
            // in the same 96 x 34 box.
            if (s == Pressed) {
                p.drawImage(4, 12, buttonFace(96, 34, s, text));
                return img;
            }
            p.drawImage(4, 12, lightFace(96, 34, s));
            p.setPen(Blue);
            p.setFont(uiFont(14, true));
            p.drawText(QRect(4, 12, 96, 34), Qt::AlignCenter, text);
            return img;
        };
        states("msgbox/notice", check, [tabFace](State s) { return tabFace(s, QString::fromUtf8("通知")); });
        states("msgbox/msg", check, [tabFace](State s) { return tabFace(s, QString::fromUtf8("消息")); });
        states("msgbox/ignoreall", dash, ignoreAllIcon);
        states("msgbox/ignoresingle", dash, [](State s) { return titleButton(16, 16, s, glyphClose, false, QColor("#8aa4b8")); });
        // Hover and pressed share one picture; only the normal arrow is grey.
        states("msgbox/icon-combo", dash, [](State s) { return rightArrow(16, 16, s == Normal ? QColor("#8aa4b8") : Blue); });
    }
}

void drawFriendsWindow()
{
    // The blue band reaches under the page buttons, whose white symbols it carries.
    save("main/label_main_bg.png", windowBack(280, 620, 158, true));
    states("main/button_minimize", pub, [](State s) { return titleButton(28, 22, s, glyphMin, false); });
    states("main/button_close", pub, [](State s) { return titleButton(28, 22, s, glyphClose, true); });
    // The font is 1.6 times the height of the given box and the box is widened by four pixels each
    // way, since the question mark would otherwise be cut at its edges.
    states("main/btn-help", dash, [](State s) { return titleButton(28, 22, s, [](QPainter &p, const QRectF &r) {
        p.setFont(uiFont(int(r.height() * 1.6), true));
        p.drawText(r.adjusted(-4, -4, 4, 4), Qt::AlignCenter, "?");
    }, false); });
    // The first name of a pair goes into the file name, the second is the symbol: the tab "his"
    // shows a clock.
    for (const auto &tab : {qMakePair(QString("contact"), QString("person")), qMakePair(QString("game"), QString("game")),
                            qMakePair(QString("his"), QString("clock"))})
        states("main/notes_" + tab.first, under, [tab](State s) { return tabFace(90, 36, s, tab.second); });
    for (const auto &b : {qMakePair(QString("add"), QString("plus")), qMakePair(QString("msg"), QString("mail")),
                          qMakePair(QString("money"), QString("coin")), qMakePair(QString("plat"), QString("globe"))})
        states("main/bottom_" + b.first, under, [b](State s) { return glyphButton(28, 28, s, b.second); });
    states("main/main_oa", under, [](State s) { return glyphButton(28, 28, s, "doc"); });
    // The search button is also saved without an ending, with the same look as its normal state.
    save("main/button_search.png", glyphButton(22, 22, Normal, "search"));
    states("main/button_search", under, [](State s) { return glyphButton(22, 22, s, "search"); });
    save("main/button_left_default.png", glyphButton(22, 22, Normal, "list"));
    save("main/button_left_hover.png", glyphButton(22, 22, Hover, "list"));
    states("main/button_signature", {"_normal", "_hover", "_active"}, [](State s) {
        QImage img = canvas(160, 22);
        // The normal picture stays fully transparent, so the text stands directly on the window
        // until the mouse comes over it.
        if (s == Normal)
            return img;
        QPainter p(&img);
        hint(p);
        p.setPen(QPen(s == Hover ? QColor(255, 255, 255, 160) : Blue, 1));
        p.setBrush(s == Hover ? QColor(255, 255, 255, 30) : QColor(Qt::white));
        p.drawRoundedRect(QRectF(0.5, 0.5, 159, 21), 3, 3);
        return img;
    });
    // File name and symbol in pairs. "i" and "?" are no symbols of drawSymbol but are drawn as
    // letters; the others must match one of its kinds exactly.
    const QList<QPair<QString, QString>> menu = {
        {"about", "i"},       {"bbs", "bubble"},    {"exit", "power"},    {"feedback", "pencil"},
        {"help", "?"},        {"indulge", "clock"}, {"info", "person"},   {"logout", "exitdoor"},
        {"password", "key"},  {"safe", "shield"},   {"safeweb", "globe"}, {"service", "headset"},
        {"setup", "gear"}};
    for (const auto &m : menu)
        save("main/ico_menu_" + m.first + ".png", menuIcon(m.second));
    // Despite its file name this arrow points to the right; the one below points down.
    save("main/label_up_arrow.png", rightArrow(12, 12, QColor("#5f7a90")));
    save("main/label_down_arrow.png", downArrow(12, 12, QColor("#5f7a90")));
}

void drawChatWindow()
{
    // "overline" carries an underlined U. The letters reach the text branch of drawSymbol, while
    // "palette" is a drawn symbol.
    for (const auto &f : {qMakePair(QString("bold"), QString("B")), qMakePair(QString("italic"), QString("I")),
                          qMakePair(QString("overline"), QString("U")), qMakePair(QString("color"), QString("palette"))})
        states("chat/" + f.first, dash, [f](State s) { return glyphButton(24, 24, s, f.second); });
    states("chat/button-01", {"", "-hover", "-click"}, [](State s) { return buttonFace(70, 24, s); });
    const QList<QPair<QString, QString>> chatIcons = {
        {"icon-01", "A"}, {"icon-02", "smile"}, {"icon-03", "folder"}, {"icon-04", "scissors"}};
    for (const auto &i : chatIcons)
        states("chat/" + i.first, {"", "-hover", "-click"}, [i](State s) { return glyphButton(28, 28, s, i.second); });
    states("chat/icon-07-msghis", dash, [](State s) { return historyButton(s); });
    // The same warning sign is saved again below as msg-offline.png, so a change to "alert" alters
    // both.
    save("chat/ico_messagebox_complain.png", menuIcon("alert"));
    save("chat/ico_messagebox_email.png", menuIcon("mail"));
    save("chat/ico_messagebox_phone.png", menuIcon("phone"));
    save("chat/msg-offline.png", menuIcon("alert"));
    // The background, stretched as a nine-patch.
    save("chat/chat_back.png", windowBack(400, 420, 100, true));
    states("chat/button_max", pub, [](State s) { return titleButton(35, 22, s, glyphMax, false); });
    states("chat/button_restore", pub, [](State s) { return titleButton(35, 22, s, glyphRestore, false); });
    // The send button is drawn apart because its two halves have to be cut to fit each other.
    drawChatSendButton();
}

// The game list's pictures and the game window's.
void drawGameWindows()
{
    {
        QImage icon = canvas(48, 48);
        QPainter p(&icon);
        hint(p);
        QLinearGradient g(0, 0, 0, 48);
        g.setColorAt(0, QColor("#7cc4fa"));
        g.setColorAt(1, BlueDark);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1, 1, 46, 46), 10, 10);
        // The pad's 32-pixel box leaves eight pixels on every side of the 48-pixel icon.
        drawSymbol(p, "game", QRectF(8, 8, 32, 32), Qt::white);
        p.end();
        save("game/gameicon-default.png", icon);
    }
    for (const auto &badge : {qMakePair(QString("played"), QString::fromUtf8("玩过")),
                              qMakePair(QString("recommend"), QString::fromUtf8("推荐"))}) {
        QImage img = canvas(32, 16);
        QPainter p(&img);
        hint(p);
        p.setPen(Qt::NoPen);
        // Green for "played"; a badge added to the list gets the orange unless it is given a
        // colour here.
        p.setBrush(badge.first == "played" ? QColor("#3cc24a") : QColor("#f5a623"));
        p.drawRoundedRect(QRectF(0, 0, 32, 16), 3, 3);
        p.setPen(Qt::white);
        p.setFont(uiFont(10, true));
        p.drawText(QRect(0, 0, 32, 16), Qt::AlignCenter, badge.second);
        p.end();
        save("game/" + badge.first + ".png", img);
    }
    // The backgrounds, stretched as nine-patches.
    save("game/game_back.png", windowBack(300, 200, 30));
    save("game/popup_back.png", windowBack(300, 200, 26, true));
    states("game/button_close", pub, [](State s) { return titleButton(35, 22, s, glyphClose, true); });
    // The game window's minimise button, and its maximise button in both states.
    states("game/button_mini", pub, [](State s) { return titleButton(26, 22, s, glyphMin, false); });
    states("game/button_restore_normal2all", {"", "_hover", "_active"},
           [](State s) { return titleButton(26, 22, s, glyphMax, false); });
    states("game/button_restore_all2normal", {"", "_hover", "_active"},
           [](State s) { return titleButton(26, 22, s, glyphRestore, false); });
}

// The about box, the add-friend and find windows, the card.
void drawContactWindows()
{
    save("about/about.png", aboutBack());
    // Window-sized, with a band under the white texts of each window: the
    // add window's name row, the find window's heading, the card's nick.
    save("add/add-back.png", windowBack(460, 352, 146, true));
    save("add/find_back.png", windowBack(560, 320, 116, true));
    save("add/find_man_base.png", windowBack(380, 460, 190, true));
    {
        // The same window as for a man, with only the band painted over, so sizes and outline
        // cannot drift apart.
        QImage woman = windowBack(380, 460, 190, true);
        QPainter p(&woman);
        QLinearGradient g(0, 0, 0, 190);
        g.setColorAt(0, QColor("#f58bb0"));
        g.setColorAt(1, QColor("#e0668f"));
        // Starts at (1, 1) and is 378 wide, which leaves the blue outline at the top and sides
        // uncovered.
        p.fillRect(QRect(1, 1, 378, 189), g);
        p.end();
        save("add/find_woman_base.png", woman);
    }
    // On a white disc: the add-friend window shows them on its blue band,
    // the card and the find result on white.
    const auto sexMark = [](const char *symbol, const QColor &colour) {
        QImage i = canvas(16, 16);
        QPainter p(&i);
        hint(p);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0, 0, 16, 16));
        // The 12-pixel box leaves two pixels of the white disc around the symbol.
        drawSymbol(p, symbol, QRectF(2, 2, 12, 12), colour);
        return i;
    };
    save("add/sex_man.png", sexMark("male", QColor("#2b8fe6")));
    save("add/sex_woman.png", sexMark("female", QColor("#e0668f")));
    // This and the reject mark share one layout, a disc of 22 pixels with a 14-pixel symbol box in
    // its middle; just colour and symbol differ.
    save("add/add_friend_confirm.png", [] { QImage i = canvas(24, 24); QPainter p(&i); hint(p); p.setPen(Qt::NoPen); p.setBrush(QColor("#3cc24a")); p.drawEllipse(QRectF(1, 1, 22, 22)); drawSymbol(p, "check", QRectF(5, 5, 14, 14), Qt::white); return i; }());
    save("add/add_friend_reject.png", [] { QImage i = canvas(24, 24); QPainter p(&i); hint(p); p.setPen(Qt::NoPen); p.setBrush(QColor("#e8483b")); p.drawEllipse(QRectF(1, 1, 22, 22)); drawSymbol(p, "cross", QRectF(5, 5, 14, 14), Qt::white); return i; }());
    states("add/btn_search", under, [](State s) { return buttonFace(70, 24, s); });
    states("add/find_search_add", under, [](State s) { return glyphButton(24, 24, s, "plus"); });
    states("add/find_search_result", under, [](State s) { return glyphButton(24, 24, s, "person"); });
}

void drawSettingsWindow()
{
    // Two names for the same pencil, so the mail and the phone button can be given different
    // pictures without touching a style sheet.
    states("settings/button_setup_mailedit", pub, [](State s) { return glyphButton(22, 22, s, "pencil"); });
    states("settings/button_setup_phoneedit", pub, [](State s) { return glyphButton(22, 22, s, "pencil"); });
    save("settings/ico_menu_hotkey.png", menuIcon("keyboard"));
    save("settings/ico_menu_sound.png", menuIcon("speaker"));
    save("settings/icon_setup_sound_open.png", glyphButton(24, 24, Normal, "speaker"));
    save("settings/icon_setup_sound_off.png", glyphButton(24, 24, Normal, "mute"));
    save("settings/label_setup_key_bg.png", lightFace(352, 196, Normal, 4));
    save("settings/label_setup_sound_bg.png", lightFace(352, 196, Normal, 4));
    // The chosen row has a three-pixel blue bar on its left edge; the hover picture below is a
    // paler fill without the bar.
    save("settings/left_select_click.png", [] { QImage i = canvas(120, 32, QColor("#dcecfb")); QPainter p(&i); p.fillRect(0, 0, 3, 32, Blue); return i; }());
    save("settings/left_select_hover.png", canvas(120, 32, QColor("#eef6fd")));
    save("settings/myinfo_mood_default.png", lightFace(300, 60, Normal, 3));
    save("settings/myinfo_nick_default.png", lightFace(200, 26, Normal, 3));
    {
        // 432 x 185: a #EFF7FA panel of 394 x 147 at (19, 19) in a soft grey shadow.
        QImage img = canvas(432, 185);
        QPainter p(&img);
        for (int i = 0; i < 19; ++i) {
            QColor c("#202020");
            // The opacity grows with the square of the step, from about 0.0005 at the outer edge
            // to 0.17 next to the panel, so the shadow fades out softly.
            c.setAlphaF(0.17 * (i + 1) / 19.0 * (i + 1) / 19.0);
            p.setPen(c);
            // Each frame is one pixel further in on all sides. After 19 of them the next free
            // pixel is (19, 19), where the panel begins.
            p.drawRect(i, i, 431 - 2 * i, 184 - 2 * i);
        }
        p.fillRect(19, 19, 394, 147, QColor("#EFF7FA"));
        p.end();
        save("settings/quickreply-set.png", img);
    }
    // The background, stretched as a nine-patch.
    save("settings/setting_background.png", windowBack(300, 300, 35));
    states("settings/combox", {"-normal", "-hover", "-press"}, comboFrame);
    save("settings/combox-arrow.png", downArrow(16, 16, QColor("#5f7a90")));
    // Kept with the head photos under the number after the last default one, since the photo table
    // shows it as a further cell.
    save("headphoto/14_60.png", customAvatarEntry(60));
}

// The alternate-account assistant.
void drawAccountAssistant()
{
    {
        QImage back = windowBack(400, 300, 30, true);
        save("small/back.png", back);
    }
    states("small/close", dash, [](State s) { return titleButton(27, 22, s, glyphClose, true); });
    states("small/del", dash, [](State s) { return glyphButton(20, 20, s, "trash"); });
    states("small/edit", dash, [](State s) { return glyphButton(20, 20, s, "pencil"); });
    // The active signature field borrows the hover look of lightFace.
    save("small/button_signature_active.png", lightFace(160, 22, Hover, 3));
    save("small/icon-big.png", menuIcon("star"));
    save("small/icon-small.png", menuIcon("person"));
    save("small/smallwidget.png", menuIcon("person"));
    // The person's 50-pixel box is centred in the 80-pixel tile: 150 + 15 and 30 + 15. drawSymbol
    // sets a pen of its own here, which the caption drawn afterwards does not inherit.
    save("small/chatu.png", emptyListPicture(380, 176, QRectF(150, 30, 80, 80), 12, [](QPainter &p, const QRectF &) {
        drawSymbol(p, "person", QRectF(165, 45, 50, 50), QColor("#8aa4b8"));
    }, 126, QString::fromUtf8("还没有小号")));
}

void drawScreenshotTool()
{
    // The last three kinds are the dots for the text sizes, which toolIcon tells apart by what
    // follows "char-".
    for (const QString &k : {QString("rect"), QString("ellipse"), QString("arrow"), QString("brush"), QString("char"),
                             QString("undo"), QString("save"), QString("exit"), QString("char-small"),
                             QString("char-mid"), QString("char-big")})
        states("screenshot/" + k, shot, [k](State s) { return toolIcon(k, s); });
    states("screenshot/finish", shot, finishButton);
    {
        // Crosshair over the 116 x 84 magnified area.
        QImage img = canvas(116, 84);
        QPainter p(&img);
        p.setPen(QPen(QColor(43, 143, 230, 200), 2));
        // Half of 116 and half of 84, so the lines cross in the middle of the magnified area.
        // Smoothing is left off to keep their edges hard.
        p.drawLine(58, 0, 58, 84);
        p.drawLine(0, 42, 116, 42);
        p.end();
        save("screenshot/cross.png", img);
        // An odd size gives the cursor a true middle pixel, at (10, 10).
        QImage cur = canvas(21, 21);
        QPainter q(&cur);
        // A wide white cross goes under the thin blue one and sticks out by one pixel at its ends,
        // so the cursor stays visible on dark and on light ground.
        q.setPen(QPen(QColor(255, 255, 255), 3));
        q.drawLine(10, 0, 10, 20);
        q.drawLine(0, 10, 20, 10);
        q.setPen(QPen(QColor("#0178c9"), 1));
        q.drawLine(10, 1, 10, 19);
        q.drawLine(1, 10, 19, 10);
        q.end();
        save("screenshot/crosscursor.png", cur);
    }
}

} // namespace

// No two of these routines write the same file name, so their order does not matter. A new routine
// takes effect only once it is called from here.
void drawClientPictures()
{
    drawSharedButtons();
    drawLoginWindow();
    drawPresenceDots();
    drawTrayIcons();
    drawDefaultHeadPhotos();
    drawMessageBox();
    drawFriendsWindow();
    drawChatWindow();
    drawGameWindows();
    drawContactWindows();
    drawSettingsWindow();
    drawAccountAssistant();
    drawScreenshotTool();
}

void writeClientQrc()
{
    // The formatter puts a file name into its XML element without escaping it. That holds for the
    // names used here, which consist of letters, digits, hyphens, underscores, dots and slashes.
    writeResourceFile("lorvanet.qrc", "Written by tools/drawimages.cpp", "/",
                      [](const QString &file) { return "<file>" + file + "</file>"; });
}

} // namespace drawing
