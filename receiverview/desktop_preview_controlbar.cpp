/*
 * Builds the bar from its form, sizes its buttons and captions by the view bar scale, and turns a
 * press into a menu code. Both buttons share one slot that tells them apart by the sender, so the
 * owner has a single signal to connect.
 */
#include "receiverview/desktop_preview_controlbar.h"

#include "receiverview/receivermenucode.h"
#include "receiverview/viewresources.h"
#include "ui_desktop_preview_controlbar.h"
#include "uikit/accessiblenames.h"

desktop_preview_controlbar::desktop_preview_controlbar(QWidget *parent)
    : QWidget(parent), ui(new Ui::desktop_preview_controlbar)
{
    initViewResources();
    ui->setupUi(this);
    AccessibleNames::nameChildren(this, {{"btn_stop", tr("Stop")}, {"btn_restore", tr("Restore")}});
    setAttribute(Qt::WA_StyledBackground);
    connect(ui->btn_restore, &QPushButton::clicked, this, &desktop_preview_controlbar::onClicked);
    connect(ui->btn_stop, &QPushButton::clicked, this, &desktop_preview_controlbar::onClicked);
    const double scale = viewBarScale();
    // The scale is applied before the cut to whole pixels: at 1.5 a button is 90 by 90.
    const int button = int(60 * scale);
    ui->btn_restore->setFixedSize(button, button);
    ui->btn_stop->setFixedSize(button, button);
    for (QLabel *caption : {ui->label_1, ui->label_2}) {
        setBarFont(caption, int(12 * scale), QFont::Bold);
    }
}

desktop_preview_controlbar::~desktop_preview_controlbar()
{
    delete ui;
}

void desktop_preview_controlbar::onClicked()
{
    if (sender() == ui->btn_restore) {
        emit onMenuClicked(ReceiverMenuCode::Restore);
    } else if (sender() == ui->btn_stop) {
        emit onMenuClicked(ReceiverMenuCode::Stop);
    }
}

void desktop_preview_controlbar::on_btnDraw_clicked(bool) {}
