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
void OvelaClientMain::showSettingsPanel(QWidget *) {}
void OvelaClientMain::onSettingsMenuActionTriggered(int) {}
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
void OvelaClientMain::on_btn_close_clicked() {}
void OvelaClientMain::on_btn_min_clicked() {}
void OvelaClientMain::checkNetwork() {}
void OvelaClientMain::on_btn_settings_2_clicked() {}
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
void OvelaClientMain::restoreMainWindow() {}
void OvelaClientMain::systemTrayIconActivated(QSystemTrayIcon::ActivationReason) {}
void OvelaClientMain::showAboutDialog() {}
void OvelaClientMain::updateFullScreenUI() {}
void OvelaClientMain::on_btn_fullscreen_clicked() {}
void OvelaClientMain::setMirrorScreen() {}
void OvelaClientMain::setExtendScreen() {}
void OvelaClientMain::setDualScreenMirror() {}
void OvelaClientMain::setAppScreen() {}
void OvelaClientMain::onLanguageTriggered() {}
void OvelaClientMain::cancelReconnectEvent() {}
void OvelaClientMain::onHeartbeatRttUpdated(int) {}
void OvelaClientMain::refreshNetworkIndicatorIfStale() {}
void OvelaClientMain::onMirrorStatsUpdated(int, int, int, int) {}
void OvelaClientMain::checkUpdateEvent() {}
void OvelaClientMain::alreadyNewestVerson() {}
void OvelaClientMain::newVersionEvent() {}
void OvelaClientMain::openDrawBoard(bool) {}
void OvelaClientMain::shortCutKeyPressedCtrlE() {}
void OvelaClientMain::shortCutKeyPressedCtrlP() {}
void OvelaClientMain::shortCutKeyMute() {}
void OvelaClientMain::updaterNetworkErrorEvent() {}
void OvelaClientMain::shortCutSetting() {}
void OvelaClientMain::showLogDir() {}
void OvelaClientMain::on_btn_draw_clicked() {}
void OvelaClientMain::slotFirstTouch() {}
void OvelaClientMain::slotRepairTouch() {}
void OvelaClientMain::onSelectTabChanged(int) {}
void OvelaClientMain::mousePressSlot(int, int) {}

void OvelaClientMain::checkPortsAndServer() {}
void OvelaClientMain::initMenus() {}
void OvelaClientMain::resetNetworkQuality() {}
void OvelaClientMain::onDownloadStart() {}
void OvelaClientMain::onDownloadError() {}
void OvelaClientMain::onDownloadFinish(const QString &) {}
