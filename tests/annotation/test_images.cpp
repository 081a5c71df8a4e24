// Every button face the annotation windows name: it loads, its checked,
// hover or pressed look differs from its rest look, and every image a form
// or an operation puts into a style sheet exists.

#include "annotation/drawboardtoolbar.h"
#include "annotation/drawdesktoptoolbar.h"
#include "annotation/drawerasertoolbar.h"
#include "annotation/drawpenstyletoolbar.h"
#include "annotation/drawwindow/drawwindow.h"
#include "annotation/drawwindow/openwindow.h"
#include "annotation/drawwindow/remotedesktopwidget.h"
#include "annotation/drawwindow/remotedrawtoolbar.h"
#include "tests/uikit/screenoverride.h"

#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Each rest look and the look that replaces it (empty: none).
const std::pair<const char *, const char *> kFaces[] = {
    {":/res/icon_slices/btn_draw.png", ":/res/icon_slices/btn_draw_on.png"},
    {":/res/icon_slices/btn_erser_center.png", ":/res/icon_slices/btn_eraser_center_on.png"},
    {":/res/icon_slices/btn_last.png", ":/res/icon_slices/btn_last_on.png"},
    {":/res/icon_slices/btn_next.png", ":/res/icon_slices/btn_next_on.png"},
    {":/res/icon_slices/btn_save.png", ":/res/icon_slices/btn_save_on.png"},
    {":/res/icon_slices/btn_close.png", ":/res/icon_slices/btn_close_on.png"},
    {":/res/icon_slices/btn_eraser.png", ":/res/icon_slices/btn_eraser_on.png"},
    {":/res/icon_slices/btn_clear.png", ":/res/icon_slices/btn_clear_on.png"},
    {":/res/icon_slices/btn_width_1.png", ":/res/icon_slices/btn_width_1_on.png"},
    {":/res/icon_slices/btn_width_2.png", ":/res/icon_slices/btn_width_2_on.png"},
    {":/res/icon_slices/btn_width_3.png", ":/res/icon_slices/btn_width_3_on.png"},
    {":/res/pen_off.png", ":/res/pen_on.png"},
    {":/res/clear.png", ":/res/clear_pressed.png"},
    {":/res/save.png", ":/res/save_pressed.png"},
    {":/res/pen_close.png", ":/res/pen_close_pressed.png"},
    {":/res/move_draw.png", ":/res/move_draw_pressed.png"},
    {":/res/icon_delete.png", ":/res/icon_delete_pressed.png"},
    {":/res/icon_arrow_right.png", ":/res/icon_arrow_right_pressed.png"},
    {":/res/icon_arrow_left.png", ""},
    {":/res/icon_right_panel_pen.png", ""},
    {":/res/open.png", ""},
    {":/res/pencil2.png", ""},
    {":/res/Point_10.png", ""},
    {":/res/Point_20.png", ""},
    {":/res/Point_40.png", ""},
    {":/res/Point_50.png", ""},
    {":/res/Point_60.png", ""},
};

// A picture that fails to load is reported here with its path, but the test goes on: a null image
// is returned and converts to a null image, so callers must expect one.
QImage load(const QString &path)
{
    QImage image(path);
    EXPECT_FALSE(image.isNull()) << qPrintable(path);
    // QImage counts two pictures of different formats as unequal, whatever they show. With one
    // format for both sides, a difference found by a caller lies in the pixels or the size.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Every url(...) in the style sheets of `root` and its descendants.
QSet<QString> styleImages(QWidget *root)
{
    // The capture runs up to the first closing bracket: "border-image:url(:/res/open.png)" gives
    // ":/res/open.png".
    static const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    QSet<QString> images;
    // findChildren goes down through all levels but leaves out the widget it is called on, so the
    // root is put in by hand.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        auto match = url.globalMatch(widget->styleSheet());
        while (match.hasNext()) {
            images.insert(match.next().captured(1).trimmed());
        }
    }
    return images;
}

} // namespace

TEST(AnnotationImages, EveryFaceLoadsAndItsOtherLookDiffers)
{
    for (const auto &face : kFaces) {
        SCOPED_TRACE(face.first);
        const QImage rest = load(QLatin1String(face.first));
        EXPECT_TRUE(rest.hasAlphaChannel());
        // An empty second name starts with the terminating zero, so a face without another look is
        // just loaded.
        if (*face.second) {
            const QImage other = load(QLatin1String(face.second));
            // Pictures of different sizes already count as unequal, so the next check alone would
            // pass for a second look of the wrong size.
            EXPECT_EQ(other.size(), rest.size());
            EXPECT_NE(other, rest);
        }
    }
    // Pen colours: the swatches and the pen faces in each preset colour, and
    // their checked looks.
    for (int n = 1; n <= 8; ++n) {
        // For n = 3 the first pattern compares btn_color_3.png with btn_color_3_on.png. If neither
        // loads, two null images compare equal and this check fails as well.
        for (const char *name :
             {":/res/icon_slices/btn_color_%1", ":/res/icon_slices/btn_pen_color%1"}) {
            const QString base = QString::fromLatin1(name).arg(n);
            SCOPED_TRACE(qPrintable(base));
            EXPECT_NE(load(base + QStringLiteral(".png")), load(base + QStringLiteral("_on.png")));
        }
    }
    // The centre must be fully opaque pure red: qRgb sets alpha to 255 and the comparison is
    // exact.
    const QImage red = load(QStringLiteral(":/res/icon_slices/btn_color_6.png"));
    EXPECT_EQ(red.pixel(red.width() / 2, red.height() / 2), qRgb(255, 0, 0));
}

TEST(AnnotationImages, EveryImageTheWindowsNameExists)
{
    // Declared before the windows, so it is in force while they are built and is destroyed after
    // them.
    ScreenOverride screen(1920, 1080);
    QWidget overlay;
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.emplace_back(std::make_unique<DrawPenStyleToolBar>(nullptr));
    windows.emplace_back(std::make_unique<DrawDesktopToolBar>(nullptr));
    windows.emplace_back(std::make_unique<DrawWindow>(nullptr));
    windows.emplace_back(std::make_unique<OpenWindow>(nullptr));
    windows.emplace_back(std::make_unique<RemoteDesktopWidget>(nullptr));
    windows.emplace_back(std::make_unique<RemoteDrawToolBar>(nullptr));
    // Both toolbars get the overlay as parent, which deletes them and lets the search from the
    // overlay find their style sheets.
    auto *board = new DrawBoardToolBar(&overlay);
    new DrawEraserToolBar(&overlay);

    QSet<QString> images = styleImages(&overlay);
    for (const auto &window : windows) {
        images += styleImages(window.get());
    }
    // The looks the board toolbar's operations put in place.
    const QColor presets[] = {{255, 255, 255}, {18, 68, 235}, {255, 254, 0},  {81, 225, 10},
                              {0, 0, 0},       {255, 0, 0},   {21, 245, 250}, {235, 30, 235}};
    // The sheets are read after each colour, because a sheet set later replaces the one before it
    // and a single read at the end would see the last colour alone.
    for (const QColor &color : presets) {
        board->setPenColorIcon(color);
        images += styleImages(board);
    }
    board->drawCursorChange(true);
    board->onLastLine();
    board->onNextLine();
    images += styleImages(board);

    // The loop below passes when the set is empty. This lower bound catches a pattern or a widget
    // search that no longer finds anything.
    EXPECT_GE(images.size(), 60);
    for (const QString &path : images) {
        EXPECT_FALSE(QImage(path).isNull()) << qPrintable(path);
    }
}

TEST(AnnotationImages, AMissingImageLeavesABlankButtonWithoutAnError)
{
    // The handler must convert to a plain function pointer, so it can capture nothing and needs a
    // static list. The list outlives the test, hence the clearing before a repeated run.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { messages << text; });
    QPushButton button;
    button.setStyleSheet(QStringLiteral(
        "QPushButton{border-image:url(:/res/icon_slices/no_such_face.png);border-radius:0}"));
    button.resize(60, 60);
    // The grab polishes and paints the button without showing it. The handler stays installed
    // until then, so messages from the style sheet and from painting are both collected.
    const QImage picture = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Put back before the checks, so that later messages reach the earlier handler again.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join(QLatin1Char('\n')));
    // The corner is the reference, so a plain fill of whatever colour passes and one pixel of
    // another colour fails.
    const QRgb corner = picture.pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            differing += picture.pixel(x, y) != corner ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0) << "one colour: no face drawn";
}
