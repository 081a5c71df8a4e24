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
void OvelaClientMain::on_btn_close_clicked() {}
void OvelaClientMain::on_btn_min_clicked() {}
void OvelaClientMain::on_btn_settings_2_clicked() {}
void OvelaClientMain::playFile() {}
void OvelaClientMain::on_btn_tv_mirror_clicked() {}
void OvelaClientMain::restoreMainWindow() {}
void OvelaClientMain::systemTrayIconActivated(QSystemTrayIcon::ActivationReason) {}
void OvelaClientMain::showAboutDialog() {}
void OvelaClientMain::changeNameEvent() {}
void OvelaClientMain::onLanguageTriggered() {}
void OvelaClientMain::checkUpdateEvent() {}
void OvelaClientMain::alreadyNewestVerson() {}
void OvelaClientMain::newVersionEvent() {}
void OvelaClientMain::on_btn_shortcut_clicked() {}
void OvelaClientMain::on_btn_upload_clicked() {}
void OvelaClientMain::dealServerStopPreview() {}
void OvelaClientMain::updaterNetworkErrorEvent() {}
void OvelaClientMain::on_btn_doc_clicked() {}
void OvelaClientMain::doPlayFile() {}
void OvelaClientMain::shortCutSetting() {}
void OvelaClientMain::showLogDir() {}
void OvelaClientMain::on_btn_camera_clicked() {}
void OvelaClientMain::camera_connected_slot() {}
void OvelaClientMain::camera_disconnect_slot() {}
void OvelaClientMain::report_camera_exit_slot() {}
void OvelaClientMain::camera_support_slot(bool) {}
void OvelaClientMain::dealDizuRequestAgain() {}
void OvelaClientMain::camera_restart_slot() {}
void OvelaClientMain::slotRepairTouch() {}
void OvelaClientMain::onFrameInfoChanged(int, int, bool) {}
void OvelaClientMain::mousePressSlot(int, int) {}

void OvelaClientMain::checkPortsAndServer() {}
void OvelaClientMain::initMenus() {}
void OvelaClientMain::refreshSharePreview() {}
void OvelaClientMain::initLivePreviewThumbnail() {}
void OvelaClientMain::refreshReceiverCaptions() {}
void OvelaClientMain::onTvMirrorReturn() {}
void OvelaClientMain::onTvMirrorStop() {}
void OvelaClientMain::onDownloadStart() {}
void OvelaClientMain::onDownloadError() {}
void OvelaClientMain::onDownloadFinish(const QString &) {}
