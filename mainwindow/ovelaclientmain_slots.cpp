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

void OvelaClientMain::OnWindowMirrorSelected(HWND) {}
void OvelaClientMain::on_btn_voice_clicked() {}
void OvelaClientMain::showChangeNameDialog()
{
    LOG_DEBUG() << "Opening change client name dialog";
    mChangeNameDialog.move(getCenterPos(&mChangeNameDialog));
    mChangeNameDialog.loadName();
    mChangeNameDialog.setModal(true);
    mChangeNameDialog.show();
}
void OvelaClientMain::dealVolume(int) {}
void OvelaClientMain::onActionShareAudioClicked(bool) {}
void OvelaClientMain::checkNetwork() {}
void OvelaClientMain::startMirror()
{
    // Casting control starts the session here.
    LOG_DEBUG() << "startMirror";
}
void OvelaClientMain::stopMirror() {}
void OvelaClientMain::on_btn_screen_share_clicked() {}
void OvelaClientMain::startSelectedSharingWithoutAuthorization() {}
void OvelaClientMain::mirroringStatus(int) {}
void OvelaClientMain::on_btn_share_stop_clicked() {}
void OvelaClientMain::on_btn_share_pause_clicked(bool) {}
void OvelaClientMain::updateFullScreenUI() {}
void OvelaClientMain::on_btn_fullscreen_clicked() {}
void OvelaClientMain::setMirrorScreen() {}
void OvelaClientMain::setExtendScreen() {}
void OvelaClientMain::setDualScreenMirror() {}
void OvelaClientMain::setAppScreen() {}
void OvelaClientMain::cancelReconnectEvent() {}
void OvelaClientMain::onHeartbeatRttUpdated(int) {}
void OvelaClientMain::refreshNetworkIndicatorIfStale() {}
void OvelaClientMain::onMirrorStatsUpdated(int, int, int, int) {}
void OvelaClientMain::openDrawBoard(bool) {}
void OvelaClientMain::shortCutKeyPressedCtrlE() {}
void OvelaClientMain::shortCutKeyPressedCtrlP() {}
void OvelaClientMain::shortCutKeyMute() {}
void OvelaClientMain::on_btn_draw_clicked() {}
void OvelaClientMain::slotFirstTouch() {}
void OvelaClientMain::onSelectTabChanged(int) {}

void OvelaClientMain::resetNetworkQuality() {}
