// Emoticons: 24 x 24 animated faces and signs, drawn four times larger and
// scaled down. Each gets eight frames in emo-frames/<name>/ that
// draw-images.sh joins into emo/<name>.gif. GIF knows only whole transparency,
// so each frame's soft edge is laid on white and then made opaque.

#include <cmath>

#include <QPainterPath>
#include <QRadialGradient>

#include "outputs.h"
#include "painting.h"

namespace drawing {
namespace {
namespace emo {

const int Size = 24;
// Only C follows Size and Scale; the offsets and radii below are plain pixels of the 96 x 96
// canvas. At a Scale of 8 the face would still be 84 pixels wide on a 192 pixel canvas.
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

// Draws the eyes 15 pixels either side of C. `open` scales the height only: 1.0 gives a vertical
// radius of 8, 0.5 gives 4, and below 0.2 the eye becomes a flat stroke. The wink closes the eye
// on the viewer's left.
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
            // Back to no pen, or the right eye would get an outline when only the left one is
            // closed.
            p.setPen(Qt::NoPen);
        } else {
            p.drawEllipse(at, 5, 8 * open);
        }
    }
}

// Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 20 to 160
// degrees is the top of the ellipse and the eyes arch upwards.
void happyEyes(QPainter &p)
{
    QPen pen(Ink, 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (int side : {-1, 1})
        p.drawArc(QRectF(C + side * 15 - 8, C - 16, 16, 14), 20 * 16, 140 * 16);
}

// `width` is half the ellipse's width, `depth` its full height. The ellipse stays centred 6 pixels
// below C and the arc takes its lower part, so a depth of 18 puts the lowest point at C + 15 and
// 10 puts it at C + 11.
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
    // Runs from the bottom tip up the left side to the notch, then down the right with the same
    // control points mirrored in x, so both halves must change together.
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
    // The arc's box is centred 0.2 r below `at`, so it starts where the curve before it ended. The
    // negative sweep takes it round the bottom to the mirrored point on the left; a positive one
    // would go over the top.
    path.arcTo(QRectF(at.x() - r, at.y() - r * 0.8, 2 * r, 2 * r), 0, -180);
    path.cubicTo(at + QPointF(-r, -r * 0.2), at + QPointF(-r * 0.4, -r), at + QPointF(0, -r * 1.8));
    p.setPen(QPen(QColor("#2f7fc9"), 2));
    p.setBrush(QColor("#7cc3ff"));
    p.drawPath(path);
}

// Frame `f` of emoticon `name`, as a finished 24 x 24 picture.
QImage frame(const QString &name, int f)
{
    // Stops at 7/8, so the last frame is not a copy of the first and the loop runs on evenly.
    const qreal t = f / qreal(Frames);            // 0 .. 1 over the loop
    // Zero in frame 0, 1 in frame 2 and -1 in frame 6. Below, 0.5 + 0.5 * wave turns it into a 0
    // to 1 range, and std::abs(wave) gives two beats in each loop.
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
        // Half a loop away from the other tear, wrapped back by fmod: in frame 6 that one has
        // fallen 22.5 pixels and this one 7.5.
        drop(p, QPointF(C + 16, C - 2 + 30 * std::fmod(t + 0.5, 1.0)), 5);
    } else if (name == "sad") {
        p.translate(0, 2 + wave * 2);
        face(p, QColor("#ffe9a0"), QColor("#e8b53a"));
        eyes(p, 0.8);
        frownMouth(p);
    } else if (name == "angry") {
        // `red` swings between 120 and 180, and a third of it is taken off both green and blue, so
        // the top colour runs from (255, 160, 80) to (255, 140, 60) and the face flushes.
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
            // Without save and restore the second spiral and the mouth would inherit the first
            // one's shift and turn.
            p.save();
            p.translate(C + side * 16, C - 10);
            p.rotate(side * 360.0 * t);
            QPainterPath spiral;
            for (int i = 0; i <= 30; ++i) {
                const qreal a = i * 0.42;
                // Radius and angle grow together: at i = 30 both are 12.6, which is about two
                // turns and a 12.6 pixel radius.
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
        // The origin becomes the wrist and the hand is drawn upwards from it, so the rotation,
        // from -50 to 10 degrees, swings it round that point.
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
        // The origin moves to the foot of the stem, so the whole flower sways 8 degrees either way
        // about it; parts above the foot have negative y.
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

    // Scaling down by four smooths the edges but leaves them partly transparent, which the loop
    // below removes.
    QImage small = big.scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const QColor c = small.pixelColor(x, y);
            if (c.alpha() < 128) {
                small.setPixelColor(x, y, Qt::transparent);
                continue;
            }
            // Laid on white by colour * a + (1 - a), and opaque because fromRgbF's alpha defaults
            // to 1. Black at alpha 204 has a = 0.8 and becomes a grey of 0.2, or 51.
            const qreal a = c.alphaF();
            small.setPixelColor(x, y, QColor::fromRgbF(c.redF() * a + (1 - a), c.greenF() * a + (1 - a),
                                                       c.blueF() * a + (1 - a)));
        }
    }
    return small;
}

} // namespace emo
} // namespace

// Writes files such as emo-frames/smile/00.png to 07.png under g_root, which must be set first.
// Each name must match a branch of frame() exactly, or qFatal ends the program. Sleepy and doubt
// draw text, so a QGuiApplication must exist.
void drawEmoticonFrames()
{
    static const char *names[] = {"smile",  "laugh", "wink",  "tongue", "cry",   "sad",      "angry",
                                  "surprise", "shy",  "love",  "cool",   "sleepy", "sweat",  "kiss",
                                  "doubt",  "dizzy", "bye",   "thumbsup", "heart", "rose"};
    for (const char *name : names) {
        const QString folder = g_root + "/emo-frames/" + name;
        for (int f = 0; f < emo::Frames; ++f)
            writePicture(folder + QString::asprintf("/%02d.png", f), emo::frame(QString::fromLatin1(name), f));
    }
}

} // namespace drawing
