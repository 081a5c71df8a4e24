/*
 * Reports the eraser toggle and the clear button as signals and erases nothing itself. The
 * constructor makes no connections: setupUi links the two click slots by their names, so renaming
 * a button or a slot would cut its link.
 */
#include "annotation/drawerasertoolbar.h"

#include "annotation/annotationresources.h"
#include "annotation/toolbargeometry.h"
#include "core/screenmetrics.h"

#include "ui_drawerasertoolbar.h"
#include "uikit/accessiblenames.h"

namespace
{
const QSize kDesignSize(150, 60);
constexpr int kRightMargin = 278;
constexpr int kBottomMargin = 171;
} // namespace

DrawEraserToolBar::DrawEraserToolBar(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::DrawEraserToolBar>())
{
    initAnnotationResources();
    ui->setupUi(this);
    AccessibleNames::nameChildren(
        this, {{"btn_eraser_clean", tr("Eraser")}, {"btn_eraser_clear", tr("Clear All")}});
    setAttribute(Qt::WA_StyledBackground);

    const QSize screen = ScreenMetrics::primaryScreenGeometry().size();
    // Uses the size the form gave, as the resize follows.
    move(ToolbarGeometry::cornerPosition(screen, size(), kRightMargin, kBottomMargin));
    resize(ToolbarGeometry::scaledSize(kDesignSize, screen.width()));
}

DrawEraserToolBar::~DrawEraserToolBar() = default;

void DrawEraserToolBar::resetEraserButton()
{
    ui->btn_eraser_clean->setChecked(false);
}

void DrawEraserToolBar::showAt(const QPoint *point)
{
    if (point) {
        // Moved before it is shown, so it does not appear at the old place first; a null point
        // keeps the present one.
        move(*point);
    }
    show();
}

void DrawEraserToolBar::on_btn_eraser_clean_clicked(bool checked)
{
    // Emitted before the button is set, so the button ends in the requested state even if a
    // receiver called resetEraserButton meanwhile.
    emit signal_draw_clean(checked);
    ui->btn_eraser_clean->setChecked(checked);
}

void DrawEraserToolBar::on_btn_eraser_clear_clicked()
{
    emit signal_draw_clear();
}
