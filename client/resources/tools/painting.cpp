// The painting kit the tool's outputs share: where pictures are written, the
// blank canvas, the font, and the faces and title buttons more than one of
// them draws.

#include "painting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTextStream>

namespace drawing {

QString g_root;
QStringList g_files;

void writePicture(const QString &path, const QImage &img)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path))
        qFatal("cannot write %s", qPrintable(path));
}

void save(const QString &name, const QImage &img)
{
    writePicture(g_root + "/img/" + name, img);
    g_files << "img/" + name;
}

void writeResourceFile(const QString &fileName, const QString &heading, const QString &prefix,
                       const std::function<QString(const QString &)> &entry)
{
    g_files.sort();
    QFile f(g_root + "/" + fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(fileName));
    QTextStream out(&f);
    out << "<!-- " << heading << "; do not edit by hand. -->\n<RCC>\n  <qresource prefix=\"" << prefix << "\">\n";
    for (const QString &file : g_files)
        out << "    " << entry(file) << "\n";
    out << "  </qresource>\n</RCC>\n";
}

QImage canvas(int w, int h, QColor fill)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

QImage gradientCanvas(int w, int h, const QColor &top, const QColor &bottom)
{
    QImage img = canvas(w, h, Qt::white);
    QPainter p(&img);
    hint(p);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    return img;
}

void hint(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont uiFont(int px, bool bold)
{
    QFont f("Noto Sans CJK SC");
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QPen roundPen(const QColor &c, qreal width)
{
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QImage programIcon(int size)
{
    const qreal f = size / 32.0;
    QImage icon = canvas(size, size);
    QPainter p(&icon);
    hint(p);
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, BlueLight);
    g.setColorAt(1, BlueDark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(f, f, 30 * f, 30 * f), 7 * f, 7 * f);
    p.setPen(Qt::white);
    p.setFont(uiFont(qRound(20 * f), true));
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, "L");
    p.end();
    return icon;
}

QImage buttonFace(int w, int h, State s, const QString &text, qreal radius)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    hint(p);
    QColor top = s == Hover ? QColor("#62b6f7") : s == Pressed ? QColor("#1a6fbf") : QColor("#47a3f0");
    QColor bottom = s == Hover ? QColor("#2f95ea") : s == Pressed ? QColor("#1f7fd3") : QColor("#1f82d9");
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(BlueDark, 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), radius - 1, radius - 1);
    if (!text.isEmpty()) {
        p.setPen(Qt::white);
        p.setFont(uiFont(qMin(14, h - 10), true));
        p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, text);
    }
    return img;
}

QImage lightFace(int w, int h, State s, qreal radius)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    hint(p);
    QColor fill = s == Hover ? QColor("#f2f8fe") : s == Pressed ? QColor("#d9ebfb") : QColor("#ffffff");
    p.setPen(QPen(s == Normal ? Line : BlueLight, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    return img;
}

QImage titleButton(int w, int h, State s, const Glyph &glyph, bool closeRed, QColor glyphColor)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    hint(p);
    if (s != Normal) {
        QColor c = closeRed ? (s == Hover ? QColor("#e8483b") : QColor("#c1362b"))
                            : (s == Hover ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 50));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRect(QRectF(0, 0, w, h));
        glyphColor = Qt::white;
    }
    const qreal g = qMin(w, h) * 0.36;
    const QRectF box(w / 2.0 - g / 2, h / 2.0 - g / 2, g, g);
    p.setBrush(Qt::NoBrush);
    if (s == Normal && glyphColor == Qt::white) {
        // A soft dark rim keeps the white sign readable on light faces too.
        QPen rim(QColor(20, 60, 100, 70), 3.4);
        rim.setCapStyle(Qt::RoundCap);
        p.setPen(rim);
        glyph(p, box);
    }
    QPen pen(glyphColor, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    glyph(p, box);
    return img;
}

void glyphClose(QPainter &p, const QRectF &r)
{
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}
void glyphMin(QPainter &p, const QRectF &r)
{
    p.drawLine(QPointF(r.left(), r.center().y() + 1), QPointF(r.right(), r.center().y() + 1));
}
void glyphMax(QPainter &p, const QRectF &r)
{
    p.drawRect(r);
}
void glyphRestore(QPainter &p, const QRectF &r)
{
    const qreal d = r.width() * 0.3;
    QRectF front(r.left(), r.top() + d, r.width() - d, r.height() - d);
    p.drawRect(front);
    p.drawPolyline(QPolygonF() << QPointF(r.left() + d, r.top() + d) << QPointF(r.left() + d, r.top())
                               << QPointF(r.right(), r.top()) << QPointF(r.right(), r.bottom() - d)
                               << QPointF(r.right() - d, r.bottom() - d));
}

QImage headPhoto(int n, int size)
{
    static const char *colours[] = {"#4aa3ef", "#f08a5d", "#56c596", "#a77bf3", "#f2c14e", "#ef6f8f", "#3fc1c9",
                                    "#8fb339", "#6c8ebf", "#e07a5f", "#5e60ce", "#2a9d8f", "#d4a373"};
    QColor c(colours[(n - 1) % 13]);
    QImage img = gradientCanvas(size, size, c.lighter(125), c);
    QPainter p(&img);
    hint(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    const qreal s = size;
    p.drawEllipse(QPointF(s / 2, s * 0.40), s * 0.19, s * 0.19);
    QPainterPath body;
    body.addEllipse(QPointF(s / 2, s * 1.02), s * 0.38, s * 0.36);
    p.drawPath(body);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, s - 1, s - 1));
    return img;
}

void states(const QString &stem, const QStringList &suffixes, const std::function<QImage(State)> &make)
{
    for (int i = 0; i < 3; ++i)
        save(stem + suffixes[i] + ".png", make(State(i)));
}

} // namespace drawing
