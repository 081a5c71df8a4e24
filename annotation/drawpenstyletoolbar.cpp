/*
 * Lets the person choose a pen's colour, width and opacity and emits each choice. The current
 * colour lives in m_color and the slider's last value in m_opacity; a colour button takes its
 * preset's colour and puts m_opacity in as the alpha, while the slider changes only the alpha. The
 * width is not stored, just emitted. Pixel sizes are scaled once from the screen's width, in the
 * constructor.
 */
#include "annotation/drawpenstyletoolbar.h"

#include "annotation/annotationresources.h"
#include "annotation/pencolorpreset.h"
#include "annotation/toolbargeometry.h"
#include "core/screenmetrics.h"
#include "uikit/uiscalehelper.h"

#include "ui_drawpenstyletoolbar.h"
#include "uikit/accessiblenames.h"

#include <QButtonGroup>

namespace
{
// Width buttons and the pen widths they choose.
constexpr int kPenWidths[] = {5, 8, 11};
// An index from 0, so this preset belongs to btn_color_2.
constexpr int kBlueId = 1;
// The toolbar's design size and its design distance to the screen's right
// and bottom edges.
const QSize kDesignSize(256, 250);
constexpr int kRightMargin = 216;
constexpr int kBottomMargin = 176;
constexpr int kSliderDesignWidth = 100;
} // namespace

DrawPenStyleToolBar::DrawPenStyleToolBar(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::DrawPenStyleToolBar>())
{
    initAnnotationResources();
    m_opacity = 255;
    ui->setupUi(this);
    // The colour and width swatches show no caption.
    for (int i = 1; i <= 8; ++i) {
        // The temporary QByteArray lives until the end of this full expression, so the pointer
        // from constData() is valid throughout the call.
        AccessibleNames::nameChildren(
            this, {{QByteArray("btn_color_" + QByteArray::number(i)).constData(),
                    tr("Pen Colour %1").arg(i)}});
    }
    for (int i = 1; i <= 3; ++i) {
        AccessibleNames::nameChildren(
            this, {{QByteArray("btn_width_" + QByteArray::number(i)).constData(),
                    tr("Line Width %1").arg(i)}});
    }
    // Qt::Tool makes this a window of its own, so the move below takes screen coordinates.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowStaysOnTopHint);

    const QSize screen = ScreenMetrics::primaryScreenGeometry().size();
    move(ToolbarGeometry::cornerPosition(screen, size(), kRightMargin, kBottomMargin));
    showOpacity();
    // Sets the starting colour without emitting it; a receiver hears of a colour only at the first
    // choice or setStyleColor.
    m_color = PenColorPreset::color(kBlueId);

    QPushButton *const colorButtons[] = {ui->btn_color_1, ui->btn_color_2, ui->btn_color_3,
                                         ui->btn_color_4, ui->btn_color_5, ui->btn_color_6,
                                         ui->btn_color_7, ui->btn_color_8};
    QPushButton *const widthButtons[] = {ui->btn_width_1, ui->btn_width_2, ui->btn_width_3};
    // The preset id is the index into colorButtons, so the array must hold at least
    // PenColorPreset::kCount buttons, in preset order.
    for (int id = 0; id < PenColorPreset::kCount; ++id) {
        connect(colorButtons[id], &QPushButton::clicked, this, [this, id] { chooseColor(id); });
    }
    for (int id = 0; id < 3; ++id) {
        // Copied into the lambda, which outlives this loop: the ids 0, 1 and 2 emit 5, 8 and 11.
        const int width = kPenWidths[id];
        connect(widthButtons[id], &QPushButton::clicked, this,
                [this, width] { emit draw_style_width(width); });
    }

    // The group has no parent, so m_colorGroup alone owns it. The buttons stay children of the
    // form; the group only keeps one of them checked at a time.
    m_colorGroup = std::make_unique<QButtonGroup>();
    for (int id = 0; id < PenColorPreset::kCount; ++id) {
        m_colorGroup->addButton(colorButtons[id], id);
    }
    m_colorGroup->setExclusive(true);
    m_widthGroup = std::make_unique<QButtonGroup>();
    for (int id = 0; id < 3; ++id) {
        m_widthGroup->addButton(widthButtons[id], id);
    }
    m_widthGroup->setExclusive(true);

    resize(ToolbarGeometry::scaledSize(kDesignSize, screen.width()));
    ui->horizontalSlider->setStyleSheet(sliderStyleSheet(screen.width()));
    UiScaleHelper::instance()->scaleLabelFonts(ui->widget_opacity_selector,
                                               float(ScreenMetrics::uiScaleFactor()));
    ui->widget_slider->setFixedWidth(ToolbarGeometry::scaled(kSliderDesignWidth, screen.width()));
}

DrawPenStyleToolBar::~DrawPenStyleToolBar() = default;

void DrawPenStyleToolBar::setStyleColor(QColor color)
{
    // m_opacity is not touched, so the next colour button applies the slider's last value and not
    // the alpha given here.
    m_color = color;
    emit draw_style_color(m_color);
}

void DrawPenStyleToolBar::setStyleWidth(int width)
{
    emit draw_style_width(width);
}

void DrawPenStyleToolBar::on_horizontalSlider_valueChanged(int value)
{
    // Kept apart from m_color because chooseColor replaces the whole colour and has to put the
    // opacity back.
    m_opacity = qint16(value);
    m_color.setAlpha(value);
    emit draw_style_color(m_color);
    showOpacity();
}

void DrawPenStyleToolBar::chooseColor(int presetId)
{
    m_color = PenColorPreset::color(presetId);
    m_color.setAlpha(m_opacity);
    emit draw_style_color(m_color);
}

void DrawPenStyleToolBar::showOpacity()
{
    // Whole-number division rounds down: 255 reads 100%, 254 reads 99% and 128 reads 50%.
    ui->label_rgba_value->setText(QString::number(m_opacity * 100 / 255) + QLatin1Char('%'));
}

QString DrawPenStyleToolBar::sliderStyleSheet(int screenWidth) const
{
    // Turns a design length into a style sheet length for this screen, so groove, handle and
    // corners keep their proportions.
    const auto px = [screenWidth](int design) {
        return QString::number(ToolbarGeometry::scaled(design, screenWidth)) + QStringLiteral("px");
    };
    // The handle is a square of side %2 with radius %3, half that side by design (10 and 5), which
    // makes it round.
    return QStringLiteral("QSlider::groove:horizontal{width:%1;height:%2;left:0px;right: 0px;"
                          "border:0px;background:rgb(213, 214, 215);border-radius:%3;}"
                          "QSlider::handle:horizontal{height:%2;width:%2;margin-left:%4;"
                          "background:rgb(242, 233, 233);border-radius:%3;}"
                          "QSlider::sub-page:horizontal{background:rgb(18, 68, 235);"
                          "border-radius:%5;}")
        .arg(px(90), px(10), px(5), px(-5), px(4));
}
