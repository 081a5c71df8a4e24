// Draws the settings panel's pictures (its frosted background, the row icons,
// the close mark, the edit pen, the pill's arrow and the cast-audio switch)
// into PNG files and writes the resource file that lists them. The pictures
// are committed beside this file; run it only to redraw them:
//     ninja -C build kivrun-settings-icons
//     build/settings/kivrun-settings-icons resources/settings
//
// Looks: the main form's flat glyphs (accent blue rows, slate marks) drawn at
// three times their design size, so that they stay sharp on a 4K screen where
// the panel doubles its sizes.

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

#include <cstdio>
#include <functional>

namespace
{

const QColor kAccent(0x00, 0x5e, 0xb8);
const QColor kSlate(0x44, 0x4d, 0x54);
const QColor kTrackOff(0xc3, 0xca, 0xd3);

// Every picture is drawn this many times larger than the panel shows it at s 1;
// the smooth background needs less.
constexpr int kOversample = 3;
constexpr int kGroundOversample = 2;

using Painter = std::function<void(QPainter &)>;

QPen strokePen(const QColor &colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The row icons below draw on a 120 x 120 frame.

void person(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(38, 10, 44, 44));
    QPainterPath body;
    body.moveTo(14, 110);
    body.cubicTo(14, 60, 106, 60, 106, 110);
    body.closeSubpath();
    p.drawPath(body);
}

// A screen with casting waves from its lower left corner: mirroring.
void mirror(QPainter &p)
{
    p.setPen(strokePen(kAccent, 9));
    p.setBrush(Qt::NoBrush);
    QPainterPath screen;
    screen.moveTo(10, 46);
    screen.lineTo(10, 22);
    screen.quadTo(10, 14, 18, 14);
    screen.lineTo(102, 14);
    screen.quadTo(110, 14, 110, 22);
    screen.lineTo(110, 88);
    screen.quadTo(110, 96, 102, 96);
    screen.lineTo(62, 96);
    p.drawPath(screen);
    for (int r = 22; r <= 48; r += 26) {
        p.drawArc(QRectF(10 - r, 106 - r, 2 * r, 2 * r), 0, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(12, 104), 7, 7);
}

void keyboard(QPainter &p)
{
    p.setPen(strokePen(kAccent, 9));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(8, 26, 104, 70), 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 5; ++col) {
            p.drawRoundedRect(QRectF(23 + col * 16, 40 + row * 16, 10, 10), 2, 2);
        }
    }
    p.drawRoundedRect(QRectF(36, 72, 48, 10), 3, 3);
}

void volumeUp(QPainter &p)
{
    p.setPen(strokePen(kAccent, 4));
    p.setBrush(kAccent);
    p.drawPolygon(QPolygonF({{12, 44}, {34, 44}, {62, 18}, {62, 102}, {34, 76}, {12, 76}}));
    p.setPen(strokePen(kAccent, 9));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(52, 36, 36, 48), -60 * 16, 120 * 16);
    p.drawArc(QRectF(50, 14, 60, 92), -60 * 16, 120 * 16);
}

// A page with a folded corner and three lines: the log files.
void logs(QPainter &p)
{
    p.setPen(strokePen(kAccent, 9));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({{22, 10}, {74, 10}, {98, 34}, {98, 110}, {22, 110}}));
    p.drawPolyline(QPolygonF({{72, 12}, {72, 36}, {96, 36}}));
    for (int y = 58; y <= 90; y += 16) {
        p.drawLine(QPointF(40, y), QPointF(80, y));
    }
}

void info(QPainter &p)
{
    p.setPen(strokePen(kAccent, 9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(10, 10, 100, 100));
    p.setPen(strokePen(kAccent, 11));
    p.drawLine(QPointF(60, 54), QPointF(60, 86));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(60, 35), 7.5, 7.5);
}

// The close mark: a slate cross, on its own 13 x 16 frame.
void closeMark(QPainter &p)
{
    p.setPen(strokePen(kSlate, 1.6));
    p.drawLine(QPointF(2, 3.5), QPointF(11, 12.5));
    p.drawLine(QPointF(11, 3.5), QPointF(2, 12.5));
}

// The edit pen beside the client name, in the name's blue; 20 x 20 frame.
void editPen(QPainter &p)
{
    p.save();
    p.translate(10, 10);
    p.rotate(45);
    p.setPen(strokePen(kAccent, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(-2.3, -8, 4.6, 11.5));
    p.drawLine(QPointF(-2.3, -5.6), QPointF(2.3, -5.6));
    p.drawPolyline(QPolygonF({{-2.3, 3.5}, {0, 7.5}, {2.3, 3.5}}));
    p.restore();
}

// The white arrow of the invitation pill, opening the menu below it; 8 x 5.
void menuArrow(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath arrow;
    arrow.moveTo(0.6, 0.6);
    arrow.lineTo(7.4, 0.6);
    arrow.lineTo(4, 4.6);
    arrow.closeSubpath();
    p.drawPath(arrow);
}

// The cast-audio switch, 52 x 28: a pill track and a round white knob.
Painter toggle(bool on)
{
    return [on](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(on ? kAccent : kTrackOff);
        p.drawRoundedRect(QRectF(3, 4, 46, 20), 10, 10);
        const QPointF knob(on ? 39 : 13, 14);
        // A faint shadow under the knob lifts it off the track.
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(knob + QPointF(0, 0.6), 8.4, 8.4);
        p.setBrush(Qt::white);
        p.drawEllipse(knob, 8, 8);
    };
}

// The panel's ground, 302 x 359 (stretched over the panel, whose width grows
// with a long name): a light frosted gradient with rounded corners, a faint
// glow at the top left and a thin white rim.
void glass(QPainter &p)
{
    const QRectF r(0.5, 0.5, 301, 358);
    QPainterPath shape;
    shape.addRoundedRect(r, 10, 10);
    QLinearGradient g(0, 0, 302, 359);
    g.setColorAt(0, QColor(0xf7, 0xf9, 0xfe));
    g.setColorAt(1, QColor(0xec, 0xf1, 0xfb));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(shape);
    p.save();
    p.setClipPath(shape);
    QRadialGradient glow(QPointF(40, 30), 160);
    glow.setColorAt(0, QColor(255, 255, 255, 150));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(40, 30), 160, 160);
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 166), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

class IconWriter
{
public:
    explicit IconWriter(const QString &folder) : m_folder(folder) {}

    // `draw` paints on a width x height frame, saved `factor` times larger.
    bool paint(const QString &name, int width, int height, const Painter &draw,
               int factor = kOversample)
    {
        QImage image(width * factor, height * factor, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(factor, factor);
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

    // A row icon: drawn on the 120 x 120 frame, shown at 24 x 24.
    bool rowIcon(const QString &name, const Painter &draw)
    {
        return paint(name, 24, 24, [&](QPainter &p) {
            p.scale(24 / 120.0, 24 / 120.0);
            draw(p);
        });
    }

    bool writeResourceFile() const
    {
        // The resource file sits one folder up, beside the other resource files.
        QFile file(QDir(m_folder).absoluteFilePath(QStringLiteral("../settings.qrc")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            return false;
        }
        QTextStream out(&file);
        out << "<!-- Written by settings/drawsettingsicons.cpp. -->\n<RCC>\n"
               "    <qresource prefix=\"/Norvane\">\n";
        for (const QString &name : m_names) {
            out << "        <file alias=\"res/" << name << "\">settings/" << name << "</file>\n";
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
        std::fprintf(stderr, "usage: %s <resources/settings folder>\n", argv[0]);
        return 2;
    }
    IconWriter w(QString::fromLocal8Bit(argv[1]));
    const bool ok =
        w.rowIcon(QStringLiteral("Person.png"), person) &&
        w.rowIcon(QStringLiteral("Mirror.png"), mirror) &&
        w.rowIcon(QStringLiteral("Keyboard Shortcuts.png"), keyboard) &&
        w.rowIcon(QStringLiteral("Setting/Volume-Up-Fill.png"), volumeUp) &&
        w.rowIcon(QStringLiteral("Logs.png"), logs) &&
        w.rowIcon(QStringLiteral("Info.png"), info) &&
        w.paint(QStringLiteral("Setting/Close.png"), 13, 16, closeMark) &&
        w.paint(QStringLiteral("Setting/Edit.png"), 20, 20, editPen) &&
        w.paint(QStringLiteral("Setting/point.png"), 8, 5, menuArrow) &&
        w.paint(QStringLiteral("Setting/TogOpen.png"), 52, 28, toggle(true)) &&
        w.paint(QStringLiteral("Setting/TogOff.png"), 52, 28, toggle(false)) &&
        w.paint(QStringLiteral("Setting/Glass.png"), 302, 359, glass, kGroundOversample);
    if (!ok || !w.writeResourceFile()) {
        return 1;
    }
    return 0;
}
