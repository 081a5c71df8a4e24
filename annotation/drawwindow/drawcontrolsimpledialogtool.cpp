/*
 * Builds two exclusive button groups whose ids carry the choice: a size id is the width itself, a
 * colour id is an index into m_colors. Clicks come back through the group's idClicked signal and
 * leave as sizeJudge or colorJudge. The window's own height is the open or shut state: Animation
 * reads it to pick a direction, so a hidden picker is first reset to zero height.
 */
#include "annotation/drawwindow/drawcontrolsimpledialogtool.h"

#include "annotation/annotationresources.h"
#include "annotation/drawwindow/drawwindowgeometry.h"
#include "core/screenmetrics.h"

#include "ui_drawcontrolsimpledialogtool.h"

#include <QButtonGroup>
#include <QPropertyAnimation>

namespace
{
constexpr int kSlideMs = 300;
} // namespace

DrawControlSimpleDialogTool::DrawControlSimpleDialogTool(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::DrawControlSimpleDialogTool>())
{
    initAnnotationResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    const double width =
        DrawWindowGeometry::simpleStripWidth(ScreenMetrics::primaryScreenGeometry().width());
    // Truncated like the width: 499.968 gives an open size of 499 x 115.
    m_expandedHeight = int(width * 0.232);
    m_collapsedSize = QSize(int(width), 0);
    m_expandedSize = QSize(int(width), m_expandedHeight);
    resize(m_collapsedSize);
    // The content keeps its full size while the window's height changes, so the slide clips it
    // instead of squeezing it.
    ui->widget_context->setFixedSize(m_expandedSize);

    buildSizeGroup();
    buildColorGroup();
}

DrawControlSimpleDialogTool::~DrawControlSimpleDialogTool() = default;

void DrawControlSimpleDialogTool::buildSizeGroup()
{
    // The id of each size button is the pen width it chooses, in pixels.
    const std::pair<QPushButton *, int> sizes[] = {
        {ui->btn_size_1, 3},  {ui->btn_size_2, 7},  {ui->btn_size_3, 13},
        {ui->btn_size_4, 16}, {ui->btn_size_5, 20},
    };
    m_sizeGroup = std::make_unique<QButtonGroup>();
    for (const auto &size : sizes) {
        size.first->setCheckable(true);
    }
    // Only marks the button: idClicked follows clicks, not setChecked(), so this initial choice is
    // not reported to the strip.
    ui->btn_size_1->setChecked(true);
    for (const auto &size : sizes) {
        m_sizeGroup->addButton(size.first, size.second);
    }
    m_sizeGroup->setExclusive(true);
    connect(m_sizeGroup.get(), &QButtonGroup::idClicked, this,
            &DrawControlSimpleDialogTool::SizeButtonJudge);
}

void DrawControlSimpleDialogTool::buildColorGroup()
{
    QPushButton *const buttons[] = {ui->btn_color_1, ui->btn_color_2, ui->btn_color_3,
                                    ui->btn_color_4, ui->btn_color_5, ui->btn_color_6,
                                    ui->btn_color_7, ui->btn_color_8};
    for (QPushButton *button : buttons) {
        button->setCheckable(true);
    }
    ui->btn_color_2->setChecked(true);
    // Same order as the buttons above, since the id indexes both: btn_color_2 has id 1 and means
    // red. A colour added or moved here needs the same change there, and in the loop's count.
    m_colors = {QColor(Qt::black), QColor(Qt::red),    QColor(Qt::blue),  QColor("#008000"),
                QColor("#ffA500"), QColor(Qt::yellow), QColor(Qt::white), QColor("#00ff7f")};
    m_colorGroup = std::make_unique<QButtonGroup>();
    for (int id = 0; id < 8; ++id) {
        m_colorGroup->addButton(buttons[id], id);
    }
    m_colorGroup->setExclusive(true);
    connect(m_colorGroup.get(), &QButtonGroup::idClicked, this,
            &DrawControlSimpleDialogTool::ColorButtonJudge);
}

void DrawControlSimpleDialogTool::Animation(QPoint stripPosition)
{
    if (!isVisible()) {
        resize(m_collapsedSize);
        show();
    }
    const QRect shut(stripPosition, QSize(m_collapsedSize.width(), 0));
    // The + 1 lays the bottom row on the strip's top row: with the strip at y = 972 and a height
    // of 115, the picker covers rows 858 to 972.
    const QRect open(stripPosition.x(), stripPosition.y() - m_expandedHeight + 1,
                     m_expandedSize.width(), m_expandedHeight);
    auto *slide = new QPropertyAnimation(this, "geometry", this);
    slide->setDuration(kSlideMs);
    // Any height counts as open, so a picker caught partway is shut, starting from the full open
    // rectangle.
    if (height() != 0) {
        slide->setStartValue(open);
        slide->setEndValue(shut);
    } else {
        move(stripPosition);
        slide->setStartValue(shut);
        slide->setEndValue(open);
    }
    // Each call makes a new animation, which deletes itself when it stops.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void DrawControlSimpleDialogTool::moveToPos(QPoint stripPosition)
{
    // The same offset as the open rectangle in Animation. It is applied to a shut picker too,
    // which does not matter because the next opening sets its own start position.
    move(stripPosition.x(), stripPosition.y() - m_expandedHeight + 1);
}

void DrawControlSimpleDialogTool::ColorButtonJudge(int id)
{
    // Guards at(), which requires a valid index.
    if (id < 0 || id >= m_colors.size()) {
        return;
    }
    emit colorJudge(id, m_colors.at(id).name());
}

void DrawControlSimpleDialogTool::SizeButtonJudge(int id)
{
    emit sizeJudge(id);
}

// Keeps Escape and a close request from hiding the picker, as QDialog's own reject() would.
void DrawControlSimpleDialogTool::reject() {}
