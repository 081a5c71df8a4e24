/*
 * Sizes a small borderless tip window once, from the primary screen at construction, and
 * afterwards only changes its text and shows it.
 */
#include "mainwindow/forms/dialogtips.h"

#include "core/screenmetrics.h"
#include "ui_dialogtips.h"
#include "uikit/cardwindowclip.h"
#include "uikit/dialogcard.h"

namespace
{
constexpr int kDesignWidth = 357;
constexpr int kDesignHeight = 40;
constexpr double kScreenFactor = 0.166;
constexpr int kIconPixels = 16;
constexpr int kTextPixels = 12;
} // namespace

DialogTips::DialogTips(QWidget *parent) : QDialog(parent), ui(new Ui::DialogTips)
{
    ui->setupUi(this);
    DialogCard::setCardWindow(this, Qt::Tool);
    // No painted card: the black pill (widget's border-radius) fills the window.
    CardWindowClip::install(this, 0, 10);

    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    const int longer = qMax(screen.width(), screen.height());
    // The icon and text scale by the screen's width against 1920, or 1080 in portrait, so
    // 1920x1080 and 1080x1920 both give a factor of 1.
    const double portraitBase = screen.height() > screen.width() ? 1080.0 : 1920.0;
    const double factor = screen.width() / portraitBase;
    // The design width is the minimum: a longer side of 1920 gives 318, so 357 is used, while 2560
    // gives 424.
    const int width = int(qMax(longer * kScreenFactor, double(kDesignWidth)));
    // Multiplied first, since 40 / 357 alone is 0 in whole numbers.
    resize(width, width * kDesignHeight / kDesignWidth);
    const int icon = int(factor * kIconPixels);
    ui->label->setFixedSize(icon, icon);
    QFont font = ui->label_loading->font();
    font.setPixelSize(int(factor * kTextPixels));
    font.setWeight(QFont::Normal);
    ui->label_loading->setFont(font);

    setAttribute(Qt::WA_ShowModal);
}

DialogTips::~DialogTips()
{
    delete ui;
}

void DialogTips::setTipText(QString text)
{
    ui->label_loading->setText(text);
}

void DialogTips::showModal()
{
    // Set before show(), as a window already visible does not take up a change of modality.
    setAttribute(Qt::WA_ShowModal);
    show();
}
