// Draws the casting bar's, the live-preview tiles', the small dialogs' and the
// source chooser's mode images into the folder given as the only argument (resources/dialogs). The
// PNGs are committed; run this again only to change them.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace
{
const QColor kWhite(255, 255, 255);

// Paints one transparent picture and saves it below `folder`. `draw` gets the painter and the
// picture's size, so a drawing can work in fractions of it. The file type follows from the suffix
// of `name`. A failure is reported and returned, and main() carries on with the next picture.
bool save(const QString &folder, const QString &name, QSize size,
          const std::function<void(QPainter &, QSizeF)> &draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, QSizeF(size));
    }
    const QString path = folder + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QPen strokePen(double width, QColor color = kWhite)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A speaker: box and cone.
QPainterPath speaker(double s)
{
    // The corners are fractions of `s`: at 56 the box begins at x 5.6 and the cone's mouth stands
    // at x 29.1 from y 9.0 to 47.0, which leaves the right part for the waves or the cross.
    QPainterPath path;
    path.moveTo(0.10 * s, 0.38 * s);
    path.lineTo(0.28 * s, 0.38 * s);
    path.lineTo(0.52 * s, 0.16 * s);
    path.lineTo(0.52 * s, 0.84 * s);
    path.lineTo(0.28 * s, 0.62 * s);
    path.lineTo(0.10 * s, 0.62 * s);
    path.closeSubpath();
    return path;
}

// Four corner brackets: their corners at the icon's corners (expand), or
// pulled in with the arms reaching out (exit).
void corners(QPainter &p, double s, bool outward)
{
    p.setPen(strokePen(0.09 * s));
    const double a = 0.16 * s;
    const double l = 0.24 * s;
    for (int corner = 0; corner < 4; ++corner) {
        // dx and dy point from the corner towards the middle. The numbering runs left to right,
        // then top to bottom: even is left, below 2 is top.
        const double dx = corner % 2 == 0 ? 1 : -1;
        const double dy = corner < 2 ? 1 : -1;
        const QPointF edge(corner % 2 == 0 ? a : s - a, corner < 2 ? a : s - a);
        // For the top left corner at 56, expand puts the tip at (9.0, 9.0) with arms reaching in
        // to 22.4; exit puts it at (22.4, 22.4) with arms reaching back to 9.0. Both cover the
        // same square, only the bend changes place.
        const QPointF tip = outward ? edge : edge + QPointF(dx * l, dy * l);
        const double armX = outward ? dx * l : -dx * l;
        const double armY = outward ? dy * l : -dy * l;
        p.drawLine(tip, tip + QPointF(armX, 0));
        p.drawLine(tip, tip + QPointF(0, armY));
    }
}
} // namespace

int main(int argc, char **argv)
{
    // Built before the argument count is tested, because it takes the options Qt knows out of argc
    // and argv.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources/dialogs folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    const QSize icon(56, 56);

    // `&=` runs its right side even when ok is already false, so one failure does not keep the
    // other pictures from being drawn; the exit code still shows it.
    ok &= save(out, QStringLiteral("Bar/DragHandle.png"), QSize(40, 56), [](QPainter &p, QSizeF s) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 2; ++column) {
                // Columns at 14 and 26 and rows at 16.8, 28 and 39.2, so the six dots sit centred
                // in 40 x 56.
                p.drawEllipse(
                    QPointF(s.width() * (0.35 + 0.3 * column), s.height() * (0.3 + 0.2 * row)), 3.5,
                    3.5);
            }
        }
    });
    ok &=
        save(out, QStringLiteral("Bar/BarMinimize.png"), QSize(52, 52), [](QPainter &p, QSizeF s) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 40));
            p.drawEllipse(QRectF(QPointF(0, 0), s));
            p.setPen(strokePen(4));
            p.drawPolyline(QPolygonF(QVector<QPointF>{{30, 16}, {20, 26}, {30, 36}}));
        });
    ok &= save(out, QStringLiteral("Bar/BarShow.png"), QSize(52, 52), [](QPainter &p, QSizeF s) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawEllipse(QRectF(QPointF(0, 0), s));
        p.setPen(strokePen(4));
        // The chevron of BarMinimize.png mirrored about x 26, the middle of the picture: 30
        // becomes 22 and 20 becomes 32.
        p.drawPolyline(QPolygonF(QVector<QPointF>{{22, 16}, {32, 26}, {22, 36}}));
    });
    ok &= save(out, QStringLiteral("Bar/Volume-Up-Fill.png"), icon, [](QPainter &p, QSizeF s) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawPath(speaker(s.width()));
        p.setBrush(Qt::NoBrush);
        p.setPen(strokePen(4));
        // Qt measures arcs in sixteenths of a degree from three o'clock, so -50 * 16 and 100 * 16
        // give a wave from 50 degrees below the horizontal to 50 above it, bulging to the right.
        p.drawArc(QRectF(20, 16, 24, 24), -50 * 16, 100 * 16);
        p.drawArc(QRectF(16, 8, 38, 40), -50 * 16, 100 * 16);
    });
    ok &= save(out, QStringLiteral("Bar/Volume-Off-Fill.png"), icon, [](QPainter &p, QSizeF s) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawPath(speaker(s.width()));
        p.setPen(strokePen(4));
        p.drawLine(QPointF(36, 20), QPointF(50, 36));
        p.drawLine(QPointF(50, 20), QPointF(36, 36));
    });
    ok &= save(out, QStringLiteral("Bar/Crop-Free Outlined.png"), icon,
               [](QPainter &p, QSizeF s) { corners(p, s.width(), true); });
    ok &= save(out, QStringLiteral("Bar/Fullscreen-Exit-Fill.png"), icon,
               [](QPainter &p, QSizeF s) { corners(p, s.width(), false); });
    ok &= save(out, QStringLiteral("Bar/Source.png"), icon, [](QPainter &p, QSizeF) {
        p.setPen(strokePen(4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(6, 10, 44, 30), 4, 4);
        p.drawLine(QPointF(20, 48), QPointF(36, 48));
        p.drawLine(QPointF(28, 40), QPointF(28, 48));
        p.drawPolyline(QPolygonF(QVector<QPointF>{{22, 25}, {34, 25}}));
        p.drawPolyline(QPolygonF(QVector<QPointF>{{29, 20}, {34, 25}, {29, 30}}));
    });
    ok &= save(out, QStringLiteral("Bar/Pause.png"), icon, [](QPainter &p, QSizeF) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(14, 10, 10, 36), 3, 3);
        p.drawRoundedRect(QRectF(32, 10, 10, 36), 3, 3);
    });
    // The resume face, shown while the cast is paused.
    ok &= save(out, QStringLiteral("Bar/Vector.png"), icon, [](QPainter &p, QSizeF) {
        // The stroke in the fill colour rounds the triangle's corners.
        p.setPen(strokePen(3));
        p.setBrush(kWhite);
        p.drawPolygon(QPolygonF(QVector<QPointF>{{16, 9}, {46, 28}, {16, 47}}));
    });
    ok &= save(out, QStringLiteral("Bar/Stop.png"), icon, [](QPainter &p, QSizeF) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(12, 12, 32, 32), 5, 5);
    });
    ok &= save(out, QStringLiteral("TI.png"), QSize(64, 64), [](QPainter &p, QSizeF s) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 94, 184));
        // The inset of 2 on each side keeps the smoothed edge of the disc off the picture's
        // border.
        p.drawEllipse(QRectF(QPointF(2, 2), s - QSizeF(4, 4)));
        p.setBrush(kWhite);
        p.drawEllipse(QPointF(32, 18), 5, 5);
        p.drawRoundedRect(QRectF(27, 27, 10, 24), 3, 3);
    });
    ok &= save(out, QStringLiteral("connected_volume_background.png"), QSize(112, 360),
               [](QPainter &p, QSizeF s) {
                   p.setPen(QPen(QColor(220, 220, 220), 2));
                   p.setBrush(kWhite);
                   p.drawRoundedRect(QRectF(QPointF(2, 2), s - QSizeF(4, 4)), 20, 20);
               });
    ok &= save(out, QStringLiteral("dialog_change_name_rename_picture.png"), QSize(216, 152),
               [](QPainter &p, QSizeF) {
                   p.setPen(Qt::NoPen);
                   p.setBrush(QColor(230, 240, 250));
                   p.drawEllipse(QRectF(40, 8, 136, 136));
                   p.setPen(strokePen(8, QColor(0, 94, 184)));
                   p.setBrush(kWhite);
                   p.drawRoundedRect(QRectF(54, 44, 108, 64), 8, 8);
                   p.drawLine(QPointF(92, 126), QPointF(124, 126));
                   // A pencil across the screen's corner: the name is edited.
                   p.setPen(strokePen(10, QColor(220, 75, 41)));
                   p.drawLine(QPointF(132, 98), QPointF(170, 60));
               });
    // The live-preview page's tiles show the bar's pictures in the colour of
    // their captions: dark on the light tiles, the stop tile's red; the
    // share-audio tile's "on" picture sits on blue and stays white.
    const struct {
        // File name below Bar/ and again below Tile/; it has to be one of the pictures saved
        // above.
        const char *name;
        QColor colour;
    } tiles[] = {
        {"Volume-Off-Fill.png", QColor(0, 0, 0)},
        {"Crop-Free Outlined.png", QColor(0, 0, 0)},
        {"Fullscreen-Exit-Fill.png", QColor(0, 0, 0)},
        {"Source.png", QColor(0, 0, 0)},
        {"Pause.png", QColor(0, 0, 0)},
        {"Vector.png", QColor(0, 0, 0)},
        {"Stop.png", QColor(0xD0, 0x10, 0x3A)},
    };
    for (const auto &tile : tiles) {
        // Read back from disk, so this loop must follow the drawing of the Bar pictures.
        QImage picture(out + QStringLiteral("/Bar/") + QLatin1String(tile.name));
        // An unreadable picture marks the run as failed, but the other tiles are still made.
        if (picture.isNull()) {
            ok = false;
            continue;
        }
        // Gives 32 bits a pixel, which the QRgb cast needs, with colours not multiplied by alpha.
        // A premultiplied format would need the colour written below scaled down for
        // half-transparent pixels.
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                // Only the alpha survives: a white edge pixel of alpha 128 becomes the tile's
                // colour at alpha 128, so the smoothed outline keeps its shape.
                row[x] = qRgba(tile.colour.red(), tile.colour.green(), tile.colour.blue(),
                               qAlpha(row[x]));
            }
        }
        const QString path = out + QStringLiteral("/Tile/") + QLatin1String(tile.name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!picture.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
    }

    // The source chooser's mode row: one screen mirrored, a second screen
    // beside the first.
    const QColor modeBlue(0, 94, 184);
    // Draws a screen whose stand reaches 9 below the frame, room that the caller has to leave. For
    // the frame (8, 10, 48, 32) the bottom is 42, the post stands at x 32 and the foot runs from x
    // 22 to 42 at y 51.
    auto screen = [&modeBlue](QPainter &p, QRectF frame) {
        p.setPen(strokePen(5, modeBlue));
        p.setBrush(QColor(230, 240, 250));
        p.drawRoundedRect(frame, 5, 5);
        const double foot = frame.center().x();
        p.drawLine(QPointF(foot, frame.bottom()), QPointF(foot, frame.bottom() + 8));
        p.drawLine(QPointF(foot - 10, frame.bottom() + 9), QPointF(foot + 10, frame.bottom() + 9));
    };
    ok &= save(out, QStringLiteral("chooser_mirror.png"), QSize(64, 64),
               [&screen](QPainter &p, QSizeF) { screen(p, QRectF(8, 10, 48, 32)); });
    ok &= save(out, QStringLiteral("chooser_extend.png"), QSize(64, 64),
               [&screen](QPainter &p, QSizeF) {
                   // Both frames end at y 40, so the feet stand on one line. The right screen is
                   // painted second and covers the strip from x 30 to 34 where they overlap.
                   screen(p, QRectF(4, 16, 30, 24));
                   screen(p, QRectF(30, 10, 30, 30));
               });
    return ok ? 0 : 1;
}
