#pragma once

#include <cmath>

#ifndef M_PI
#define M_PI 3.14159265358979323846
#endif
#include <functional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace drawing {

// The folder the pictures of the current run go below, and every picture
// written there so far ("img/..."), for the resource file that lists them.
extern QString g_root;
extern QStringList g_files;

// One look throughout: a blue and white game-centre theme.
inline const QColor Blue("#2b8fe6");
inline const QColor BlueDark("#1769b8");
inline const QColor BlueLight("#5fb2f5");
inline const QColor BluePale("#e8f3fd");
inline const QColor Line("#c2d6e6");

enum State { Normal, Hover, Pressed };

// Writes `img` to `path`, making its folder; a picture that cannot be
// written stops the tool.
void writePicture(const QString &path, const QImage &img);
// Writes `img` as img/<name> below g_root and lists it in g_files.
void save(const QString &name, const QImage &img);
// Saves one picture per state: stem + suffixes[state] + ".png".
void states(const QString &stem, const QStringList &suffixes, const std::function<QImage(State)> &make);

// Writes `fileName` below g_root: a resource file listing every picture in
// g_files under `prefix`, one line each as `entry` spells it.
void writeResourceFile(const QString &fileName, const QString &heading, const QString &prefix,
                       const std::function<QString(const QString &)> &entry);

QImage canvas(int w, int h, QColor fill = Qt::transparent);
// A white canvas filled from `top` to `bottom`: the ground of the photos.
QImage gradientCanvas(int w, int h, const QColor &top, const QColor &bottom);
void hint(QPainter &p);
QFont uiFont(int px, bool bold = false);
// A pen with round ends and corners, for line icons.
QPen roundPen(const QColor &c, qreal width);

// The program's icon, a white "L" on a rounded blue square, `size` pixels
// square (drawn for 32 and scaled alike for the others).
QImage programIcon(int size);

// A rounded blue button face; the three states get lighter or darker.
QImage buttonFace(int w, int h, State s, const QString &text = QString(), qreal radius = 4);
// A flat white button with a blue outline: the secondary look.
QImage lightFace(int w, int h, State s, qreal radius = 4);

// Title-bar buttons: a transparent or tinted cell with a white glyph.
using Glyph = std::function<void(QPainter &, const QRectF &)>;
QImage titleButton(int w, int h, State s, const Glyph &glyph, bool closeRed, QColor glyphColor = Qt::white);
void glyphClose(QPainter &p, const QRectF &r);
void glyphMin(QPainter &p, const QRectF &r);
void glyphMax(QPainter &p, const QRectF &r);
void glyphRestore(QPainter &p, const QRectF &r);

// Default head photo n: a soft coloured disc with a person's outline.
QImage headPhoto(int n, int size);

} // namespace drawing
