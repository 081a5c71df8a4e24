// Draws the main window form's pictures (page backgrounds, status dots and
// the small glyphs of its cards and bars) into PNG files and writes the
// resource file that lists them. The pictures are committed beside this file;
// run it only to redraw them:
//     ninja -C build kivrun-form-art
//     build/mainwindow/kivrun-form-art resources/mainform
//
// Looks: flat glyphs in the form's accent colours on transparent ground, and
// soft light gradients with a few faint discs for the page backgrounds.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>

namespace
{

const QColor kAccent(0x00, 0x5e, 0xb8);
const QColor kSuccess(23, 191, 117);
const QColor kDanger(0xd0, 0x10, 0x3a);
const QColor kMirror(0x7a, 0x47, 0xd9);
const QColor kSlate(0x44, 0x4d, 0x54);
const QColor kGrey(0x8c, 0x96, 0x9d);

using Painter = std::function<void(QPainter &)>;

// The round cap matters beyond looks: it turns the single points of drawPoint() into the discs
// that connectingIcon() and mirrorPanel() rely on.
QPen strokePen(const QColor &colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A monitor outline with its stand, on the 120 x 120 frame.
void monitor(QPainter &p, const QColor &c, const QRectF &screen)
{
    // The stand hangs 16 below the screen, so the caller leaves room: the screen (24, 26, 72, 50)
    // ends at y 76 and its foot lies at 92. The brush stays off afterwards, so a caller that fills
    // a shape next sets its own.
    p.setPen(strokePen(c, 8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(screen, 8, 8);
    const qreal mid = screen.center().x();
    p.drawLine(QPointF(mid, screen.bottom()), QPointF(mid, screen.bottom() + 14));
    p.drawLine(QPointF(mid - 20, screen.bottom() + 16), QPointF(mid + 20, screen.bottom() + 16));
}

void appIcon(QPainter &p)
{
    QLinearGradient g(0, 0, 120, 120);
    g.setColorAt(0, QColor(0x2a, 0x8c, 0xf0));
    g.setColorAt(1, kAccent);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(4, 4, 112, 112), 26, 26);
    monitor(p, Qt::white, QRectF(24, 26, 72, 50));
    // Waves from the lower left corner of the screen: casting.
    p.setPen(strokePen(Qt::white, 6));
    // Radii 12, 21 and 30 around (30, 70). Each arc covers 0 to 90 degrees in Qt's sixteenths, the
    // quarter up and to the right, inside the screen.
    for (int r = 12; r <= 30; r += 9) {
        p.drawArc(QRectF(30 - r, 70 - r, 2 * r, 2 * r), 0, 90 * 16);
    }
}

void minimise(QPainter &p)
{
    p.setPen(strokePen(kSlate, 8));
    p.drawLine(QPointF(34, 62), QPointF(86, 62));
}

void disc(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(8, 8, 104, 104));
}

void screenSharing(QPainter &p)
{
    monitor(p, kAccent, QRectF(14, 20, 92, 64));
    p.setPen(strokePen(kAccent, 8));
    p.drawLine(QPointF(60, 70), QPointF(60, 36));
    p.drawPolyline(QPolygonF({{46, 48}, {60, 34}, {74, 48}}));
}

void mirrorPanel(QPainter &p)
{
    monitor(p, kMirror, QRectF(8, 14, 80, 56));
    // A small tablet in front of the panel, the picture coming back.
    p.setPen(strokePen(kMirror, 7));
    // The white fill hides the part of the monitor behind the tablet, so the tablet comes second.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(70, 52, 40, 56), 6, 6);
    p.drawPoint(QPointF(90, 100));
}

// Drawn on its own 42 x 15 picture, not on the square frame.
void backArrow(QPainter &p)
{
    p.setPen(strokePen(kAccent, 2.5));
    p.drawLine(QPointF(3, 7.5), QPointF(39, 7.5));
    p.drawPolyline(QPolygonF({{9, 2}, {3, 7.5}, {9, 13}}));
}

void connectingIcon(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QRectF(2, 2, 116, 116));
    monitor(p, kAccent, QRectF(26, 30, 68, 46));
    p.setPen(strokePen(kAccent, 5));
    for (int i = 0; i < 3; ++i) {
        // Three dots at x 48, 60 and 72, centred on the monitor, whose middle is (60, 53).
        p.drawPoint(QPointF(48 + i * 12, 53));
    }
}

void deniedIcon(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 64, 51, 40));
    p.drawEllipse(QRectF(2, 2, 116, 116));
    p.setPen(strokePen(kDanger, 9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(26, 26, 68, 68));
    p.drawLine(QPointF(44, 44), QPointF(76, 76));
    p.drawLine(QPointF(76, 44), QPointF(44, 76));
}

void clockFace(QPainter &p)
{
    p.setPen(strokePen(kSuccess, 10));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(14, 14, 92, 92));
    p.drawPolyline(QPolygonF({{60, 34}, {60, 62}, {80, 74}}));
}

void user(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(38, 12, 44, 44));
    QPainterPath body;
    body.moveTo(14, 108);
    // The curve rises three quarters of the way to its control points, so the shoulders peak at y
    // 73.5, clear of the head that ends at 56.
    body.cubicTo(14, 62, 106, 62, 106, 108);
    body.closeSubpath();
    p.drawPath(body);
}

void edit(QPainter &p)
{
    // Drawn upright with the tip at (0, 44); the 45 degree turn brings the tip to the lower left.
    // The restore returns the painter to the 120 frame.
    p.save();
    p.translate(60, 60);
    p.rotate(45);
    p.setPen(strokePen(kGrey, 7));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(-12, -46, 24, 68));
    p.drawPolyline(QPolygonF({{-12, 22}, {0, 44}, {12, 22}}));
    p.restore();
}

void computer(QPainter &p)
{
    monitor(p, kSlate, QRectF(12, 18, 96, 64));
}

void upload(QPainter &p)
{
    p.setPen(strokePen(kSlate, 9));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{16, 72}, {16, 102}, {104, 102}, {104, 72}}));
    p.drawLine(QPointF(60, 80), QPointF(60, 18));
    p.drawPolyline(QPolygonF({{36, 42}, {60, 18}, {84, 42}}));
}

void shortcut(QPainter &p)
{
    p.setPen(strokePen(kSlate, 9));
    p.setBrush(Qt::NoBrush);
    // The frame stays open at the top right, from (56, 18) to (102, 64), where the arrow passes
    // out.
    p.drawPolyline(QPolygonF({{56, 18}, {18, 18}, {18, 102}, {102, 102}, {102, 64}}));
    p.drawLine(QPointF(50, 70), QPointF(100, 20));
    p.drawPolyline(QPolygonF({{70, 20}, {100, 20}, {100, 50}}));
}

void wifiIn(QPainter &p, const QColor &colour)
{
    p.setPen(strokePen(colour, 10));
    p.setBrush(Qt::NoBrush);
    // Radii 28, 56 and 84 around the dot at (60, 96). From 45 degrees over 90 the arcs lie evenly
    // about the vertical, and the largest peaks at y 12, still on the frame.
    for (int r = 28; r <= 84; r += 28) {
        p.drawArc(QRectF(60 - r, 96 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(60, 96), 8, 8);
}

void wifi(QPainter &p)
{
    wifiIn(p, kSuccess);
}

// The network error: the same waves in the error red, struck through.
void wifiError(QPainter &p)
{
    wifiIn(p, kDanger);
    p.setPen(strokePen(kDanger, 10));
    p.drawLine(QPointF(22, 18), QPointF(98, 104));
}

void settings(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kSlate);
    for (int i = 0; i < 8; ++i) {
        // Saving and restoring inside the loop undoes the turn, so tooth i stands at i * 45
        // degrees instead of adding to the one before.
        p.save();
        p.translate(60, 60);
        p.rotate(i * 45);
        // The tooth runs from 52 to 28 from the centre; the disc of radius 34 drawn after the loop
        // covers its inner 6 and joins the teeth up.
        p.drawRoundedRect(QRectF(-10, -52, 20, 24), 4, 4);
        p.restore();
    }
    p.drawEllipse(QPointF(60, 60), 34, 34);
    // The hole is painted white rather than cut out, so it does not show the ground behind the
    // picture.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(60, 60), 14, 14);
}

// A light page background: a diagonal gradient and three faint discs.
Painter background(const QColor &from, const QColor &to, const QColor &discColour)
{
    // Captured by copy, since the returned painter runs after this function has ended.
    return [=](QPainter &p) {
        // paint() sets the window to the picture's size, so the same code fits whatever size is
        // asked for.
        const QRectF r = p.window();
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        p.fillRect(r, g);
        p.setPen(Qt::NoPen);
        // Centres are fractions of width and height, radii fractions of the width alone, so the
        // discs stay round. At 960 x 520 the first lies at (115.2, 104) with radius 211.2 and is
        // cut by the picture's edge.
        const QPointF centres[] = {{0.12, 0.2}, {0.86, 0.3}, {0.6, 0.95}};
        const qreal radii[] = {0.22, 0.3, 0.26};
        for (int i = 0; i < 3; ++i) {
            const QPointF c(centres[i].x() * r.width(), centres[i].y() * r.height());
            const qreal radius = radii[i] * r.width();
            QRadialGradient rg(c, radius);
            QColor inner = discColour;
            QColor outer = discColour;
            // The outer stop keeps the hue and drops only the alpha, so the disc fades out without
            // an edge or a change of colour.
            outer.setAlpha(0);
            rg.setColorAt(0, inner);
            rg.setColorAt(1, outer);
            p.setBrush(rg);
            p.drawEllipse(c, radius, radius);
        }
    };
}

// Paints pictures into the Norvane subfolder and remembers the ones it saved. glyph() adds the
// scaling of the 120 frame and goes through paint(), which appends to m_names after a successful
// save; writeResourceFile() lists these names, so it is called last.
class ArtWriter
{
public:
    explicit ArtWriter(const QString &folder) : m_folder(folder) {}

    // `draw` paints on a width x height picture.
    bool paint(const QString &name, int width, int height, const Painter &draw)
    {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setWindow(0, 0, width, height);
            draw(p);
        }
        const QString file = QStringLiteral("Norvane/%1").arg(name);
        const QString path = m_folder + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        m_names << file;
        return true;
    }

    // A glyph drawn on the 120 x 120 frame, scaled to a size x size picture.
    bool glyph(const QString &name, int size, const Painter &draw)
    {
        return paint(name, size, size, [&](QPainter &p) {
            // A 48 pixel picture gets the factor 0.4, so a stroke of 10 comes out 4 pixels wide.
            p.scale(size / 120.0, size / 120.0);
            draw(p);
        });
    }

    bool writeResourceFile() const
    {
        // The resource file sits one folder up, beside the other resource files.
        QFile file(QDir(m_folder).absoluteFilePath(QStringLiteral("../mainform.qrc")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            return false;
        }
        // Destroyed before `file`, so its buffer is flushed while the file is still open.
        QTextStream out(&file);
        out << "<!-- Written by drawformart.cpp. -->\n<RCC>\n    <qresource prefix=\"/Norvane\">\n";
        for (const QString &name : m_names) {
            // m_names holds the subfolder too: Norvane/Icon.png is reached as
            // :/Norvane/res/Norvane/Icon.png and read from mainform/Norvane/Icon.png. That path is
            // relative to the resource file and fixed here, so the folder given to the program has
            // to be named mainform.
            out << "        <file alias=\"res/" << name << "\">mainform/" << name << "</file>\n";
        }
        out << "    </qresource>\n</RCC>\n";
        return true;
    }

private:
    QString m_folder;
    QStringList m_names;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources/mainform folder>\n", argv[0]);
        return 2;
    }
    ArtWriter w(QString::fromLocal8Bit(argv[1]));
    // Makes a painter for a disc; it holds its own copy of the colour, so it does not depend on
    // the argument's lifetime.
    const auto dot = [](const QColor &c) { return [c](QPainter &p) { disc(p, c); }; };
    // A failed picture ends the chain, and ok then skips the later ones.
    bool ok = w.glyph(QStringLiteral("Icon.png"), 128, appIcon) &&
              w.glyph(QStringLiteral("Minimize.png"), 56, minimise) &&
              w.glyph(QStringLiteral("GreenEllipse.png"), 16, dot(kSuccess)) &&
              w.glyph(QStringLiteral("BlueEllipse.png"), 16, dot(kAccent)) &&
              w.glyph(QStringLiteral("RedEllipse.png"), 16, dot(kDanger)) &&
              w.glyph(QStringLiteral("PurpleEllipse.png"), 16, dot(kMirror)) &&
              w.glyph(QStringLiteral("ScreenSharing.png"), 96, screenSharing) &&
              w.glyph(QStringLiteral("MirrorPanel.png"), 96, mirrorPanel) &&
              w.glyph(QStringLiteral("SIcon.png"), 184, connectingIcon) &&
              w.glyph(QStringLiteral("Denied Icon.png"), 112, deniedIcon) &&
              w.glyph(QStringLiteral("Clock.png"), 48, clockFace) &&
              w.glyph(QStringLiteral("User.png"), 56, user) &&
              w.glyph(QStringLiteral("Edit.png"), 40, edit) &&
              w.glyph(QStringLiteral("Computer.png"), 56, computer) &&
              w.glyph(QStringLiteral("Upload.png"), 48, upload) &&
              w.glyph(QStringLiteral("Shortcut.png"), 48, shortcut) &&
              w.glyph(QStringLiteral("Wifi.png"), 48, wifi) &&
              w.glyph(QStringLiteral("WifiError.png"), 48, wifiError) &&
              w.glyph(QStringLiteral("Settings.png"), 48, settings);
    // The back arrow is wider than high, as its label is.
    ok = ok && w.paint(QStringLiteral("back.png"), 42, 15, backArrow);
    ok = ok &&
         w.paint(QStringLiteral("Background1.png"), 960, 520,
                 background(QColor(0xee, 0xf4, 0xfd), QColor(0xfa, 0xfc, 0xff),
                            QColor(0xc9, 0xdc, 0xf7, 120))) &&
         w.paint(QStringLiteral("Background2.png"), 960, 520,
                 background(QColor(0xf1, 0xee, 0xfc), QColor(0xe9, 0xf3, 0xfd),
                            QColor(0xd6, 0xcc, 0xf5, 120))) &&
         w.paint(QStringLiteral("Background3.png"), 960, 520,
                 background(QColor(0xea, 0xf7, 0xf2), QColor(0xed, 0xf2, 0xfc),
                            QColor(0xc4, 0xea, 0xdc, 120)));
    // The resource file is rewritten only after a full set of pictures, so a picture that fails
    // leaves the former list in place.
    if (!ok || !w.writeResourceFile()) {
        return 1;
    }
    return 0;
}
