// Draws the receiver views' button faces into PNG files and writes the
// resource file that lists them. The pictures are committed beside this file;
// run it only to redraw them:
//     ninja -C build kivrun-receiverview-icons
//     build/receiverview/kivrun-receiverview-icons resources/receiverview
//
// Looks: white glyphs on the views' dark translucent toolbar, blue while
// pressed; the TV mirror's pill buttons as round tiles, its status badges as
// a purple dot and a green clock. The pen, the clear button and the drawing
// cursor are the annotation's own pictures, listed here under the views'
// names.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <vector>

namespace
{

const QColor kWhite(Qt::white);
const QColor kPressed(0x4f, 0x9d, 0xff);
const QColor kPurple(0x7a, 0x47, 0xd9);
const QColor kGreen(23, 191, 117);
const QColor kRed(0xd0, 0x10, 0x3a);

using Glyph = std::function<void(QPainter &, const QColor &)>;

QPen strokePen(const QColor &colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A 120 x 120 frame scaled to the picture.
QImage draw(int width, int height, const Glyph &glyph, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(width / 120.0, height / 120.0);
    glyph(p, colour);
    return image;
}

void home(QPainter &p, const QColor &c)
{
    p.setPen(strokePen(c, 8));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{24, 62}, {60, 28}, {96, 62}}));
    p.drawPolyline(QPolygonF({{36, 52}, {36, 92}, {84, 92}, {84, 52}}));
    p.drawRect(QRectF(53, 70, 14, 22));
}

void back(QPainter &p, const QColor &c)
{
    p.setPen(strokePen(c, 8));
    QPainterPath path;
    path.moveTo(88, 88);
    path.cubicTo(88, 52, 70, 46, 36, 46);
    p.drawPath(path);
    p.drawPolyline(QPolygonF({{52, 30}, {34, 46}, {52, 62}}));
}

void chevron(QPainter &p, const QColor &c, bool right)
{
    p.setPen(strokePen(c, 9));
    if (right) {
        p.drawPolyline(QPolygonF({{46, 30}, {76, 60}, {46, 90}}));
    } else {
        p.drawPolyline(QPolygonF({{74, 30}, {44, 60}, {74, 90}}));
    }
}

// Four corner brackets, pointing out (enter full screen) or in (leave it).
void corners(QPainter &p, const QColor &c, bool outward)
{
    p.setBrush(QColor(0, 0, 0, 90));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 112, 112), 18, 18);
    p.setPen(strokePen(c, 9));
    const qreal a = outward ? 26 : 48;
    const qreal b = outward ? 48 : 26;
    for (int quarter = 0; quarter < 4; ++quarter) {
        p.save();
        p.translate(60, 60);
        p.rotate(90 * quarter);
        p.translate(-60, -60);
        p.drawPolyline(QPolygonF({{a, b}, {a, a}, {b, a}}));
        p.restore();
    }
}

void restoreTile(QPainter &p, const QColor &)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(4, 4, 112, 112));
    p.setPen(strokePen(kPurple, 7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(32, 38, 56, 40), 5, 5);
    p.drawLine(QPointF(48, 88), QPointF(72, 88));
}

void stopTile(QPainter &p, const QColor &)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(4, 4, 112, 112));
    p.setBrush(kWhite);
    p.drawRoundedRect(QRectF(42, 42, 36, 36), 5, 5);
}

void dot(QPainter &p, const QColor &)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kPurple);
    p.drawEllipse(QRectF(6, 6, 108, 108));
}

void clockFace(QPainter &p, const QColor &)
{
    p.setPen(strokePen(kGreen, 11));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(10, 10, 100, 100));
    p.drawPolyline(QPolygonF({{60, 32}, {60, 62}, {80, 74}}));
}

struct Face {
    QString path; // below the output folder, as the alias below its prefix
    int width;
    int height;
    Glyph glyph;
    QColor colour;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources/receiverview>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const auto left = [](QPainter &p, const QColor &c) { chevron(p, c, false); };
    const auto right = [](QPainter &p, const QColor &c) { chevron(p, c, true); };
    const auto enter = [](QPainter &p, const QColor &c) { corners(p, c, true); };
    const auto leave = [](QPainter &p, const QColor &c) { corners(p, c, false); };
    const std::vector<Face> res = {
        {"res/icon_home_right_panel.png", 60, 60, home, kWhite},
        {"res/icon_home_right_panel_pressed.png", 60, 60, home, kPressed},
        {"res/icon_right_panel_back.png", 60, 60, back, kWhite},
        {"res/icon_right_panel_back_pressed.png", 60, 60, back, kPressed},
        {"res/icon_arrow_right.png", 60, 60, right, kWhite},
        {"res/icon_arrow_right_pressed.png", 60, 60, right, kPressed},
        {"res/icon_arrow_left.png", 45, 99, left, kWhite},
        {"menu_normal.png", 64, 64, leave, kWhite},
        {"menu_fullscreen.png", 64, 64, enter, kWhite},
    };
    const std::vector<Face> norvane = {
        {"MirroringRestore.png", 120, 120, restoreTile, kWhite},
        {"MirroringStop.png", 120, 120, stopTile, kWhite},
        {"PurpleEllipse.png", 24, 24, dot, kWhite},
        {"Clock.png", 52, 52, clockFace, kWhite},
    };
    QFile qrc(out.filePath(QStringLiteral("receiverview.qrc")));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(qrc.fileName()));
        return 1;
    }
    QTextStream text(&qrc);
    text << "<!-- Written by drawviewicons.cpp. -->\n<RCC>\n    <qresource prefix=\"/res\">\n";
    const auto save = [&](const Face &face, const QString &folder) {
        const QString file = folder + face.path;
        QDir().mkpath(QFileInfo(out.filePath(file)).path());
        const QImage image = draw(face.width, face.height, face.glyph, face.colour);
        if (!image.save(out.filePath(file), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
        text << "        <file alias=\"" << face.path << "\">" << file << "</file>\n";
        return true;
    };
    for (const Face &face : res) {
        if (!save(face, QStringLiteral("res/"))) {
            return 1;
        }
    }
    // The annotation's pictures under the names the views use.
    for (const char *name : {"icon_right_panel_pen.png", "icon_delete.png",
                             "icon_delete_pressed.png", "pencil2.png"}) {
        text << "        <file alias=\"" << name << "\">../annotation/res/" << name << "</file>\n";
    }
    text << "    </qresource>\n    <qresource prefix=\"/Norvane/res/Norvane\">\n";
    for (const Face &face : norvane) {
        if (!save(face, QStringLiteral("Norvane/"))) {
            return 1;
        }
    }
    text << "    </qresource>\n</RCC>\n";
    return 0;
}
