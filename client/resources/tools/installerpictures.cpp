// The installer's pictures (setup/installer/resources, written with
// --installer): backgrounds, four-state buttons, check boxes and the bar.

#include <QLinearGradient>
#include <QPainterPath>

#include "outputs.h"
#include "painting.h"

namespace drawing {
namespace {

// The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp; at 0 it
// would smear over two rows.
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
    // Winding fill must be set before simplified(): with the default odd-even rule the parts where
    // two puffs overlap would be holes. As one path the cloud is also filled once, so its alpha
    // stays even.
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
    // The tail starts 2 pixels inside the bubble so that united() joins them without a seam. For
    // the bubble at (360, 58), 64 x 30, tx is 374.08 and the tip lands at (364.08, 97), pointing
    // outwards.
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

// The height picks the layout: up to 312 the name stands above the caption in larger type, with an
// extra cloud; taller pictures put both side by side in one band. The sky is 132 pixels high
// either way.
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
    // Puffs 80 pixels wide every 56 overlap, so they hide the sky's hard lower edge. x / 56 % 2
    // lowers every other one by 5: 92 gives 1, 148 gives 0. Division rounds towards zero, so both
    // -20 and 36 give 0 and the first two sit level.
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
        p.setPen(roundPen(Qt::white, 2));
        p.drawPolyline(QPolygonF() << QPointF(3.8, 8.2) << QPointF(6.8, 11.2) << QPointF(12.2, 4.8));
    }
    return img;
}

// Nothing shrinks or wraps the text: what does not fit in w x h is cut off, so the size must suit
// the words and the font.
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

} // namespace

void drawInstallerPictures()
{
    save("bg_small.png", installerBackground(312));
    save("bg_big.png", installerBackground(412));
    const QStringList suffixes = {"_normal", "_hover", "_pressed"};
    states("btn_blue", suffixes, [](State s) { return buttonFace(159, 42, s); });
    // The suffixes above do not cover the disabled look, so it is drawn apart, in the same 159 x
    // 42 as the other three.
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
        // `p` is still in scope here, so the painting is ended by hand before the image is passed
        // on.
        p.end();
        save("input_bg.png", field);
    }
    save("title_progress.png", titleText(180, 33, QString::fromUtf8("好友相伴 畅玩游戏")));
    save("title_finish.png", titleText(270, 33, QString::fromUtf8("安装完成，开启您的游戏之旅")));
    save("progress_bg.bmp", onePixel("#D7D7D7"));
    save("progress.bmp", onePixel("#6AB2E6"));
}

// The installer's resource file: every picture under ":/installer/".
void writeInstallerQrc()
{
    // The alias is the path without its first four characters, so with a three-letter folder and
    // its slash in front only the file name is left. A prefix of another length would cut into the
    // name or leave part of the folder.
    writeResourceFile("installer.qrc", "Written by client/resources/tools/drawimages.cpp (installer pictures)",
                      "/installer",
                      [](const QString &file) { return "<file alias=\"" + file.mid(4) + "\">" + file + "</file>"; });
}

} // namespace drawing
