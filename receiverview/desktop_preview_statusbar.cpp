/*
 * Builds the footer from its form and sizes the dot, the clock icon and the two texts once, by the
 * view bar scale.
 */
#include "receiverview/desktop_preview_statusbar.h"

#include "receiverview/viewresources.h"
#include "ui_desktop_preview_statusbar.h"

desktop_preview_statusbar::desktop_preview_statusbar(QWidget *parent)
    : QWidget(parent), ui(new Ui::desktop_preview_statusbar)
{
    initViewResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    const double scale = viewBarScale();
    // Fractions are cut off: at a scale of 1.25 the dot is 7 pixels and the clock 16.
    const int dot = int(6 * scale);
    const int clock = int(13 * scale);
    ui->label_14->setFixedSize(dot, dot);
    ui->lp_elapsed_icon_6->setFixedSize(clock, clock);
    setBarFont(ui->lp_sharing_text_4, int(13 * scale), QFont::Bold);
    setBarFont(ui->lp_elapsed_text_6, int(12 * scale), QFont::Normal);
}

desktop_preview_statusbar::~desktop_preview_statusbar()
{
    delete ui;
}

void desktop_preview_statusbar::onClicked() {}

void desktop_preview_statusbar::on_btnDraw_clicked(bool) {}
