// Slots and steps of the main window whose behaviour comes with the parts
// that own it (menus, layout codes, connecting, casting, network state, TV
// mirror, files, start-up checks). Until then each does the least that keeps
// the window whole: most do nothing.

#include "mainwindow/ovelaclientmain.h"

#include "core/loghub.h"
#include "discovery/deviceswidget.h"
#include "discovery/discovereddevice.h"
#include "ui_ovelaclientmain.h"

#include <QStackedWidget>

#include <memory>

void OvelaClientMain::showChangeNameDialog()
{
    LOG_DEBUG() << "Opening change client name dialog";
    mChangeNameDialog.move(getCenterPos(&mChangeNameDialog));
    mChangeNameDialog.loadName();
    mChangeNameDialog.setModal(true);
    mChangeNameDialog.show();
}
