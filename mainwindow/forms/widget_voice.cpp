/*
 * Keeps the volume in the slider and sends each change of its value, dragged or set by code,
 * through dealSliderMove, which emits sliderMoved and then writes the number into the label.
 */
#include "mainwindow/forms/widget_voice.h"

#include "core/loghub.h"
#include "ui_widget_voice.h"
#include "uikit/cardwindowclip.h"

namespace
{
constexpr int kDesignWidth = 56;
constexpr int kDesignHeight = 180;
constexpr int kValuePixels = 14;
constexpr int kHandlePixels = 18;
// Must match the width:3px in the groove's style below; the handle's margin is worked out from it.
constexpr int kGrooveWidth = 3;
// The corners of the background picture, at the design size.
constexpr int kCornerRadius = 9;
} // namespace

widget_voice::widget_voice(QWidget *parent) : QWidget(parent), ui(new Ui::widget_voice)
{
    ui->setupUi(this);
    ui->slider_voice->setRange(0, 100);
    // Connected after the range is set, so a value adjusted during setup is not reported.
    connect(ui->slider_voice, &QSlider::valueChanged, this, &widget_voice::dealSliderMove);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    CardWindowClip::install(this, 0, kCornerRadius);
}

widget_voice::~widget_voice()
{
    // Frees only the struct of pointers; the slider and label are child widgets and go with the
    // popup.
    delete ui;
}

void widget_voice::dealSliderMove(int value)
{
    LOG_DEBUG().noquote().nospace() << "slide value " << value;
    // Direct connections run before the label shows the new number.
    emit sliderMoved(value);
    ui->labelVol->setText(QString::number(value));
}

void widget_voice::setVolume(int value)
{
    // The slider tracks its position, so a changed position changes the
    // value and reaches dealSliderMove; the slider clamps to its range.
    ui->slider_voice->setSliderPosition(value);
}

void widget_voice::setScale(float s)
{
    QFont font = ui->labelVol->font();
    font.setPixelSize(int(s * kValuePixels));
    font.setWeight(QFont::Normal);
    ui->labelVol->setFont(font);
    // At 1 or below only the font has changed; the size, corners and handle style stay as they
    // were.
    if (!(s > 1)) {
        return;
    }
    resize(int(s * kDesignWidth), int(s * kDesignHeight));
    CardWindowClip::install(this, 0, int(s * kCornerRadius));
    const int handle = int(s * kHandlePixels);
    const int radius = int(handle * 0.5);
    // Negative, so the handle can be wider than the groove, which stays 3 px at every scale. At s
    // = 2 the handle is 36, the radius 18 and the margin -int(16.5 + 0.5) = -17.
    const int margin = -int((handle - kGrooveWidth) * 0.5 + 0.5);
    const QString style =
        QStringLiteral("QSlider::add-page:vertical {background: #DC4B29; border-radius:2px;}"
                       "QSlider::sub-page:vertical { background: #cccccc;border-radius:2px; }"
                       " QSlider::groove:vertical {border: 1px solid #999999; "
                       "width:3px;border-radius:2px;}"
                       " QSlider::handle:vertical {height:") +
        QString::number(handle) + QStringLiteral("px;") + QStringLiteral("width:") +
        QString::number(handle) + QStringLiteral("px;") + QStringLiteral("border-radius:") +
        QString::number(radius) + QStringLiteral("px;") +
        QStringLiteral("border:none;background:#DC4B29;") + QStringLiteral("margin:") +
        QString::number(margin) + QStringLiteral("px;}");
    LOG_DEBUG().noquote().nospace() << "sss::" << style;
    ui->slider_voice->setStyleSheet(style);
}
