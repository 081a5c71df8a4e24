// The rename dialog, as the tray menu's device name entry and the edit mark
// of the live-preview page open it.

#include "mainwindow/ovelaclientmain.h"

#include "core/loghub.h"

void OvelaClientMain::showChangeNameDialog()
{
    LOG_DEBUG() << "Opening change client name dialog";
    mChangeNameDialog.move(getCenterPos(&mChangeNameDialog));
    mChangeNameDialog.loadName();
    mChangeNameDialog.setModal(true);
    mChangeNameDialog.show();
}
