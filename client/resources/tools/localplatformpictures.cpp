#include <QPainterPath>

#include "outputs.h"
#include "painting.h"

namespace drawing {
namespace {

// The demo account's own photo: a player with headphones on a warm
// background, `size` pixels square.
QImage playerPhoto(int size)
{
    const qreal s = size;
    QImage img = gradientCanvas(size, size, QColor("#ffd27a"), QColor("#f59e42"));
    QPainter p(&img);
    hint(p);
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
    QImage img = gradientCanvas(135, 180, QColor("#e8f3fd"), QColor("#bcdcf7"));
    QPainter p(&img);
    hint(p);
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

} // namespace

// The pictures the local platform's HTTP server hands out under `root`: the
// photos its demo cards name (the service person's large photo too) and the
// default photos a player may pick, in both sizes, the same pictures the
// client shows for a default photo.
void drawLocalPlatformPictures(const QString &root)
{
    const auto write = [&root](const QString &name, const QImage &img) { writePicture(root + "/" + name, img); };
    write("service/xiaolan.png", servicePhoto());
    write("avatar/demo_60.png", playerPhoto(60));
    write("avatar/demo_22.png", playerPhoto(22));
    for (int n = 1; n <= 13; ++n) {
        write(QString("avatar/default/%1_60.png").arg(n), headPhoto(n, 60));
        write(QString("avatar/default/%1_22.png").arg(n), headPhoto(n, 22));
    }
}

} // namespace drawing
