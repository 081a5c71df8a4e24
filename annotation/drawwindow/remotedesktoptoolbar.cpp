/*
 * Hands the form's three buttons to the base class, so setupUi() must create them before
 * bindButtons() runs.
 */
#include "annotation/drawwindow/remotedesktoptoolbar.h"

#include "ui_remotedesktoptoolbar.h"

RemoteDesktopToolBar::RemoteDesktopToolBar(QWidget *parent)
    : RemoteSideToolBar(parent, false), ui(std::make_unique<Ui::RemoteDesktopToolBar>())
{
    ui->setupUi(this);
    bindButtons(ui->btnDraw, ui->btnClear, ui->btnClose);
}

RemoteDesktopToolBar::~RemoteDesktopToolBar() = default;
