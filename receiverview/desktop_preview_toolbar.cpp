/*
 * Turns presses on the side toolbar into menu codes on one signal. The plain buttons share a slot
 * that goes by the sender, while Draw is a toggle with a slot and two codes of its own.
 */
#include "receiverview/desktop_preview_toolbar.h"

#include "core/loghub.h"
#include "receiverview/receivermenucode.h"
#include "receiverview/viewresources.h"
#include "ui_desktop_preview_toolbar.h"
#include "uikit/accessiblenames.h"

desktop_preview_toolbar::desktop_preview_toolbar(QWidget *parent)
    : QWidget(parent), ui(new Ui::desktop_preview_toolbar)
{
    initViewResources();
    ui->setupUi(this);
    AccessibleNames::nameChildren(this, {{"btnBack", tr("Back")},
                                         {"btnHome", tr("Home")},
                                         {"btnDraw", tr("Draw")},
                                         {"btnClear", tr("Clear")},
                                         {"btnClose", tr("Close")}});
    ui->btnDraw->setChecked(false);
    // btnDraw is left out because its slot is named after Qt's on_object_signal pattern, which
    // setupUi connects by itself; one more connect here would send each Draw code twice.
    for (QPushButton *button : {ui->btnClose, ui->btnHome, ui->btnBack, ui->btnClear}) {
        connect(button, &QPushButton::clicked, this, &desktop_preview_toolbar::onClicked);
    }
}

desktop_preview_toolbar::~desktop_preview_toolbar()
{
    delete ui;
}

void desktop_preview_toolbar::onClicked()
{
    QObject *button = sender();
    LOG_DEBUG() << "button clicked " << button;
    if (button == ui->btnClose) {
        emit onMenuClicked(ReceiverMenuCode::HideToolbar);
    } else if (button == ui->btnHome) {
        emit onMenuClicked(ReceiverMenuCode::Home);
    } else if (button == ui->btnBack) {
        emit onMenuClicked(ReceiverMenuCode::Back);
    } else if (button == ui->btnClear) {
        emit onMenuClicked(ReceiverMenuCode::ClearDrawing);
    }
}

void desktop_preview_toolbar::on_btnDraw_clicked(bool checked)
{
    emit onMenuClicked(checked ? ReceiverMenuCode::DrawOn : ReceiverMenuCode::DrawOff);
}

void desktop_preview_toolbar::setBackBtnVisiable(bool visible)
{
    LOG_DEBUG() << "desktop_preview_toolbar::setBackBtnVisiable" << (visible ? "true" : "false");
    ui->btnBack->setVisible(visible);
}

void desktop_preview_toolbar::setDrawBtnChecked(int hint)
{
    // setChecked raises toggled but not clicked, so on_btnDraw_clicked does not run and a state
    // set by the view does not come back to it as a menu code.
    if (hint == 8) {
        ui->btnDraw->setChecked(true);
    } else if (hint == 16) {
        ui->btnDraw->setChecked(false);
    }
}
