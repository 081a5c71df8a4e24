// The receiver list's side of the main window: the found receivers' batches,
// the empty page and the way back from it with what was typed, the address
// history and the connecting dialog.

#include "mainwindow/ovelaclientmain.h"

#include "core/loghub.h"
#include "discovery/devicenotfoundwidget.h"
#include "discovery/deviceswidget.h"
#include "discovery/dialogloading.h"
#include "discovery/discovereddevice.h"
#include "discovery/ipconnecthistorywidget.h"
#include "ui_ovelaclientmain.h"

#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QStackedWidget>

#include <memory>

// The list leaves the not-found page once a merge has listed a receiver
// (devicesListed): a batch whose records the list does not take (IPv6 only,
// or beyond what it holds) leaves the page as it is.
void OvelaClientMain::deviceAvailableList(DiscoveredDeviceBatch devices)
{
    mDevicesWidget->updateDevices(devices.get());
}

void OvelaClientMain::crossDeviceAvailableList(DiscoveredDeviceBatch devices)
{
    mDevicesWidget->updateCrossDevices(devices.get());
}

void OvelaClientMain::showConnectingDialog()
{
    // Most receivers answer within milliseconds: the dialog shows only for
    // a wait that lasts.
    if (mLoadingDialog) {
        mLoadingDialog->move(getCenterPos(mLoadingDialog));
        mLoadingDialog->showPageAfterWait(true);
    }
}

void OvelaClientMain::leaveNotFoundPage()
{
    if (!ui || ui->stackedWidget->currentWidget() != ui->page_not_find_device) {
        return;
    }
    if (mLayoutStatus == LayoutStatus::STATUS_NETWORK_LOST) {
        LOG_DEBUG() << " current network error return";
        return;
    }
    ui->stackedWidget->setCurrentWidget(ui->page_devices);
    carryTypedAddress(mNotFoundWidget, mDevicesWidget);
}

void OvelaClientMain::showEmptyEvent()
{
    if (!ui || ui->stackedWidget->currentWidget() != ui->page_devices) {
        return;
    }
    ui->stackedWidget->setCurrentWidget(ui->page_not_find_device);
    carryTypedAddress(mDevicesWidget, mNotFoundWidget);
    updateBottomBar();
}

void OvelaClientMain::carryTypedAddress(QWidget *fromPage, QWidget *toPage)
{
    auto *from = fromPage->findChild<QLineEdit *>(QStringLiteral("lineEdit_pincode"));
    auto *to = toPage->findChild<QLineEdit *>(QStringLiteral("lineEdit_pincode"));
    if (!from || !to) {
        return;
    }
    const bool typing = from->hasFocus();
    if (!typing && from->text().isEmpty()) {
        return;
    }
    to->setText(from->text());
    to->setCursorPosition(from->cursorPosition());
    if (typing) {
        to->setFocus();
    }
}

void OvelaClientMain::showHistoryEvent(bool show)
{
    QParallelAnimationGroup *animation = show ? mShowHistoryAnimation : mHideHistoryAnimation;
    if (animation) {
        animation->start();
    }
}

void OvelaClientMain::showIPConnectHistoryEvent(QString input)
{
    // Called on every key: nothing is logged, what is typed least of all.
    Q_UNUSED(input)
}

void OvelaClientMain::hideIPConnectHistoryEvent()
{
    LOG_DEBUG() << "Hiding IP connect history widget";
    if (mIpHistoryWidget && mIpHistoryWidget->isVisible()) {
        mIpHistoryWidget->hide();
    }
}

void OvelaClientMain::updateLoading(QString text)
{
    Q_UNUSED(text)
}

void OvelaClientMain::devicesWidgetConnecttingEvent()
{
    LOG_DEBUG() << "Device widget connecting, entering IP connecting state";
    hideIPConnectHistoryEvent();
    emitStatus(LayoutStatus::STATUS_CONNECTING_DIALOG);
}

void OvelaClientMain::dismissLoadingDialogEvent()
{
    LOG_DEBUG() << "Dismissing loading dialog";
    if (mLoadingDialog && mLoadingDialog->isShownOrDue()) {
        mLoadingDialog->reject();
    }
}
