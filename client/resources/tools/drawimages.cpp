// Draws every picture of the program's resource file and writes lorvanet.qrc.
// Run through ../draw-images.sh; the PNGs it makes are committed beside it.
// One look throughout: a blue and white game-centre theme, rounded buttons,
// white line icons on blue, presence dots.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include "painting.h"

using namespace drawing;

namespace {

// Presence dot: a coloured disc with a white ring and a small sign.
QImage presence(int size, const QString &kind)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    hint(p);
    QColor c = kind == "online" ? QColor("#3cc24a") : kind == "game" ? QColor("#8a5cf0")
             : kind == "leave" ? QColor("#f5a623") : kind == "busy" ? QColor("#e8483b")
             : kind == "stealth" ? QColor("#9aa6b2") : QColor("#b9c2ca");
    const qreal m = 1;
    QRectF r(m, m, size - 2 * m, size - 2 * m);
    QRadialGradient g(r.center() - QPointF(size * 0.15, size * 0.15), size * 0.7);
    g.setColorAt(0, c.lighter(130));
    g.setColorAt(1, c);
    p.setPen(QPen(Qt::white, size >= 14 ? 1.5 : 1));
    p.setBrush(g);
    p.drawEllipse(r);
    QPen pen(Qt::white, size >= 14 ? 1.6 : 1.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF o = r.center();
    const qreal k = r.width() / 2;
    if (kind == "online") {
        p.drawPolyline(QPolygonF() << o + QPointF(-k * 0.45, 0) << o + QPointF(-k * 0.1, k * 0.35)
                                   << o + QPointF(k * 0.45, -k * 0.3));
    } else if (kind == "game") {
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF() << o + QPointF(-k * 0.3, -k * 0.45) << o + QPointF(k * 0.5, 0)
                                  << o + QPointF(-k * 0.3, k * 0.45));
    } else if (kind == "leave") {
        p.drawPolyline(QPolygonF() << o + QPointF(0, -k * 0.5) << o << o + QPointF(k * 0.4, k * 0.25));
    } else if (kind == "busy") {
        p.drawLine(o + QPointF(-k * 0.45, 0), o + QPointF(k * 0.45, 0));
    } else if (kind == "stealth") {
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
    const bool left = kind == "first" || kind == "last";
    const bool bar = kind == "first" || kind == "final";
    QPolygonF tri;
    if (left)
        tri << QPointF(3.5, 7) << QPointF(8.5, 3.5) << QPointF(8.5, 10.5);
    else
        tri << QPointF(9.5, 7) << QPointF(4.5, 3.5) << QPointF(4.5, 10.5);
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
    QImage img = canvas(w, h, Qt::white);
    QPainter p(&img);
    hint(p);
    QLinearGradient g(0, 0, 0, band);
    g.setColorAt(0, QColor("#3d9cee"));
    g.setColorAt(1, QColor("#2384dc"));
    p.fillRect(QRect(0, 0, w, band), g);
    if (gradientBody) {
        QLinearGradient b(0, band, 0, h);
        b.setColorAt(0, QColor("#f4f9fe"));
        b.setColorAt(1, QColor("#ffffff"));
        p.fillRect(QRect(0, band, w, h - band), b);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor("#1a6cb8"));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
    return img;
}

QImage toolIcon(const QString &kind, State s)
{
    QImage img = canvas(28, 28);
    QPainter p(&img);
    hint(p);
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
    QPen pen(c, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (kind == "rect") {
        p.drawRect(QRectF(7.5, 8.5, 13, 11));
    } else if (kind == "ellipse") {
        p.drawEllipse(QRectF(6.5, 8.5, 15, 11));
    } else if (kind == "arrow") {
        p.drawLine(QPointF(8, 20), QPointF(19, 9));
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
        p.setBrush(c);
        p.drawPolygon(QPolygonF() << QPointF(7, 9) << QPointF(12.5, 9.5) << QPointF(8.5, 14.5));
    } else if (kind == "save") {
        p.drawRoundedRect(QRectF(7.5, 7.5, 13, 13), 1.5, 1.5);
        p.drawRect(QRectF(10.5, 7.5, 7, 4));
        p.drawRect(QRectF(10, 15, 8, 5.5));
    } else if (kind == "exit") {
        QPen red(s == Normal ? QColor("#ff6b5e") : Qt::white, 1.8);
        red.setCapStyle(Qt::RoundCap);
        p.setPen(red);
        p.drawLine(QPointF(9, 9), QPointF(19, 19));
        p.drawLine(QPointF(19, 9), QPointF(9, 19));
    } else if (kind.startsWith("char-")) {
        const qreal d = kind == "char-small" ? 3 : kind == "char-mid" ? 6 : 9;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(14, 14), d / 2, d / 2);
    }
    return img;
}

QImage finishButton(State s)
{
    QImage img = canvas(56, 28);
    QPainter p(&img);
    hint(p);
    QImage face = buttonFace(50, 22, s == Normal ? Normal : s, QString(), 3);
    p.drawImage(3, 3, face);
    QPen pen(Qt::white, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.drawPolyline(QPolygonF() << QPointF(11, 14) << QPointF(14, 17) << QPointF(19, 11));
    p.setFont(uiFont(12, true));
    p.drawText(QRect(20, 3, 34, 22), Qt::AlignCenter, QString::fromUtf8("完成"));
    return img;
}

QImage comboFrame(State s)
{
    QImage img = canvas(30, 24);
    QPainter p(&img);
    hint(p);
    p.setPen(QPen(s == Normal ? Line : s == Hover ? BlueLight : Blue, 1));
    p.setBrush(s == Pressed ? QColor("#f2f8fe") : Qt::white);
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
    for (const QPointF &corner : corners)
        polygon << QPointF(w * corner.x(), h * corner.y());
    p.drawPolygon(polygon);
    return img;
}

QImage downArrow(int w, int h, QColor c)
{
    return triangle(w, h, c, {{0.25, 0.38}, {0.75, 0.38}, {0.5, 0.66}});
}

QImage rightArrow(int w, int h, QColor c)
{
    return triangle(w, h, c, {{0.38, 0.25}, {0.38, 0.75}, {0.66, 0.5}});
}

// A glyph for the smaller icons of the other windows, drawn in `c` inside `r`.
void drawSymbol(QPainter &p, const QString &kind, const QRectF &r, const QColor &c)
{
    QPen pen(c, qMax<qreal>(1.4, r.width() / 11));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF o = r.center();
    const qreal k = r.width() / 2;
    auto letter = [&](const QString &t, bool bold, bool italic = false, bool under = false) {
        QFont f = uiFont(int(r.height() * 0.9), bold);
        f.setItalic(italic);
        f.setUnderline(under);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, t);
    };
    if (kind == "person") {
        p.drawEllipse(o + QPointF(0, -k * 0.35), k * 0.35, k * 0.35);
        p.drawArc(QRectF(o.x() - k * 0.75, o.y() + k * 0.1, k * 1.5, k * 1.4), 0, 180 * 16);
    } else if (kind == "game") {
        p.drawRoundedRect(QRectF(o.x() - k * 0.85, o.y() - k * 0.45, k * 1.7, k * 0.95), k * 0.35, k * 0.35);
        p.drawLine(o + QPointF(-k * 0.5, 0), o + QPointF(-k * 0.2, 0));
        p.drawLine(o + QPointF(-k * 0.35, -k * 0.15), o + QPointF(-k * 0.35, k * 0.15));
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
        p.drawPolygon(QPolygonF() << o + QPointF(-k * 0.8, -k * 0.25) << o + QPointF(-k * 0.4, -k * 0.25)
                                  << o + QPointF(0, -k * 0.65) << o + QPointF(0, k * 0.65)
                                  << o + QPointF(-k * 0.4, k * 0.25) << o + QPointF(-k * 0.8, k * 0.25));
        if (kind == "speaker") {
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
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const qreal rr = (i % 2 ? 0.38 : 0.85) * k;
            star << o + QPointF(std::cos(a) * rr, std::sin(a) * rr);
        }
        p.setBrush(c);
        p.drawPolygon(star);
    } else {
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
    drawSymbol(p, kind, QRectF(1, 1, 14, 14), QColor("#2b6ea8"));
    return img;
}

// A tab of the friends window's top strip: white with a blue underline when chosen.
QImage tabFace(int w, int h, State s, const QString &kind)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    hint(p);
    if (s != Normal) {
        p.fillRect(QRect(0, 0, w, h), s == Hover ? QColor(255, 255, 255, 50) : QColor(255, 255, 255, 90));
        if (s == Pressed)
            p.fillRect(QRect(0, h - 3, w, 3), Qt::white);
    }
    const qreal g = h * 0.62;
    drawSymbol(p, kind, QRectF((w - g) / 2, (h - g) / 2 - 1, g, g), Qt::white);
    return img;
}

// The history button of the chat window's tool bar (75 x 21): clock and words.
QImage historyButton(State s)
{
    const int w = 75, h = 21;
    QImage img = glyphButton(w, h, s, QString());
    QPainter p(&img);
    hint(p);
    const QColor ink = s == Normal ? QColor("#4d6b82") : s == Hover ? Blue : BlueDark;
    drawSymbol(p, "clock", QRectF(4, 3, 15, 15), ink);
    p.setPen(ink);
    p.setFont(uiFont(12));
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
    const QRectF banner(1, 40, 378, 76);
    QLinearGradient g(banner.topLeft(), banner.bottomLeft());
    g.setColorAt(0, QColor("#e3f1fd"));
    g.setColorAt(1, QColor("#f8fbfe"));
    p.fillRect(banner, g);
    p.save();
    p.setClipRect(banner);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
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
    QPen pen(QColor(255, 255, 255, s == Normal ? 215 : 255), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const qreal dy = s == Pressed ? 1 : 0;
    p.drawPolyline(QPolygonF() << QPointF(2, 8.5 + dy) << QPointF(4.8, 11.3 + dy) << QPointF(9.5, 5.2 + dy));
    p.drawPolyline(QPolygonF() << QPointF(7.2, 10.6 + dy) << QPointF(8, 11.3 + dy) << QPointF(13.8, 4.2 + dy));
    return img;
}

void drawOthers()
{
    const QStringList dash = {"-default", "-hover", "-click"};
    const QStringList under = {"_default", "_hover", "_click"};
    const QStringList pub = {"_normal", "_hover", "_active"};

    // Friends window.
    // The blue band reaches under the page buttons, whose white symbols it carries.
    save("main/label_main_bg.png", windowBack(280, 620, 158, true));
    states("main/button_minimize", pub, [](State s) { return titleButton(28, 22, s, glyphMin, false); });
    states("main/button_close", pub, [](State s) { return titleButton(28, 22, s, glyphClose, true); });
    states("main/btn-help", dash, [](State s) { return titleButton(28, 22, s, [](QPainter &p, const QRectF &r) {
        p.setFont(uiFont(int(r.height() * 1.6), true));
        p.drawText(r.adjusted(-4, -4, 4, 4), Qt::AlignCenter, "?");
    }, false); });
    for (const auto &tab : {qMakePair(QString("contact"), QString("person")), qMakePair(QString("game"), QString("game")),
                            qMakePair(QString("his"), QString("clock"))})
        states("main/notes_" + tab.first, under, [tab](State s) { return tabFace(90, 36, s, tab.second); });
    for (const auto &b : {qMakePair(QString("add"), QString("plus")), qMakePair(QString("msg"), QString("mail")),
                          qMakePair(QString("money"), QString("coin")), qMakePair(QString("plat"), QString("globe"))})
        states("main/bottom_" + b.first, under, [b](State s) { return glyphButton(28, 28, s, b.second); });
    states("main/main_oa", under, [](State s) { return glyphButton(28, 28, s, "doc"); });
    save("main/button_search.png", glyphButton(22, 22, Normal, "search"));
    states("main/button_search", under, [](State s) { return glyphButton(22, 22, s, "search"); });
    save("main/button_left_default.png", glyphButton(22, 22, Normal, "list"));
    save("main/button_left_hover.png", glyphButton(22, 22, Hover, "list"));
    states("main/button_signature", {"_normal", "_hover", "_active"}, [](State s) {
        QImage img = canvas(160, 22);
        if (s == Normal)
            return img;
        QPainter p(&img);
        hint(p);
        p.setPen(QPen(s == Hover ? QColor(255, 255, 255, 160) : Blue, 1));
        p.setBrush(s == Hover ? QColor(255, 255, 255, 30) : QColor(Qt::white));
        p.drawRoundedRect(QRectF(0.5, 0.5, 159, 21), 3, 3);
        return img;
    });
    const QList<QPair<QString, QString>> menu = {
        {"about", "i"},       {"bbs", "bubble"},    {"exit", "power"},    {"feedback", "pencil"},
        {"help", "?"},        {"indulge", "clock"}, {"info", "person"},   {"logout", "exitdoor"},
        {"password", "key"},  {"safe", "shield"},   {"safeweb", "globe"}, {"service", "headset"},
        {"setup", "gear"}};
    for (const auto &m : menu)
        save("main/ico_menu_" + m.first + ".png", menuIcon(m.second));

    // Chat window.
    for (const auto &f : {qMakePair(QString("bold"), QString("B")), qMakePair(QString("italic"), QString("I")),
                          qMakePair(QString("overline"), QString("U")), qMakePair(QString("color"), QString("palette"))})
        states("chat/" + f.first, dash, [f](State s) { return glyphButton(24, 24, s, f.second); });
    states("chat/button-01", {"", "-hover", "-click"}, [](State s) { return buttonFace(70, 24, s); });
    const QList<QPair<QString, QString>> chatIcons = {
        {"icon-01", "A"}, {"icon-02", "smile"}, {"icon-03", "folder"}, {"icon-04", "scissors"}};
    for (const auto &i : chatIcons)
        states("chat/" + i.first, {"", "-hover", "-click"}, [i](State s) { return glyphButton(28, 28, s, i.second); });
    states("chat/icon-07-msghis", dash, [](State s) { return historyButton(s); });
    save("chat/ico_messagebox_complain.png", menuIcon("alert"));
    save("chat/ico_messagebox_email.png", menuIcon("mail"));
    save("chat/ico_messagebox_phone.png", menuIcon("phone"));
    save("chat/msg-offline.png", menuIcon("alert"));

    // Game list and game window.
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
        p.setBrush(badge.first == "played" ? QColor("#3cc24a") : QColor("#f5a623"));
        p.drawRoundedRect(QRectF(0, 0, 32, 16), 3, 3);
        p.setPen(Qt::white);
        p.setFont(uiFont(10, true));
        p.drawText(QRect(0, 0, 32, 16), Qt::AlignCenter, badge.second);
        p.end();
        save("game/" + badge.first + ".png", img);
    }

    // Contact windows.
    save("about/about.png", aboutBack());
    // Window-sized, with a band under the white texts of each window: the
    // add window's name row, the find window's heading, the card's nick.
    save("add/add-back.png", windowBack(460, 352, 146, true));
    save("add/find_back.png", windowBack(560, 320, 116, true));
    save("add/find_man_base.png", windowBack(380, 460, 190, true));
    {
        QImage woman = windowBack(380, 460, 190, true);
        QPainter p(&woman);
        QLinearGradient g(0, 0, 0, 190);
        g.setColorAt(0, QColor("#f58bb0"));
        g.setColorAt(1, QColor("#e0668f"));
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
        drawSymbol(p, symbol, QRectF(2, 2, 12, 12), colour);
        return i;
    };
    save("add/sex_man.png", sexMark("male", QColor("#2b8fe6")));
    save("add/sex_woman.png", sexMark("female", QColor("#e0668f")));
    save("add/add_friend_confirm.png", [] { QImage i = canvas(24, 24); QPainter p(&i); hint(p); p.setPen(Qt::NoPen); p.setBrush(QColor("#3cc24a")); p.drawEllipse(QRectF(1, 1, 22, 22)); drawSymbol(p, "check", QRectF(5, 5, 14, 14), Qt::white); return i; }());
    save("add/add_friend_reject.png", [] { QImage i = canvas(24, 24); QPainter p(&i); hint(p); p.setPen(Qt::NoPen); p.setBrush(QColor("#e8483b")); p.drawEllipse(QRectF(1, 1, 22, 22)); drawSymbol(p, "cross", QRectF(5, 5, 14, 14), Qt::white); return i; }());
    states("add/btn_search", under, [](State s) { return buttonFace(70, 24, s); });
    states("add/find_search_add", under, [](State s) { return glyphButton(24, 24, s, "plus"); });
    states("add/find_search_result", under, [](State s) { return glyphButton(24, 24, s, "person"); });

    // Settings window.
    states("settings/button_setup_mailedit", pub, [](State s) { return glyphButton(22, 22, s, "pencil"); });
    states("settings/button_setup_phoneedit", pub, [](State s) { return glyphButton(22, 22, s, "pencil"); });
    save("settings/ico_menu_hotkey.png", menuIcon("keyboard"));
    save("settings/ico_menu_sound.png", menuIcon("speaker"));
    save("settings/icon_setup_sound_open.png", glyphButton(24, 24, Normal, "speaker"));
    save("settings/icon_setup_sound_off.png", glyphButton(24, 24, Normal, "mute"));
    save("settings/label_setup_key_bg.png", lightFace(352, 196, Normal, 4));
    save("settings/label_setup_sound_bg.png", lightFace(352, 196, Normal, 4));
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
            c.setAlphaF(0.17 * (i + 1) / 19.0 * (i + 1) / 19.0);
            p.setPen(c);
            p.drawRect(i, i, 431 - 2 * i, 184 - 2 * i);
        }
        p.fillRect(19, 19, 394, 147, QColor("#EFF7FA"));
        p.end();
        save("settings/quickreply-set.png", img);
    }

    // Alternate-account assistant.
    {
        QImage back = windowBack(400, 300, 30, true);
        save("small/back.png", back);
    }
    states("small/close", dash, [](State s) { return titleButton(27, 22, s, glyphClose, true); });
    states("small/del", dash, [](State s) { return glyphButton(20, 20, s, "trash"); });
    states("small/edit", dash, [](State s) { return glyphButton(20, 20, s, "pencil"); });
    save("small/button_signature_active.png", lightFace(160, 22, Hover, 3));
    save("small/icon-big.png", menuIcon("star"));
    save("small/icon-small.png", menuIcon("person"));
    save("small/smallwidget.png", menuIcon("person"));
    {
        QImage img = canvas(380, 176);
        QPainter p(&img);
        hint(p);
        p.setPen(QPen(Line, 2));
        p.setBrush(BluePale);
        p.drawRoundedRect(QRectF(150, 30, 80, 80), 12, 12);
        drawSymbol(p, "person", QRectF(165, 45, 50, 50), QColor("#8aa4b8"));
        p.setPen(QColor("#93a7b2"));
        p.setFont(uiFont(13));
        p.drawText(QRect(0, 126, 380, 24), Qt::AlignCenter, QString::fromUtf8("还没有小号"));
        p.end();
        save("small/chatu.png", img);
    }
    save("login/help-back.png", windowBack(420, 320, 30, true));
}

void drawAll()
{
    const QStringList dash = {"-default", "-hover", "-click"};
    const QStringList under = {"_default", "_hover", "_click"};
    const QStringList pub = {"_normal", "_hover", "_active"};
    const QStringList check = {"-default", "-hover", "-check"};
    const QStringList shot = {"", "-hover", "-check"};

    // Shared buttons.
    states("pub_btn/button_bottom", under, [](State s) { return buttonFace(70, 24, s); });
    states("pub_btn/button_close", pub, [](State s) { return titleButton(35, 22, s, glyphClose, true); });
    states("pub_btn/button_min", pub, [](State s) { return titleButton(35, 22, s, glyphMin, false); });
    states("pub_btn/close-zhijiao", {"-normal", "-hover", "-clicked"},
           [](State s) { return titleButton(35, 22, s, glyphClose, true); });
    states("small/button_bottom", under, [](State s) { return buttonFace(60, 22, s); });

    // Login window.
    states("login/close", check, [](State s) { return titleButton(36, 28, s, glyphClose, true); });
    states("login/minimize", check, [](State s) { return titleButton(36, 28, s, glyphMin, false); });
    states("login/login", {"-default", "-hover", "-clicked"}, [](State s) {
        QImage img = buttonFace(38, 38, s, QString(), 19);
        QPainter p(&img);
        hint(p);
        QPen pen(Qt::white, 2.4);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.drawLine(QPointF(11, 19), QPointF(26, 19));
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
        p.setPen(QPen(s == Normal ? Line : s == Hover ? BlueLight : Blue, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0.5, 0.5, 191, 35), 4, 4);
        return img;
    });
    for (const QString &sel : {QString("not"), QString("select")}) {
        for (int hov = 0; hov < 2; ++hov) {
            QImage img = canvas(14, 14);
            QPainter p(&img);
            hint(p);
            p.setPen(QPen(hov ? Blue : QColor("#8aa4b8"), 1));
            p.setBrush(sel == "select" ? Blue : QColor(Qt::white));
            p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2.5, 2.5);
            if (sel == "select") {
                QPen pen(Qt::white, 1.8);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                p.setPen(pen);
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
        QLinearGradient g(0, 0, 800, 440);
        g.setColorAt(0, QColor("#1c6fc4"));
        g.setColorAt(0.55, QColor("#3a9cf0"));
        g.setColorAt(1, QColor("#7cc4fa"));
        p.fillRect(img.rect(), g);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 7; ++i) {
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
        q.drawLine(0, 0, 800, 0);
        q.end();
        save("login/login-back.png", band);
        // Sits at the top-right corner; the brand stays clear of the two 36-pixel title buttons.
        QImage base = canvas(200, 28);
        QPainter b(&base);
        hint(b);
        b.setPen(QColor(255, 255, 255, 220));
        b.setFont(uiFont(12, true));
        b.drawText(QRect(0, 0, 120, 28), Qt::AlignRight | Qt::AlignVCenter, "Lorvanet");
        b.end();
        save("login/base.png", base);
    }
    for (const QString &k : {QString("online"), QString("game"), QString("leave"), QString("busy"), QString("stealth")}) {
        save("login/status-" + k + ".png", presence(16, k));
        save("main/status_" + k + ".png", presence(16, k));
    }
    for (const QString &k : {QString("online"), QString("game"), QString("leave"), QString("busy"), QString("stealth"),
                             QString("offline")}) {
        QImage icon = canvas(32, 32);
        QPainter p(&icon);
        hint(p);
        p.drawImage(0, 0, headPhoto(1, 32).scaled(32, 32));
        p.drawImage(16, 16, presence(16, k));
        p.end();
        if (k == "offline" || k == "stealth") {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 32; ++x) {
                    QColor c = icon.pixelColor(x, y);
                    int grey = qGray(c.rgb());
                    icon.setPixelColor(x, y, QColor(grey, grey, grey, c.alpha()));
                }
        }
        save("zkicon/icon-" + k + ".ico", icon);
    }
    {
        const QImage icon = programIcon(32);
        save("zkicon/xiangmu.ico", icon);
        save("zkicon/xiangmu.png", icon);
    }

    // Head photos: 13 defaults in two sizes.
    for (int n = 1; n <= 13; ++n) {
        save(QString("headphoto/%1_60.png").arg(n), headPhoto(n, 60));
        save(QString("headphoto/%1_22.png").arg(n), headPhoto(n, 22));
    }

    // Message box, pager, notices.
    for (const QString &k : {QString("first"), QString("last"), QString("next"), QString("final")})
        states("msgbox/" + k, under, [k](State s) { return pagerArrow(k, s); });
    {
        // Pop-up notice: blue heading band of 26 pixels, white body, outlined.
        QImage img = windowBack(250, 170, 26, true);
        save("msgbox/msgpopup.png", img);
        save("msgbox/msgbox_back.png", windowBack(560, 500, 30, true));
        save("msgbox/msgnoticebox.png", windowBack(220, 100, 36, true));
        QImage content = lightFace(20, 20, Normal, 3);
        save("msgbox/content-default.png", content);
        save("msgbox/content-click.png", lightFace(20, 20, Hover, 5));
        QImage none = canvas(160, 120);
        QPainter p(&none);
        hint(p);
        p.setPen(QPen(Line, 2));
        p.setBrush(BluePale);
        p.drawRoundedRect(QRectF(40, 20, 80, 56), 6, 6);
        p.drawLine(QPointF(40, 40), QPointF(80, 58));
        p.drawLine(QPointF(120, 40), QPointF(80, 58));
        p.setPen(QColor("#93a7b2"));
        p.setFont(uiFont(13));
        p.drawText(QRect(0, 86, 160, 24), Qt::AlignCenter, QString::fromUtf8("暂无消息"));
        p.end();
        save("msgbox/nonews.png", none);
        save("msgbox/addInfo.png", [] {
            QImage img = canvas(32, 32);
            QPainter p(&img);
            hint(p);
            p.drawImage(0, 0, headPhoto(1, 32));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor("#3cc24a"));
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
            QImage img = canvas(104, 52);
            QPainter p(&img);
            hint(p);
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
        states("msgbox/icon-combo", dash, [](State s) { return rightArrow(16, 16, s == Normal ? QColor("#8aa4b8") : Blue); });
    }

    // Chat, settings, game backgrounds (nine-patch sources).
    save("chat/chat_back.png", windowBack(400, 420, 100, true));
    save("settings/setting_background.png", windowBack(300, 300, 35));
    save("game/game_back.png", windowBack(300, 200, 30));
    save("game/popup_back.png", windowBack(300, 200, 26, true));
    states("chat/button_max", pub, [](State s) { return titleButton(35, 22, s, glyphMax, false); });
    states("chat/button_restore", pub, [](State s) { return titleButton(35, 22, s, glyphRestore, false); });
    states("game/button_close", pub, [](State s) { return titleButton(35, 22, s, glyphClose, true); });
    // The game window's minimise button, and its maximise button in both states.
    states("game/button_mini", pub, [](State s) { return titleButton(26, 22, s, glyphMin, false); });
    states("game/button_restore_normal2all", {"", "_hover", "_active"},
           [](State s) { return titleButton(26, 22, s, glyphMax, false); });
    states("game/button_restore_all2normal", {"", "_hover", "_active"},
           [](State s) { return titleButton(26, 22, s, glyphRestore, false); });
    states("settings/combox", {"-normal", "-hover", "-press"}, comboFrame);
    save("settings/combox-arrow.png", downArrow(16, 16, QColor("#5f7a90")));
    save("main/label_up_arrow.png", rightArrow(12, 12, QColor("#5f7a90")));
    save("main/label_down_arrow.png", downArrow(12, 12, QColor("#5f7a90")));

    // Screenshot tool.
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
        p.drawLine(58, 0, 58, 84);
        p.drawLine(0, 42, 116, 42);
        p.end();
        save("screenshot/cross.png", img);
        QImage cur = canvas(21, 21);
        QPainter q(&cur);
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

// The last cell of the settings window's head-photo table: the entry to the
// custom-avatar page, a pale tile with a dashed outline, a plus and a label.
QImage customAvatarEntry(int size)
{
    QImage img = canvas(size, size, Qt::white);
    QPainter p(&img);
    hint(p);
    const qreal s = size;
    p.fillRect(img.rect(), BluePale);
    QPen dash(BlueLight, 1.5, Qt::DashLine);
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 2, s - 4, s - 4), 5, 5);
    QPen plus(Blue, 3);
    plus.setCapStyle(Qt::RoundCap);
    p.setPen(plus);
    p.drawLine(QPointF(s / 2, s * 0.18), QPointF(s / 2, s * 0.52));
    p.drawLine(QPointF(s * 0.33, s * 0.35), QPointF(s * 0.67, s * 0.35));
    p.setPen(BlueDark);
    p.setFont(uiFont(qMax(8, size / 5)));
    p.drawText(QRectF(0, s * 0.58, s, s * 0.34), Qt::AlignCenter, QString::fromUtf8("自定义"));
    return img;
}

void drawSettings()
{
    save("headphoto/14_60.png", customAvatarEntry(60));
}

void writeQrc()
{
    g_files.sort();
    QFile f(g_root + "/lorvanet.qrc");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write lorvanet.qrc");
    QTextStream out(&f);
    out << "<!-- Written by tools/drawimages.cpp; do not edit by hand. -->\n<RCC>\n  <qresource prefix=\"/\">\n";
    for (const QString &file : g_files)
        out << "    <file>" << file << "</file>\n";
    out << "  </qresource>\n</RCC>\n";
}

// Emoticons: 24 x 24 animated faces and signs, drawn four times larger and
// scaled down. Each gets eight frames in emo-frames/<name>/ that
// draw-images.sh joins into emo/<name>.gif. GIF knows only whole transparency,
// so each frame's soft edge is laid on white and then made opaque.
namespace emo {

const int Size = 24;
const int Scale = 4;
const int Frames = 8;
const qreal C = Size * Scale / 2.0; // centre of the large canvas
const QColor Ink("#4a2c0a");

void face(QPainter &p, QColor top = QColor("#ffe270"), QColor bottom = QColor("#f7b500"))
{
    QRadialGradient g(QPointF(C - 14, C - 16), 60);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(QColor("#c27c00"), 3));
    p.setBrush(g);
    p.drawEllipse(QPointF(C, C), 42, 42);
}

void eyes(QPainter &p, qreal open = 1.0, bool leftWink = false)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    for (int side : {-1, 1}) {
        const QPointF at(C + side * 15, C - 10);
        if (open < 0.2 || (leftWink && side < 0)) {
            QPen pen(Ink, 4);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(at + QPointF(-6, 0), at + QPointF(6, 0));
            p.setPen(Qt::NoPen);
        } else {
            p.drawEllipse(at, 5, 8 * open);
        }
    }
}

void happyEyes(QPainter &p)
{
    QPen pen(Ink, 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (int side : {-1, 1})
        p.drawArc(QRectF(C + side * 15 - 8, C - 16, 16, 14), 20 * 16, 140 * 16);
}

void smileMouth(QPainter &p, qreal width = 24, qreal depth = 18)
{
    QPen pen(Ink, 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(C - width, C - depth / 2 + 6, width * 2, depth), 200 * 16, 140 * 16);
}

void frownMouth(QPainter &p)
{
    QPen pen(Ink, 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(C - 18, C + 14, 36, 20), 20 * 16, 140 * 16);
}

void openMouth(QPainter &p, qreal w, qreal h, qreal y = 16)
{
    p.setPen(QPen(Ink, 3));
    p.setBrush(QColor("#8a2a1c"));
    p.drawEllipse(QPointF(C, C + y), w, h);
}

void heartShape(QPainter &p, QPointF at, qreal r, QColor colour)
{
    QPainterPath path;
    path.moveTo(at + QPointF(0, r * 0.9));
    path.cubicTo(at + QPointF(-r * 1.6, -r * 0.2), at + QPointF(-r * 0.6, -r * 1.4), at + QPointF(0, -r * 0.45));
    path.cubicTo(at + QPointF(r * 0.6, -r * 1.4), at + QPointF(r * 1.6, -r * 0.2), at + QPointF(0, r * 0.9));
    p.setPen(QPen(colour.darker(140), 2.5));
    p.setBrush(colour);
    p.drawPath(path);
}

void drop(QPainter &p, QPointF at, qreal r)
{
    QPainterPath path;
    path.moveTo(at + QPointF(0, -r * 1.8));
    path.cubicTo(at + QPointF(r * 0.4, -r), at + QPointF(r, -r * 0.2), at + QPointF(r, r * 0.2));
    path.arcTo(QRectF(at.x() - r, at.y() - r * 0.8, 2 * r, 2 * r), 0, -180);
    path.cubicTo(at + QPointF(-r, -r * 0.2), at + QPointF(-r * 0.4, -r), at + QPointF(0, -r * 1.8));
    p.setPen(QPen(QColor("#2f7fc9"), 2));
    p.setBrush(QColor("#7cc3ff"));
    p.drawPath(path);
}

// Frame `f` of emoticon `name`, as a finished 24 x 24 picture.
QImage frame(const QString &name, int f)
{
    const qreal t = f / qreal(Frames);            // 0 .. 1 over the loop
    const qreal wave = std::sin(t * 2 * M_PI);    // -1 .. 1
    QImage big = canvas(Size * Scale, Size * Scale);
    QPainter p(&big);
    hint(p);
    if (name == "smile") {
        face(p);
        eyes(p, f == 5 ? 0.1 : f == 4 || f == 6 ? 0.5 : 1.0);
        smileMouth(p);
    } else if (name == "laugh") {
        p.translate(0, wave * 2);
        face(p);
        happyEyes(p);
        openMouth(p, 20, 10 + 4 * std::abs(wave), 14);
    } else if (name == "wink") {
        face(p);
        eyes(p, 1.0, f >= 3 && f <= 5);
        smileMouth(p, 20, 14);
    } else if (name == "tongue") {
        face(p);
        eyes(p);
        smileMouth(p, 18, 12);
        p.setPen(QPen(QColor("#b33a3a"), 2));
        p.setBrush(QColor("#ff7a8a"));
        p.drawRoundedRect(QRectF(C - 8, C + 16, 16, 8 + 8 * (0.5 + 0.5 * wave)), 7, 7);
    } else if (name == "cry") {
        face(p);
        eyes(p, 0.1);
        frownMouth(p);
        drop(p, QPointF(C - 16, C - 2 + 30 * t), 5);
        drop(p, QPointF(C + 16, C - 2 + 30 * std::fmod(t + 0.5, 1.0)), 5);
    } else if (name == "sad") {
        p.translate(0, 2 + wave * 2);
        face(p, QColor("#ffe9a0"), QColor("#e8b53a"));
        eyes(p, 0.8);
        frownMouth(p);
    } else if (name == "angry") {
        const int red = 120 + int(60 * (0.5 + 0.5 * wave));
        face(p, QColor(255, 200 - red / 3, 120 - red / 3), QColor(230, 90, 40));
        eyes(p, 0.8);
        QPen pen(Ink, 5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(C - 24, C - 26), QPointF(C - 8, C - 18));
        p.drawLine(QPointF(C + 24, C - 26), QPointF(C + 8, C - 18));
        frownMouth(p);
    } else if (name == "surprise") {
        face(p);
        eyes(p, 1.2);
        openMouth(p, 7 + 3 * (0.5 + 0.5 * wave), 9 + 4 * (0.5 + 0.5 * wave));
    } else if (name == "shy") {
        face(p);
        happyEyes(p);
        smileMouth(p, 12, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 90, 110, 110 + int(80 * (0.5 + 0.5 * wave))));
        p.drawEllipse(QPointF(C - 26, C + 6), 9, 6);
        p.drawEllipse(QPointF(C + 26, C + 6), 9, 6);
    } else if (name == "love") {
        face(p);
        const qreal r = 9 + 2.5 * wave;
        heartShape(p, QPointF(C - 15, C - 8), r, QColor("#ff4d6d"));
        heartShape(p, QPointF(C + 15, C - 8), r, QColor("#ff4d6d"));
        smileMouth(p);
    } else if (name == "cool") {
        face(p);
        p.setPen(QPen(QColor("#111111"), 3));
        p.setBrush(QColor("#1d1d1d"));
        p.drawRoundedRect(QRectF(C - 30, C - 18, 26, 16), 6, 6);
        p.drawRoundedRect(QRectF(C + 4, C - 18, 26, 16), 6, 6);
        p.drawLine(QPointF(C - 4, C - 12), QPointF(C + 4, C - 12));
        p.setPen(QPen(QColor(255, 255, 255, 200), 3));
        const qreal x = C - 28 + 56 * t;
        p.drawLine(QPointF(x, C - 16), QPointF(x + 6, C - 6));
        smileMouth(p, 16, 10);
    } else if (name == "sleepy") {
        face(p);
        eyes(p, 0.1);
        openMouth(p, 5, 4, 20);
        p.setPen(QPen(QColor("#2b8fe6"), 3));
        p.setFont([] { QFont font("DejaVu Sans"); font.setPixelSize(30); font.setBold(true); return font; }());
        p.drawText(QPointF(C + 10 + 6 * t, C - 12 - 20 * t), QStringLiteral("z"));
    } else if (name == "sweat") {
        face(p);
        eyes(p, 0.8);
        p.setPen(QPen(Ink, 4));
        p.drawLine(QPointF(C - 14, C + 20), QPointF(C + 14, C + 20));
        drop(p, QPointF(C + 30, C - 26 + 16 * t), 6);
    } else if (name == "kiss") {
        face(p);
        happyEyes(p);
        p.setPen(QPen(QColor("#c0304a"), 4));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(C - 6, C + 8, 12, 10), 90 * 16, 180 * 16);
        p.drawArc(QRectF(C - 6, C + 16, 12, 10), 90 * 16, 180 * 16);
        heartShape(p, QPointF(C + 24 + 10 * t, C + 8 - 30 * t), 6 + 3 * t, QColor("#ff4d6d"));
    } else if (name == "doubt") {
        face(p);
        eyes(p, 0.9);
        p.setPen(QPen(Ink, 4));
        p.drawLine(QPointF(C - 12, C + 20), QPointF(C + 10, C + 16));
        p.setPen(QPen(QColor("#2b8fe6"), 3));
        p.setFont([] { QFont font("DejaVu Sans"); font.setPixelSize(34); font.setBold(true); return font; }());
        p.drawText(QPointF(C + 18, C - 14 - 6 * std::abs(wave)), QStringLiteral("?"));
    } else if (name == "dizzy") {
        face(p);
        p.setPen(QPen(Ink, 3.5));
        p.setBrush(Qt::NoBrush);
        for (int side : {-1, 1}) {
            p.save();
            p.translate(C + side * 16, C - 10);
            p.rotate(side * 360.0 * t);
            QPainterPath spiral;
            for (int i = 0; i <= 30; ++i) {
                const qreal a = i * 0.42;
                const QPointF pt(std::cos(a) * i * 0.42, std::sin(a) * i * 0.42);
                i == 0 ? spiral.moveTo(pt) : spiral.lineTo(pt);
            }
            p.drawPath(spiral);
            p.restore();
        }
        p.drawArc(QRectF(C - 14, C + 12, 28, 12), 0, 180 * 16);
    } else if (name == "bye") {
        face(p);
        happyEyes(p);
        smileMouth(p, 16, 12);
        p.save();
        p.translate(C + 32, C + 20);
        p.rotate(-20 + 30 * wave);
        p.setPen(QPen(QColor("#c27c00"), 2.5));
        p.setBrush(QColor("#ffd24d"));
        p.drawRoundedRect(QRectF(-8, -26, 16, 26), 7, 7);
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(-8 + i * 5.5, -36, 5, 14), 2.5, 2.5);
        p.restore();
    } else if (name == "thumbsup") {
        p.translate(0, -3 * std::abs(wave));
        p.setPen(QPen(QColor("#c27c00"), 3));
        p.setBrush(QColor("#ffd24d"));
        p.drawRoundedRect(QRectF(C - 22, C - 4, 40, 34), 9, 9);
        p.drawRoundedRect(QRectF(C - 14, C - 34, 14, 36), 7, 7);
        p.setBrush(QColor("#2b8fe6"));
        p.setPen(QPen(QColor("#1769b8"), 3));
        p.drawRect(QRectF(C - 34, C - 2, 12, 32));
    } else if (name == "heart") {
        heartShape(p, QPointF(C, C + 4), 26 + 5 * wave, QColor("#ff3b5c"));
    } else if (name == "rose") {
        p.translate(C, C + 40);
        p.rotate(8 * wave);
        p.setPen(QPen(QColor("#2e8b3a"), 5));
        p.drawLine(QPointF(0, 0), QPointF(0, -44));
        p.setPen(QPen(QColor("#2e8b3a"), 2));
        p.setBrush(QColor("#49b35a"));
        p.drawEllipse(QPointF(-10, -20), 9, 5);
        p.drawEllipse(QPointF(10, -28), 9, 5);
        p.setPen(QPen(QColor("#9b1030"), 2.5));
        p.setBrush(QColor("#e8284f"));
        p.drawEllipse(QPointF(0, -58), 18, 16);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(-9, -68, 18, 16), 0, 270 * 16);
    } else {
        qFatal("unknown emoticon %s", qPrintable(name));
    }
    p.end();

    QImage small = big.scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const QColor c = small.pixelColor(x, y);
            if (c.alpha() < 128) {
                small.setPixelColor(x, y, Qt::transparent);
                continue;
            }
            const qreal a = c.alphaF();
            small.setPixelColor(x, y, QColor::fromRgbF(c.redF() * a + (1 - a), c.greenF() * a + (1 - a),
                                                       c.blueF() * a + (1 - a)));
        }
    }
    return small;
}

} // namespace emo

void drawEmoticons()
{
    static const char *names[] = {"smile",  "laugh", "wink",  "tongue", "cry",   "sad",      "angry",
                                  "surprise", "shy",  "love",  "cool",   "sleepy", "sweat",  "kiss",
                                  "doubt",  "dizzy", "bye",   "thumbsup", "heart", "rose"};
    for (const char *name : names) {
        const QString folder = g_root + "/emo-frames/" + name;
        QDir().mkpath(folder);
        for (int f = 0; f < emo::Frames; ++f) {
            const QString path = folder + QString::asprintf("/%02d.png", f);
            if (!emo::frame(QString::fromLatin1(name), f).save(path))
                qFatal("cannot write %s", qPrintable(path));
        }
    }
}

// The installer's pictures (setup/installer/resources, written with
// --installer): backgrounds, four-state buttons, check boxes and the bar.
QImage greyFace(int w, int h, qreal radius = 4)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    hint(p);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor("#d5d9dd"));
    g.setColorAt(1, QColor("#bcc2c8"));
    p.setPen(QPen(QColor("#a7aeb5"), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    return img;
}

void drawCloud(QPainter &p, QPointF at, qreal size, int alpha)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, alpha));
    QPainterPath cloud;
    cloud.addEllipse(at + QPointF(-size * 0.55, 0), size * 0.45, size * 0.3);
    cloud.addEllipse(at + QPointF(0, -size * 0.15), size * 0.5, size * 0.42);
    cloud.addEllipse(at + QPointF(size * 0.55, 0.05 * size), size * 0.4, size * 0.28);
    cloud.setFillRule(Qt::WindingFill);
    p.drawPath(cloud.simplified());
}

void drawChatBubble(QPainter &p, const QRectF &r, bool tailLeft, QColor dots)
{
    QPainterPath bubble;
    bubble.addRoundedRect(r, r.height() / 2.6, r.height() / 2.6);
    const qreal tx = tailLeft ? r.left() + r.width() * 0.22 : r.right() - r.width() * 0.22;
    const qreal dir = tailLeft ? -1 : 1;
    QPainterPath tail;
    tail.moveTo(tx - 6, r.bottom() - 2);
    tail.lineTo(tx + dir * 10, r.bottom() + 9);
    tail.lineTo(tx + 6, r.bottom() - 2);
    tail.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawPath(bubble.united(tail));
    p.setBrush(dots);
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(r.center().x() + i * r.width() * 0.2, r.center().y()), 2.6, 2.6);
}

QImage installerBackground(int h)
{
    QImage img = canvas(520, h, Qt::white);
    QPainter p(&img);
    hint(p);
    const int sky = 132;
    QLinearGradient g(0, 0, 0, sky);
    g.setColorAt(0, QColor("#2384dc"));
    g.setColorAt(1, QColor("#7cc4fa"));
    p.fillRect(QRect(0, 0, 520, sky), g);
    drawCloud(p, QPointF(410, 48), 46, 90);
    if (h <= 312)
        drawCloud(p, QPointF(300, 26), 28, 70);
    drawCloud(p, QPointF(70, 104), 40, 80);
    drawChatBubble(p, QRectF(360, 58, 64, 30), true, Blue);
    drawChatBubble(p, QRectF(436, 74, 48, 24), false, QColor("#3cc24a"));
    p.setPen(Qt::white);
    if (h <= 312) {
        p.setFont(uiFont(30, true));
        p.drawText(QRect(28, 22, 320, 44), Qt::AlignLeft | Qt::AlignVCenter, "Lorvanet");
        p.setFont(uiFont(15));
        p.setPen(QColor(255, 255, 255, 225));
        p.drawText(QRect(30, 64, 320, 26), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("游戏中心 · 好友 · 聊天"));
    } else {
        // The licence page's text box covers the large background from
        // y = 40 on: the name stays in the band above it.
        p.setFont(uiFont(22, true));
        p.drawText(QRect(26, 4, 130, 32), Qt::AlignLeft | Qt::AlignVCenter, "Lorvanet");
        p.setFont(uiFont(13));
        p.setPen(QColor(255, 255, 255, 225));
        p.drawText(QRect(134, 4, 240, 32), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("游戏中心 · 好友 · 聊天"));
    }
    // A soft row of white cloud tops leads from the sky into the page.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int x = -20; x < 560; x += 56)
        p.drawEllipse(QPointF(x, sky + 4 + (x / 56 % 2) * 5), 40, 18);
    p.fillRect(QRect(0, sky + 10, 520, h - sky - 10), Qt::white);
    return img;
}

QImage checkBox(bool ticked)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    hint(p);
    p.setPen(QPen(ticked ? BlueDark : QColor("#8fa7bb"), 1));
    p.setBrush(ticked ? Blue : Qt::white);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2.5, 2.5);
    if (ticked) {
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(QPolygonF() << QPointF(3.8, 8.2) << QPointF(6.8, 11.2) << QPointF(12.2, 4.8));
    }
    return img;
}

QImage titleText(int w, int h, const QString &text)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    hint(p);
    p.setPen(Blue);
    p.setFont(uiFont(20, true));
    p.drawText(img.rect(), Qt::AlignCenter, text);
    return img;
}

QImage onePixel(const char *colour)
{
    QImage img(1, 1, QImage::Format_RGB888);
    img.fill(QColor(colour));
    return img;
}

void drawInstaller()
{
    save("bg_small.png", installerBackground(312));
    save("bg_big.png", installerBackground(412));
    const QStringList suffixes = {"_normal", "_hover", "_pressed"};
    states("btn_blue", suffixes, [](State s) { return buttonFace(159, 42, s); });
    save("btn_blue_disabled.png", greyFace(159, 42));
    states("btn_white", suffixes, [](State s) { return lightFace(103, 30, s); });
    states("close", suffixes, [](State s) { return titleButton(36, 21, s, glyphClose, true); });
    save("check_on.png", checkBox(true));
    save("check_off.png", checkBox(false));
    {
        QImage field = canvas(351, 31);
        QPainter p(&field);
        hint(p);
        p.setPen(QPen(QColor("#d0d9e2"), 1));
        p.setBrush(QColor("#F5F5F5"));
        p.drawRoundedRect(QRectF(0.5, 0.5, 350, 30), 3, 3);
        p.end();
        save("input_bg.png", field);
    }
    save("title_progress.png", titleText(180, 33, QString::fromUtf8("好友相伴 畅玩游戏")));
    save("title_finish.png", titleText(270, 33, QString::fromUtf8("安装完成，开启您的游戏之旅")));
    save("progress_bg.bmp", onePixel("#D7D7D7"));
    save("progress.bmp", onePixel("#6AB2E6"));
}

// The chat window's split send button: the left half carries the form's
// text, the right half opens the send-key menu; they meet square.
void drawChatSendButton()
{
    const QStringList suffixes = {"", "_hover", "_click"};
    states("chat/button-02-left", suffixes, [](State s) { return buttonFace(62, 24, s).copy(0, 0, 56, 24); });
    states("chat/button-02-right", suffixes, [](State s) {
        QImage img = buttonFace(25, 24, s).copy(6, 0, 19, 24);
        QPainter p(&img);
        p.setPen(QPen(QColor(255, 255, 255, 120), 1));
        p.drawLine(QPointF(0.5, 4), QPointF(0.5, 20));
        p.drawImage(0, 0, downArrow(19, 24, Qt::white));
        return img;
    });
}

// The demo account's own photo: a player with headphones on a warm
// background, `size` pixels square.
QImage playerPhoto(int size)
{
    const qreal s = size;
    QImage img = canvas(size, size, Qt::white);
    QPainter p(&img);
    hint(p);
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, QColor("#ffd27a"));
    g.setColorAt(1, QColor("#f59e42"));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    // Shoulders in a blue hoodie.
    p.setBrush(Blue);
    p.drawEllipse(QPointF(s / 2, s * 1.05), s * 0.42, s * 0.34);
    p.setBrush(BlueDark);
    p.drawRect(QRectF(s * 0.46, s * 0.74, s * 0.08, s * 0.26));
    // Neck and face.
    const QColor skin("#ffe0c2");
    p.setBrush(skin.darker(108));
    p.drawRect(QRectF(s * 0.43, s * 0.56, s * 0.14, s * 0.16));
    p.setBrush(skin);
    p.drawEllipse(QPointF(s / 2, s * 0.44), s * 0.2, s * 0.22);
    // Hair.
    p.setBrush(QColor("#3b2a20"));
    QPainterPath hair;
    hair.moveTo(s * 0.29, s * 0.44);
    hair.cubicTo(s * 0.27, s * 0.16, s * 0.73, s * 0.14, s * 0.71, s * 0.42);
    hair.cubicTo(s * 0.62, s * 0.30, s * 0.44, s * 0.36, s * 0.36, s * 0.28);
    hair.cubicTo(s * 0.34, s * 0.34, s * 0.31, s * 0.38, s * 0.29, s * 0.44);
    p.drawPath(hair);
    // Eyes and smile.
    p.setBrush(QColor("#3b2a20"));
    p.drawEllipse(QPointF(s * 0.43, s * 0.46), s * 0.022, s * 0.03);
    p.drawEllipse(QPointF(s * 0.57, s * 0.46), s * 0.022, s * 0.03);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor("#c0604a"), qMax(1.0, s * 0.025), Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(s * 0.43, s * 0.47, s * 0.14, s * 0.1), 200 * 16, 140 * 16);
    // Headphones.
    p.setPen(QPen(QColor("#2d3a45"), qMax(1.5, s * 0.05), Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(s * 0.26, s * 0.18, s * 0.48, s * 0.5), 10 * 16, 160 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#2d3a45"));
    p.drawRoundedRect(QRectF(s * 0.22, s * 0.38, s * 0.1, s * 0.16), s * 0.03, s * 0.03);
    p.drawRoundedRect(QRectF(s * 0.68, s * 0.38, s * 0.1, s * 0.16), s * 0.03, s * 0.03);
    p.setBrush(QColor("#3cc24a"));
    p.drawEllipse(QPointF(s * 0.73, s * 0.46), s * 0.025, s * 0.025);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, s - 1, s - 1));
    return img;
}

// The service person's large photo in the chat window's side panel
// (135 x 180): a smiling agent with a headset on a pale blue background.
QImage servicePhoto()
{
    const qreal w = 135, h = 180;
    QImage img = canvas(135, 180, Qt::white);
    QPainter p(&img);
    hint(p);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor("#e8f3fd"));
    g.setColorAt(1, QColor("#bcdcf7"));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    // Long hair behind the head.
    const QColor hairColour("#2f2118");
    p.setBrush(hairColour);
    p.drawRoundedRect(QRectF(w * 0.27, h * 0.22, w * 0.46, h * 0.42), w * 0.2, w * 0.2);
    // Jacket with a white collar.
    p.setBrush(BlueDark);
    p.drawEllipse(QPointF(w / 2, h * 1.02), w * 0.5, h * 0.3);
    p.setBrush(Qt::white);
    QPolygonF collar;
    collar << QPointF(w * 0.40, h * 0.73) << QPointF(w * 0.5, h * 0.86) << QPointF(w * 0.60, h * 0.73);
    p.drawPolygon(collar);
    // Neck and face.
    const QColor skin("#ffe3c8");
    p.setBrush(skin.darker(108));
    p.drawRect(QRectF(w * 0.43, h * 0.52, w * 0.14, h * 0.2));
    p.setBrush(skin);
    p.drawEllipse(QPointF(w / 2, h * 0.42), w * 0.19, h * 0.15);
    // Fringe.
    p.setBrush(hairColour);
    QPainterPath fringe;
    fringe.moveTo(w * 0.30, h * 0.42);
    fringe.cubicTo(w * 0.28, h * 0.20, w * 0.72, h * 0.20, w * 0.70, h * 0.42);
    fringe.cubicTo(w * 0.60, h * 0.32, w * 0.46, h * 0.33, w * 0.38, h * 0.30);
    fringe.cubicTo(w * 0.35, h * 0.35, w * 0.32, h * 0.38, w * 0.30, h * 0.42);
    p.drawPath(fringe);
    // Eyes and smile.
    p.setBrush(hairColour);
    p.drawEllipse(QPointF(w * 0.43, h * 0.43), 2.4, 3.0);
    p.drawEllipse(QPointF(w * 0.57, h * 0.43), 2.4, 3.0);
    p.setBrush(QColor(240, 120, 120, 70));
    p.drawEllipse(QPointF(w * 0.39, h * 0.48), 5, 3);
    p.drawEllipse(QPointF(w * 0.61, h * 0.48), 5, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor("#c0604a"), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(w * 0.43, h * 0.45, w * 0.14, h * 0.07), 200 * 16, 140 * 16);
    // Headset: the band, an ear piece and the microphone.
    p.setPen(QPen(QColor("#2d3a45"), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(w * 0.27, h * 0.24, w * 0.46, h * 0.34), 15 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#2d3a45"));
    p.drawRoundedRect(QRectF(w * 0.25, h * 0.38, w * 0.08, h * 0.1), 3, 3);
    p.setPen(QPen(QColor("#2d3a45"), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath boom;
    boom.moveTo(w * 0.30, h * 0.47);
    boom.quadTo(w * 0.33, h * 0.55, w * 0.44, h * 0.54);
    p.drawPath(boom);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#3cc24a"));
    p.drawEllipse(QPointF(w * 0.45, h * 0.54), 3, 3);
    // A name badge.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(w * 0.62, h * 0.80, w * 0.22, h * 0.07), 2, 2);
    p.setBrush(Blue);
    p.drawRect(QRectF(w * 0.62, h * 0.80, w * 0.22, h * 0.02));
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return img;
}

// The pictures the local platform's HTTP server hands out under `root`: the
// photos its demo cards name (the service person's large photo too) and the
// default photos a player may pick, in both sizes, the same pictures the
// client shows for a default photo.
void drawPlatform(const QString &root)
{
    const auto write = [&root](const QString &name, const QImage &img) {
        const QString path = root + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!img.save(path))
            qFatal("cannot write %s", qPrintable(path));
    };
    write("service/xiaolan.png", servicePhoto());
    write("avatar/demo_60.png", playerPhoto(60));
    write("avatar/demo_22.png", playerPhoto(22));
    for (int n = 1; n <= 13; ++n) {
        write(QString("avatar/default/%1_60.png").arg(n), headPhoto(n, 60));
        write(QString("avatar/default/%1_22.png").arg(n), headPhoto(n, 22));
    }
}

// The installer's resource file: every picture under ":/installer/".
void writeInstallerQrc()
{
    g_files.sort();
    QFile f(g_root + "/installer.qrc");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write installer.qrc");
    QTextStream out(&f);
    out << "<!-- Written by client/resources/tools/drawimages.cpp (installer pictures); do not edit by hand. -->\n"
           "<RCC>\n  <qresource prefix=\"/installer\">\n";
    for (const QString &file : g_files)
        out << "    <file alias=\"" << file.mid(4) << "\">" << file << "</file>\n";
    out << "  </qresource>\n</RCC>\n";
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 3 && QString::fromLatin1(argv[1]) == "--installer") {
        g_root = QString::fromLocal8Bit(argv[2]);
        drawInstaller();
        writeInstallerQrc();
        return 0;
    }
    if (argc == 3 && QString::fromLatin1(argv[1]) == "--program-icons") {
        // The desktop's menu icon in the sizes of the hicolor theme the setup
        // engine installs (setup/installer/engine/icons).
        const QString dir = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(dir);
        for (const int size : {48, 128, 256}) {
            const QString path = QStringLiteral("%1/lorvanet-%2.png").arg(dir).arg(size);
            if (!programIcon(size).save(path))
                qFatal("cannot write %s", qPrintable(path));
        }
        return 0;
    }
    if (argc == 3 && QString::fromLatin1(argv[1]) == "--local-platform") {
        drawPlatform(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (argc != 2) {
        qWarning("usage: drawimages <client/resources folder> | --installer <folder> | --program-icons <folder>"
                 " | --local-platform <folder>");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    drawAll();
    drawOthers();
    drawSettings();
    drawEmoticons();
    drawChatSendButton();
    writeQrc();
    return 0;
}
