/*
 * Turns the clicks of a six-button row into signals and lets its owner set how the buttons look. A
 * click slot first unchecks the buttons it lists and emits last, so a receiver that calls back,
 * for example into drawCursorChange, decides the final checked states. Looks change by replacing a
 * button's whole style sheet, so each sheet has to carry the full look. Size and place come from a
 * design size and the primary screen, at construction and again at each resized signal.
 */
#include "annotation/drawboardtoolbar.h"

#include "annotation/annotationresources.h"
#include "annotation/desktopresizesignal.h"
#include "annotation/pencolorpreset.h"
#include "annotation/toolbargeometry.h"
#include "core/screenmetrics.h"

#include "ui_drawboardtoolbar.h"
#include "uikit/accessiblenames.h"

namespace
{
// The size is scaled by the screen's width before use; the margins go to ToolbarGeometry as they
// stand.
const QSize kDesignSize(440, 70);
constexpr int kRightMargin = 32;
constexpr int kBottomMargin = 91;

// A rest look and a hover look, both without rounded corners.
QString hoverStyle(const char *image, const char *hoverImage)
{
    // The two-argument arg() fills %1 and %2 in one pass, so a file name is not itself searched
    // for place markers.
    return QStringLiteral("QPushButton{border-image:url(:/res/icon_slices/%1);border-radius:0}"
                          "QPushButton:hover{border-image:url(:/res/icon_slices/%2);"
                          "border-radius:0}")
        .arg(QLatin1String(image), QLatin1String(hoverImage));
}
} // namespace

DrawBoardToolBar::DrawBoardToolBar(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::DrawBoardToolBar>())
{
    // Comes before setupUi so that the images are registered when the form refers to them.
    initAnnotationResources();
    ui->setupUi(this);
    AccessibleNames::nameChildren(this, {{"btn_open", tr("Draw")},
                                         {"btn_clear", tr("Clear")},
                                         {"btn_last", tr("Previous")},
                                         {"btn_next", tr("Next")},
                                         {"btn_save", tr("Save")},
                                         {"btn_close", tr("Close")}});
    // Connected here, not by name: by-name connection warns for the resize
    // slot, which no button of the form sends.
    connect(ui->btn_open, &QPushButton::clicked, this, &DrawBoardToolBar::on_btn_open_clicked);
    connect(ui->btn_clear, &QPushButton::clicked, this, &DrawBoardToolBar::on_btn_clear_clicked);
    connect(ui->btn_last, &QPushButton::clicked, this, &DrawBoardToolBar::on_btn_last_clicked);
    connect(ui->btn_next, &QPushButton::clicked, this, &DrawBoardToolBar::on_btn_next_clicked);
    connect(ui->btn_save, &QPushButton::clicked, this, &DrawBoardToolBar::on_btn_save_clicked);
    connect(ui->btn_close, &QPushButton::clicked, this, &DrawBoardToolBar::on_btn_close_clicked);
    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);

    const QSize screen = ScreenMetrics::primaryScreenGeometry().size();
    // Worked out from the size the form gave, as the resize comes after. on_desktop_resize goes
    // the other way round and uses a different position function.
    move(ToolbarGeometry::cornerPosition(screen, size(), kRightMargin, kBottomMargin));
    resize(ToolbarGeometry::scaledSize(kDesignSize, screen.width()));
    connect(DesktopResizeSignal::instance(), &DesktopResizeSignal::resized, this,
            &DrawBoardToolBar::on_desktop_resize);
}

// Defined here, where Ui::DrawBoardToolBar is complete: unique_ptr cannot delete the type the
// header only declares.
DrawBoardToolBar::~DrawBoardToolBar() = default;

void DrawBoardToolBar::uncheck(std::initializer_list<QAbstractButton *> buttons)
{
    for (QAbstractButton *button : buttons) {
        button->setChecked(false); // a button that is not checkable ignores this
    }
}

void DrawBoardToolBar::on_btn_open_clicked(bool checked)
{
    uncheck({ui->btn_next, ui->btn_last, ui->btn_clear, ui->btn_save, ui->btn_close});
    emit signal_btn_open_clicked(checked);
}

void DrawBoardToolBar::on_btn_clear_clicked()
{
    // btn_open is left out, here and in the undo, redo and save slots, so a checked pen stays
    // checked through these clicks.
    uncheck({ui->btn_next, ui->btn_last, ui->btn_save, ui->btn_close});
    emit signal_btn_clear_clicked();
}

void DrawBoardToolBar::on_btn_last_clicked()
{
    uncheck({ui->btn_next, ui->btn_clear, ui->btn_save, ui->btn_close});
    emit signal_btn_last_clicked();
}

void DrawBoardToolBar::on_btn_next_clicked()
{
    uncheck({ui->btn_last, ui->btn_clear, ui->btn_save, ui->btn_close});
    emit signal_btn_next_clicked();
}

void DrawBoardToolBar::on_btn_save_clicked()
{
    uncheck({ui->btn_next, ui->btn_last, ui->btn_clear, ui->btn_close});
    emit signal_btn_save_clicked();
}

void DrawBoardToolBar::on_btn_close_clicked(bool checked)
{
    // Without its hover image, so the button does not stay lit under the
    // pointer once the drawing has closed.
    ui->btn_close->setStyleSheet(
        QStringLiteral("QPushButton{border-image:url(:/res/icon_slices/btn_close.png);"
                       "border-radius:0}"));
    // Closing ends the drawing, so here the pen is unchecked as well.
    uncheck({ui->btn_next, ui->btn_last, ui->btn_clear, ui->btn_open, ui->btn_save});
    emit signal_btn_close_clicked(checked);
}

// The eraser's active look is an image swapped by style sheet, while the pen's follows its checked
// state through the :checked rule of setPenColorIcon. setChecked does not emit clicked, so the
// click slots do not run.
void DrawBoardToolBar::drawCursorChange(bool isErase)
{
    if (isErase) {
        ui->btn_open->setChecked(false);
        ui->btn_clear->setStyleSheet(QStringLiteral(
            "QPushButton{border-image:url(:/res/icon_slices/btn_eraser_center_on.png);}"));
    } else {
        ui->btn_open->setChecked(true);
        ui->btn_clear->setStyleSheet(
            QStringLiteral("QPushButton{border-image:url(:/res/icon_slices/btn_erser_center.png);"
                           "border-radius:0}"));
    }
}

void DrawBoardToolBar::eraserAndLastAndNextClose()
{
    // Not checkable also means not checked.
    ui->btn_last->setCheckable(false);
    ui->btn_next->setCheckable(false);
    ui->btn_clear->setCheckable(false);
}

// Only the ability to be checked comes back; the buttons return unchecked, whatever they were
// before eraserAndLastAndNextClose.
void DrawBoardToolBar::eraserAndLastAndNextOpen()
{
    ui->btn_last->setCheckable(true);
    ui->btn_next->setCheckable(true);
    ui->btn_clear->setCheckable(true);
}

void DrawBoardToolBar::on_desktop_resize(int size)
{
    Q_UNUSED(size)
    const QSize screen = ScreenMetrics::primaryScreenGeometry().size();
    // Resized first, because the position is worked out from the new size.
    resize(ToolbarGeometry::scaledSize(kDesignSize, screen.width()));
    move(ToolbarGeometry::resizedCornerPosition(screen, this->size(), kRightMargin, kBottomMargin));
}

void DrawBoardToolBar::setPenColorIcon(QColor color)
{
    // Preset indexes start at 0 and the image names at 1: index 0 gives btn_pen_color1.png, and
    // btn_pen_color1_on.png while checked. A colour that is no preset gives a negative index.
    const int id = PenColorPreset::indexOf(color);
    if (id < 0) {
        return;
    }
    ui->btn_open->setStyleSheet(
        QStringLiteral("QPushButton{border-image:url(:/res/icon_slices/btn_pen_color%1.png);"
                       "border-radius:0;}"
                       "QPushButton:checked{border-image:url(:/res/icon_slices/"
                       "btn_pen_color%1_on.png);border-radius:0;}")
            .arg(id + 1));
}

void DrawBoardToolBar::onLastLine()
{
    ui->btn_last->setStyleSheet(hoverStyle("btn_last.png", "btn_last_on.png"));
}

void DrawBoardToolBar::closeLastLine()
{
    // The same image at rest and under the pointer removes the highlight only; the button stays
    // enabled and still emits when clicked.
    ui->btn_last->setStyleSheet(hoverStyle("btn_last.png", "btn_last.png"));
}

void DrawBoardToolBar::onNextLine()
{
    ui->btn_next->setStyleSheet(hoverStyle("btn_next.png", "btn_next_on.png"));
}

void DrawBoardToolBar::closeNextLine()
{
    ui->btn_next->setStyleSheet(hoverStyle("btn_next.png", "btn_next.png"));
}

void DrawBoardToolBar::resetCloseButton()
{
    // Needed before the toolbar is used again after a close, since the sheet set by the click slot
    // has no hover rule.
    ui->btn_close->setStyleSheet(hoverStyle("btn_close.png", "btn_close_on.png"));
}
