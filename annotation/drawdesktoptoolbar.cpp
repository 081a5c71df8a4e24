/*
 * Offers draw, close and save as a window of its own and passes each click on as a signal. Draw
 * and close hide the toolbar before they emit, so a receiver may show something else in its place
 * at once; save leaves the hiding to the receiver. Size and place follow the primary screen, at
 * construction and at each resized signal.
 */
#include "annotation/drawdesktoptoolbar.h"

#include "annotation/annotationresources.h"
#include "annotation/desktopresizesignal.h"
#include "annotation/pencolorpreset.h"
#include "annotation/toolbargeometry.h"
#include "core/screenmetrics.h"

#include "ui_drawdesktoptoolbar.h"
#include "uikit/accessiblenames.h"

namespace
{
// Placed and sized as the board toolbar is.
const QSize kDesignSize(440, 70);
constexpr int kRightMargin = 32;
constexpr int kBottomMargin = 91;
} // namespace

DrawDesktopToolBar::DrawDesktopToolBar(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::DrawDesktopToolBar>())
{
    initAnnotationResources();
    ui->setupUi(this);
    AccessibleNames::nameChildren(this, {{"draw_btn", tr("Draw")},
                                         {"clear_btn", tr("Clear")},
                                         {"save_btn", tr("Save")},
                                         {"close_btn", tr("Close")},
                                         {"pushButton", tr("Previous")},
                                         {"pushButton_2", tr("Next")}});
    // Connected here, not by name: by-name connection warns for the resize
    // slot, which no button of the form sends.
    connect(ui->draw_btn, &QPushButton::clicked, this, &DrawDesktopToolBar::on_draw_btn_clicked);
    connect(ui->close_btn, &QPushButton::clicked, this, &DrawDesktopToolBar::on_close_btn_clicked);
    connect(ui->save_btn, &QPushButton::clicked, this, &DrawDesktopToolBar::on_save_btn_clicked);
    // Qt::Tool makes this a top-level window even with a parent, so the positions below are screen
    // coordinates.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    const QSize screen = ScreenMetrics::primaryScreenGeometry().size();
    // Uses the size the form gave, since the resize comes after.
    move(ToolbarGeometry::cornerPosition(screen, size(), kRightMargin, kBottomMargin));
    resize(ToolbarGeometry::scaledSize(kDesignSize, screen.width()));
    connect(DesktopResizeSignal::instance(), &DesktopResizeSignal::resized, this,
            &DrawDesktopToolBar::on_desktop_resize);
}

// Defined where the Ui type is complete, as unique_ptr needs to delete it.
DrawDesktopToolBar::~DrawDesktopToolBar() = default;

void DrawDesktopToolBar::setPenColorIcon(QColor color)
{
    // The index starts at 0 and the image names at 1, so index 2 shows btn_pen_color3.png. Unlike
    // on the board toolbar there is no :checked image.
    const int id = PenColorPreset::indexOf(color);
    if (id < 0) {
        return;
    }
    ui->draw_btn->setStyleSheet(
        QStringLiteral("QPushButton{border-image:url(:/res/icon_slices/btn_pen_color%1.png);"
                       "border-radius:0;}")
            .arg(id + 1));
}

void DrawDesktopToolBar::on_draw_btn_clicked()
{
    hide();
    emit signal_desktop_open_draw();
}

void DrawDesktopToolBar::on_close_btn_clicked()
{
    hide();
    emit signal_desktop_close();
}

void DrawDesktopToolBar::on_save_btn_clicked()
{
    // Stays visible here: a receiver that grabs the screen has to hide the toolbar first.
    emit signal_desktop_save();
}

void DrawDesktopToolBar::on_desktop_resize(int size)
{
    Q_UNUSED(size)
    const QSize screen = ScreenMetrics::primaryScreenGeometry().size();
    // Before the move, which needs the new size.
    resize(ToolbarGeometry::scaledSize(kDesignSize, screen.width()));
    move(ToolbarGeometry::resizedCornerPosition(screen, this->size(), kRightMargin, kBottomMargin));
}
