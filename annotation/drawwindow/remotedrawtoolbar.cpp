/*
 * Creates the form's buttons first, then hands them to the base class, which dereferences them at
 * once.
 */
#include "annotation/drawwindow/remotedrawtoolbar.h"

#include "ui_remotedrawtoolbar.h"

RemoteDrawToolBar::RemoteDrawToolBar(QWidget *parent)
    : RemoteSideToolBar(parent, true), ui(std::make_unique<Ui::RemoteDrawToolBar>())
{
    ui->setupUi(this);
    bindButtons(ui->btnDraw, ui->btnClear, ui->btnClose);
}

RemoteDrawToolBar::~RemoteDrawToolBar() = default;
