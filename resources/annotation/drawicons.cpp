// Draws the button faces of the annotation windows into PNG files and writes
// the resource file that lists them. The pictures are committed beside this
// file; run it only to redraw them:
//     ninja -C build kivrun-annotation-icons
//     build/annotation/kivrun-annotation-icons resources/annotation
//
// Looks: on the white toolbars a grey glyph at rest and a blue glyph on a
// light blue tile when checked or hovered; on the dark panels a white glyph at
// rest and a blue (red, for closing) glyph while pressed.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace
{

const QColor kGrey(0x5a, 0x5a, 0x5a);
const QColor kBlue(0x12, 0x44, 0xeb);
const QColor kTint(0xdf, 0xe7, 0xfd);
const QColor kRedTint(0xfd, 0xe4, 0xe4);
const QColor kWhite(Qt::white);
const QColor kPressed(0x4f, 0x9d, 0xff);
const QColor kRed(0xe5, 0x39, 0x35);
const QColor kOutline(0x33, 0x33, 0x33);

// The eight pen colours in button order.
const QColor kPenColours[] = {{255, 255, 255}, {18, 68, 235}, {255, 254, 0},  {81, 225, 10},
                              {0, 0, 0},       {255, 0, 0},   {21, 245, 250}, {235, 30, 235}};

// A glyph draws itself on a 120 x 120 frame in one colour.
using Glyph = std::function<void(QPainter &, const QColor &)>;

// The flat cap ends a stroke exactly at its end point and the miter join keeps corners sharp.
// Callers that need soft ends pass Qt::RoundCap.
QPen strokePen(const QColor &colour, qreal width, Qt::PenCapStyle cap = Qt::FlatCap)
{
    return QPen(colour, width, Qt::SolidLine, cap, Qt::MiterJoin);
}

// Draws the pencil upright around the origin and lets the transform lay it aslant. The tip at (0,
// 44) turns 45 degrees clockwise and lands near (29, 91), so it points to the lower left. The body
// ends at y 18 and the tip begins at 24, which leaves a gap between them. Saving and restoring
// keeps the transform, pen and brush from leaking into the caller's drawing.
void pencil(QPainter &p, const QColor &body, const QPen &outline)
{
    p.save();
    p.translate(60, 60);
    p.rotate(45);
    p.setPen(outline);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(-10, -44, 20, 62), 3, 3);
    p.drawPolygon(QPolygonF({{-10, 24}, {10, 24}, {0, 44}}));
    p.restore();
}

void pen(QPainter &p, const QColor &c)
{
    pencil(p, c, Qt::NoPen);
}

// The filled half spans y -36 to 0 and the outlined half 7 to 32. The outline's rectangle is 4
// narrower because its 5 wide stroke reaches 2.5 beyond it on either side, which makes both halves
// about equally wide.
void eraser(QPainter &p, const QColor &c)
{
    p.save();
    p.translate(60, 60);
    p.rotate(45);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(-17, -36, 34, 36), 4, 4);
    p.setPen(strokePen(c, 5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(-15, 7, 30, 25), 4, 4);
    p.restore();
}

void undo(QPainter &p, const QColor &c)
{
    // The arc starts at 90 degrees, the top of its box at (72, 50), which is where the line ends,
    // so no joining segment appears; the sweep of -180 runs clockwise to (72, 96). The shaft
    // begins at x 42, inside the head whose base lies at 46, so no seam shows.
    QPainterPath path(QPointF(42, 50));
    path.lineTo(72, 50);
    path.arcTo(QRectF(49, 50, 46, 46), 90, -180);
    path.lineTo(48, 96);
    p.setPen(strokePen(c, 9));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{20, 50}, {46, 30}, {46, 70}}));
}

void redo(QPainter &p, const QColor &c)
{
    p.save();
    // x becomes 120 - x, so the arrow tip at 20 moves to 100 and the glyph stays on the frame.
    // undo() sets its own pen and brush; the restore drops the mirroring.
    p.translate(120, 0);
    p.scale(-1, 1);
    undo(p, c);
    p.restore();
}

void save(QPainter &p, const QColor &c)
{
    p.setPen(strokePen(c, 9));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{24, 70}, {24, 96}, {96, 96}, {96, 70}}));
    p.drawLine(QPointF(60, 20), QPointF(60, 62));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{38, 54}, {82, 54}, {60, 80}}));
}

void cross(QPainter &p, const QColor &c)
{
    p.setPen(strokePen(c, 10, Qt::RoundCap));
    p.drawLine(QPointF(36, 36), QPointF(84, 84));
    p.drawLine(QPointF(84, 36), QPointF(36, 84));
}

void trash(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(26, 26, 68, 9), 3, 3);
    p.drawRect(QRectF(48, 16, 24, 10));
    p.drawRect(QRectF(48, 54, 7, 36));
    p.drawRect(QRectF(65, 54, 7, 36));
    p.setPen(strokePen(c, 8));
    p.setBrush(Qt::NoBrush);
    // Open at the top, with a gap below the lid, which ends at y 35 while the can starts at 44.
    p.drawPolyline(QPolygonF({{35, 44}, {41, 102}, {79, 102}, {85, 44}}));
}

void moveArrows(QPainter &p, const QColor &c)
{
    p.setPen(strokePen(c, 8));
    p.drawLine(QPointF(60, 26), QPointF(60, 94));
    p.drawLine(QPointF(26, 60), QPointF(94, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{60, 10}, {46, 28}, {74, 28}}));
    p.drawPolygon(QPolygonF({{60, 110}, {46, 92}, {74, 92}}));
    p.drawPolygon(QPolygonF({{10, 60}, {28, 46}, {28, 74}}));
    p.drawPolygon(QPolygonF({{110, 60}, {92, 46}, {92, 74}}));
}

void chevronRight(QPainter &p, const QColor &c)
{
    QPen line = strokePen(c, 10, Qt::RoundCap);
    line.setJoinStyle(Qt::RoundJoin);
    p.setPen(line);
    p.drawPolyline(QPolygonF({{46, 30}, {76, 60}, {46, 90}}));
}

void tile(QPainter &p, const QRectF &area, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Pulled in by 4 on each side: a 120 x 120 area gives a 112 x 112 tile with its corner at (4,
    // 4).
    p.drawRoundedRect(area.adjusted(4, 4, -4, -4), 14, 14);
}

// Paints the pictures and remembers what it wrote. The face helpers go through glyph(), which goes
// through paint(), and paint() adds a name to m_names only after its file is saved.
// writeResourceFile() lists those names in painting order, so it has to run after the last
// picture.
class IconWriter
{
public:
    explicit IconWriter(const QString &folder) : m_folder(folder) {}

    // Paints a transparent width x height picture and saves it as `name`
    // ("icon_slices/btn_draw.png"); false when the file cannot be written.
    bool paint(const QString &name, int width, int height,
               const std::function<void(QPainter &)> &painting)
    {
        QImage image(width, height, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is cleared before painting.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved; a QPainter must be
            // finished before its image is used elsewhere.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            painting(p);
        }
        const QString path = m_folder + QLatin1Char('/') + name;
        // Creates subfolders such as icon_slices/cursor, since QImage::save() makes none. A
        // failure here shows up in the save below.
        QDir().mkpath(QFileInfo(path).path());
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        m_names << name;
        return true;
    }

    // A glyph on the 120 x 120 frame, drawn on a width x height picture:
    // scaled to the height and centred across.
    bool glyph(const QString &name, int width, int height, const Glyph &g, const QColor &c,
               const QColor &tileColour = QColor())
    {
        // The tile is painted in picture pixels before the frame's transform is set, so it spans
        // the picture even where that is not square.
        return paint(name, width, height, [&](QPainter &p) {
            if (tileColour.isValid()) {
                tile(p, QRectF(0, 0, width, height), tileColour);
            }
            // The frame takes the picture's full height, and its spare or excess width is split
            // evenly. At 120 x 114 the scale is 0.95 and the shift 3; at 150 x 160 they are 1.33
            // and -5, so 5 pixels of the frame fall outside at either side and a glyph has to keep
            // clear of them.
            const qreal scale = height / 120.0;
            p.translate((width - 120 * scale) / 2, 0);
            p.scale(scale, scale);
            g(p, c);
        });
    }

    // The white toolbars' face: grey at rest, blue on a tile when on.
    bool face(const QString &name, const Glyph &g, int width = 120, int height = 120)
    {
        return glyph(QStringLiteral("icon_slices/%1.png").arg(name), width, height, g, kGrey) &&
               glyph(QStringLiteral("icon_slices/%1_on.png").arg(name), width, height, g, kBlue,
                     kTint);
    }

    // The dark panels' face: white at rest, `pressed` while pressed.
    bool dark(const QString &name, const QString &pressedName, const Glyph &g, int width,
              int height, const QColor &pressed = kPressed)
    {
        // An empty `pressedName` means that the button has no pressed picture; this counts as
        // success.
        return glyph(QStringLiteral("res/%1.png").arg(name), width, height, g, kWhite) &&
               (pressedName.isEmpty() ||
                glyph(QStringLiteral("res/%1.png").arg(pressedName), width, height, g, pressed));
    }

    bool writeResourceFile() const
    {
        QFile file(m_folder + QStringLiteral("/annotation.qrc"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            return false;
        }
        // Declared after `file`, so it is destroyed first and flushes its buffer while the file is
        // still open.
        QTextStream out(&file);
        out << "<!-- Written by drawicons.cpp. -->\n<RCC>\n    <qresource prefix=\"/res\">\n";
        for (const QString &name : m_names) {
            // The prefix is already /res, so a leading res/ is cut: res/save.png is reached as
            // :/res/save.png. Other names stay whole: icon_slices/btn_save.png becomes
            // :/res/icon_slices/btn_save.png. The element's text keeps the real path, relative to
            // the resource file.
            const QString alias = name.startsWith(QLatin1String("res/")) ? name.mid(4) : name;
            out << "        <file alias=\"" << alias << "\">" << name << "</file>\n";
        }
        out << "    </qresource>\n</RCC>\n";
        return true;
    }

private:
    QString m_folder;
    QStringList m_names;
};

// The chained && calls stop at the first picture that cannot be written; ok then keeps the later
// groups and the loop from running.
bool drawBoardFaces(IconWriter &w)
{
    bool ok = w.face(QStringLiteral("btn_draw"), pen) && w.face(QStringLiteral("btn_last"), undo) &&
              w.face(QStringLiteral("btn_next"), redo) && w.face(QStringLiteral("btn_save"), save);
    ok = ok && w.glyph(QStringLiteral("icon_slices/btn_close.png"), 120, 120, cross, kGrey) &&
         w.glyph(QStringLiteral("icon_slices/btn_close_on.png"), 120, 120, cross, kRed, kRedTint);
    // The idle eraser's file name is spelt as the toolbars ask for it.
    ok = ok &&
         w.glyph(QStringLiteral("icon_slices/btn_erser_center.png"), 120, 120, eraser, kGrey) &&
         w.glyph(QStringLiteral("icon_slices/btn_eraser_center_on.png"), 120, 120, eraser, kBlue,
                 kTint);
    // The bound must match the length of kPenColours. Index 0 becomes button 1 in the file names.
    for (int i = 0; ok && i < 8; ++i) {
        const QColor colour = kPenColours[i];
        const QString n = QString::number(i + 1);
        // Ignores the colour that glyph() hands over and uses the captured one with a dark
        // outline, since a plain white pencil would vanish on a white toolbar. The two states
        // therefore differ only in the tile.
        const Glyph colouredPen = [colour](QPainter &p, const QColor &) {
            pencil(p, colour, QPen(kOutline, 3));
        };
        ok = w.glyph(QStringLiteral("icon_slices/btn_pen_color%1.png").arg(n), 120, 120,
                     colouredPen, colour) &&
             w.glyph(QStringLiteral("icon_slices/btn_pen_color%1_on.png").arg(n), 120, 120,
                     colouredPen, colour, kTint);
    }
    return ok;
}

bool drawPenStyleFaces(IconWriter &w)
{
    bool ok = true;
    for (int i = 0; ok && i < 8; ++i) {
        const QColor colour = kPenColours[i];
        const QString n = QString::number(i + 1);
        // The ring alone marks the chosen colour. Its radius of 42 with a 6 wide pen reaches 45,
        // inside the 48 that the picture allows, and leaves a clear band around the swatch, which
        // ends at 31.5.
        const auto swatch = [colour](QPainter &p, bool on) {
            if (on) {
                p.setPen(QPen(kBlue, 6));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QPointF(48, 48), 42, 42);
            }
            p.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 3));
            p.setBrush(colour);
            p.drawEllipse(QPointF(48, 48), 30, 30);
        };
        ok = w.paint(QStringLiteral("icon_slices/btn_color_%1.png").arg(n), 96, 96,
                     [&](QPainter &p) { swatch(p, false); }) &&
             w.paint(QStringLiteral("icon_slices/btn_color_%1_on.png").arg(n), 96, 96,
                     [&](QPainter &p) { swatch(p, true); });
    }
    // Pen widths 5, 8 and 11 as lines of rising weight.
    const int weights[] = {6, 10, 14};
    for (int i = 0; ok && i < 3; ++i) {
        // Weight 10 gives half 5: the bar covers y 12 to 22 around the middle of the 34 high
        // picture, and the corner radius of 5 makes its ends half circles.
        const qreal half = weights[i] / 2.0;
        const QString n = QString::number(i + 1);
        const auto line = [half](QPainter &p, bool on) {
            if (on) {
                p.setPen(Qt::NoPen);
                p.setBrush(kTint);
                p.drawRoundedRect(QRectF(2, 1, 204, 32), 8, 8);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(on ? kBlue : kGrey);
            p.drawRoundedRect(QRectF(30, 17 - half, 148, 2 * half), half, half);
        };
        ok = w.paint(QStringLiteral("icon_slices/btn_width_%1.png").arg(n), 208, 34,
                     [&](QPainter &p) { line(p, false); }) &&
             w.paint(QStringLiteral("icon_slices/btn_width_%1_on.png").arg(n), 208, 34,
                     [&](QPainter &p) { line(p, true); });
    }
    return ok;
}

bool drawSimpleWindowFaces(IconWriter &w)
{
    bool ok = w.dark(QStringLiteral("pen_off"), QStringLiteral("pen_on"), pen, 120, 120) &&
              w.dark(QStringLiteral("clear"), QStringLiteral("clear_pressed"), trash, 120, 120) &&
              w.dark(QStringLiteral("save"), QStringLiteral("save_pressed"), save, 120, 120) &&
              w.dark(QStringLiteral("pen_close"), QStringLiteral("pen_close_pressed"), cross, 120,
                     120, kRed) &&
              w.dark(QStringLiteral("move_draw"), QStringLiteral("move_draw_pressed"), moveArrows,
                     120, 120);
    // First the number in the file name, then the drawn diameter: {40, 20} paints a dot of radius
    // 10 as Point_40.png.
    const int diameters[][2] = {{10, 6}, {20, 12}, {40, 20}, {50, 26}, {60, 32}};
    for (const auto &size : diameters) {
        const qreal radius = size[1] / 2.0;
        ok = ok && w.paint(QStringLiteral("res/Point_%1.png").arg(size[0]), 100, 66,
                           [radius](QPainter &p) {
                               p.setPen(Qt::NoPen);
                               p.setBrush(kWhite);
                               p.drawEllipse(QPointF(50, 33), radius, radius);
                           });
    }
    ok = ok && w.paint(QStringLiteral("res/open.png"), 120, 120, [](QPainter &p) {
        p.setPen(QPen(kWhite, 4));
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(60, 60), 54, 54);
        p.translate(12, 12);
        p.scale(0.8, 0.8);
        pen(p, kWhite);
    });
    // The pencil cursor: its tip is the hot spot at (0, 17).
    ok = ok && w.paint(QStringLiteral("res/pencil2.png"), 18, 18, [](QPainter &p) {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(0xff, 0xd5, 0x4f));
        // The parts share edges: the body meets the rubber along (14, 3) to (17, 6) and the lead
        // along (4, 13) to (7, 16). Moving such a corner means moving it in both polygons.
        p.drawPolygon(QPolygonF({{4, 13}, {14, 3}, {17, 6}, {7, 16}}));
        p.setBrush(QColor(0xef, 0x9a, 0x9a));
        p.drawPolygon(QPolygonF({{14, 3}, {15.5, 1.5}, {18, 4}, {17, 6}}));
        p.setPen(Qt::NoPen);
        p.setBrush(kOutline);
        p.drawPolygon(QPolygonF({{0, 18}, {4, 13}, {7, 16}}));
    });
    return ok;
}

bool drawSidePanelFaces(IconWriter &w)
{
    bool ok = w.paint(QStringLiteral("res/icon_arrow_left.png"), 90, 198, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 70, 70, 200));
        // The rectangle is 120 wide on a 90 wide picture, so its right corners fall outside: only
        // the left side looks rounded and the right edge is cut straight.
        p.drawRoundedRect(QRectF(0, 0, 120, 198), 18, 18);
        QPen line = strokePen(kWhite, 9, Qt::RoundCap);
        line.setJoinStyle(Qt::RoundJoin);
        p.setPen(line);
        p.drawPolyline(QPolygonF({{56, 71}, {32, 99}, {56, 127}}));
    });
    ok = ok && w.dark(QStringLiteral("icon_right_panel_pen"), QString(), pen, 150, 160) &&
         w.dark(QStringLiteral("icon_delete"), QStringLiteral("icon_delete_pressed"), trash, 150,
                160) &&
         w.dark(QStringLiteral("icon_arrow_right"), QStringLiteral("icon_arrow_right_pressed"),
                chevronRight, 150, 160);
    // The eraser toolbar's two buttons: 40 x 38 design.
    ok = ok && w.face(QStringLiteral("btn_eraser"), eraser, 120, 114) &&
         w.face(QStringLiteral("btn_clear"), trash, 120, 114);
    return ok;
}

// The overlay's pointers and the floating ball. The pen tips are drawn on a
// 64-pixel square whose tip lies at (10, 50), the eraser on an 80-pixel
// square whose rubbing edge is centred on (40, 60): the hot spots the canvas
// gives them once scaled to 32 and 40 pixels.
bool drawOverlayImages(IconWriter &w)
{
    // Same order as kPenColours: entry i names the file of colour i.
    const char *const names[] = {"white", "blue", "yellow",     "green",
                                 "black", "red",  "light blue", "purple"};
    bool ok = true;
    for (int i = 0; ok && i < 8; ++i) {
        const QColor colour = kPenColours[i];
        ok = w.paint(QStringLiteral("icon_slices/cursor/%1.png").arg(QLatin1String(names[i])), 64,
                     64, [colour](QPainter &p) {
                         // Along the diagonal from the tip up to the right.
                         p.translate(10, 50);
                         // After this turn the positive x axis runs up to the right, so the pen is
                         // laid out flat from x 0 at the tip to 50 at its end, which lands near
                         // (45, 15).
                         p.rotate(-45);
                         const QPolygonF tip({{0, 0}, {14, -6}, {14, 6}});
                         const QRectF body(14, -6, 36, 12);
                         // A light halo, so that dark pens show on dark
                         // pictures and light ones on light pictures.
                         p.setPen(QPen(QColor(255, 255, 255, 200), 4, Qt::SolidLine, Qt::RoundCap,
                                       Qt::RoundJoin));
                         // The halo goes first as bare outlines; the shapes drawn afterwards cover
                         // its inner half and leave a light rim outside.
                         p.setBrush(Qt::NoBrush);
                         p.drawPolygon(tip);
                         p.drawRect(body);
                         p.setPen(QPen(kOutline, 1.5));
                         p.setBrush(QColor(0xf3, 0xd9, 0xb1));
                         p.drawPolygon(tip);
                         p.setBrush(colour);
                         p.drawPolygon(QPolygonF({{0, 0}, {5, -2.2}, {5, 2.2}}));
                         p.drawRect(body);
                     });
    }
    ok = ok && w.paint(QStringLiteral("icon_slices/erser.png"), 80, 80, [](QPainter &p) {
        // The rubber's lower edge is centred on the origin, so the turn leaves that point at (40,
        // 60) whatever the angle.
        p.translate(40, 60);
        p.rotate(-30);
        p.setPen(QPen(QColor(255, 255, 255, 200), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(-16, -44, 32, 44), 5, 5);
        p.setPen(QPen(kOutline, 2));
        p.setBrush(QColor(0xf4, 0x8f, 0xb1));
        p.drawRoundedRect(QRectF(-16, -44, 32, 30), 5, 5);
        p.setBrush(QColor(0xe3, 0xf2, 0xfd));
        p.drawRoundedRect(QRectF(-16, -16, 32, 16), 4, 4);
    });
    // The ball: a blue disc with a white pen, on a transparent square.
    ok =
        ok && w.paint(QStringLiteral("icon_slices/btn_desktop_pen.png"), 120, 120, [](QPainter &p) {
            p.setPen(Qt::NoPen);
            // A faint shadow, painted first and 2 lower than the ball, so that it shows as a thin
            // rim below it.
            p.setBrush(QColor(0, 0, 0, 40));
            p.drawEllipse(QPointF(60, 62), 57, 57);
            p.setPen(QPen(kWhite, 5));
            p.setBrush(kBlue);
            p.drawEllipse(QPointF(60, 60), 54, 54);
            // 0.7 of the frame is 84, and the shift of 18 centres that on the 120 square.
            p.translate(18, 18);
            p.scale(0.7, 0.7);
            pen(p, kWhite);
        });
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources/annotation folder>\n", argv[0]);
        return 2;
    }
    IconWriter writer(QString::fromLocal8Bit(argv[1]));
    // The resource file comes last in the chain, so it is rewritten only when each picture was
    // saved; after a failed picture the former list stays as it was and the exit code is 1.
    const bool ok = drawBoardFaces(writer) && drawPenStyleFaces(writer) &&
                    drawSimpleWindowFaces(writer) && drawSidePanelFaces(writer) &&
                    drawOverlayImages(writer) && writer.writeResourceFile();
    return ok ? 0 : 1;
}
