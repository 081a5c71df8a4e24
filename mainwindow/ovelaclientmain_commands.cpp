// What a receiver with the moderator channel tells the client, turned into
// the receiver state and layout states; the client's requests for permission
// and the answers to the receiver's invitations.

#include "mainwindow/ovelaclientmain.h"

#include "connection/messenger.h"
#include "core/loghub.h"
#include "ui_ovelaclientmain.h"
#include "uikit/selecttabitemwidget.h"

#include <QStackedWidget>

namespace
{
constexpr int kRequestTimeoutMs = 11000;
} // namespace

void OvelaClientMain::dealCMD(short cmd)
{
    LOG_DEBUG() << "recv cmd code:" << cmd;
    switch (cmd) {
    case CmdHandshakeDone:
        emitStatus(3);
        break;
    case CmdDisconnectClient:
    case CmdHandshakeTimeout:
        endByReceiver();
        break;
    case CmdCancelCastInvite:
        emitStatus(21);
        break;
    case CmdHeartbeatTimeout:
        // A cast or a reconnect under way may outlast a few lost heartbeats.
        if (mHandleshake || mReconnectDialog.isReconnecting()) {
            if (mMessenger) {
                mMessenger->addTimeOutCount();
            }
        } else {
            endByReceiver();
        }
        break;
    default:
        break;
    }
}

void OvelaClientMain::endByReceiver()
{
    // The receiver never confirmed the client: that is a time-out.
    emitStatus(mLayoutStatus == 1 ? 2 : 4);
}

void OvelaClientMain::dealCMD(short cmd, short value)
{
    LOG_DEBUG() << "recv cmd code:" << cmd << " value::" << value;
    switch (cmd) {
    case CmdCastMode:
        mServerState.castMode = value;
        emitStatus(24);
        break;
    case CmdMirrorMode:
        mServerState.mirrorMode = value;
        emitStatus(25);
        break;
    case CmdMultiScreen:
        mServerState.multiScreen = value;
        emitStatus(26);
        break;
    case CmdCastState:
        mServerState.castState = value;
        emitStatus(27);
        break;
    case CmdReplyCastRequest:
    case CmdReplySafeModeCastRequest:
        if (value >= 0 && value <= 2) {
            emitStatus(15 + value);
        }
        break;
    case CmdRotation:
        if (value != mServerState.rotation) {
            mServerState.rotation = value;
            if (previewOpen()) {
                mPreviewControl->resetServerRotation(value);
            }
        }
        break;
    case CmdSupportMirror:
        mServerState.supportMirror = value > 0;
        emitStatus(37);
        break;
    case CmdSafeMode:
        mServerState.safeMode = value > 0;
        break;
    case CmdMirrorControl:
        mServerState.mirrorControl = value > 0;
        emitStatus(41);
        break;
    case CmdHardCodeState:
        mServerState.hardCodeState = value;
        break;
    case CmdIsProVersion:
        mServerState.isProVersion = value;
        break;
    case CmdSupportDualScreen:
        mServerState.supportDualScreen = value != 0;
        break;
    default:
        break;
    }
}

void OvelaClientMain::dealCMD(short cmd, QString text)
{
    LOG_DEBUG() << "recv cmd code:" << cmd << " value:" << text;
    switch (cmd) {
    case CmdInviteCast:
        if (text == mConnectedServer.name) {
            emitStatus(19);
        } else {
            LOG_DEBUG() << "invite cast name is the server name";
        }
        break;
    case CmdDeviceName:
        if (text != mConnectedServer.name) {
            mConnectedServer.name = text;
            emitStatus(29);
        }
        break;
    case CmdRequestShareFile:
        mDownloadUrl = text;
        emitStatus(40);
        break;
    case CmdExclusiveDeviceIp:
        mExclusiveDeviceIp = text.trimmed();
        LOG_DEBUG() << "exclusiveDeviceIp updated:" << mExclusiveDeviceIp;
        break;
    default:
        break;
    }
}

void OvelaClientMain::requestScreenShareAuthorization()
{
    if (!ui) {
        return;
    }
    mCastPermitted = false;
    if (mHandleshake) {
        // Changing the source of a running cast needs no new permission.
        mCastPermitted = true;
        showNormal();
        raise();
        activateWindow();
        onSelectTabChanged(ui->selectTabBarWidget->currentTab());
        ui->stackedWidget->setCurrentWidget(ui->page_select);
        return;
    }
    showNormal();
    raise();
    activateWindow();
    ui->selectTabBarWidget->setCurrentTab(1);
    onSelectTabChanged(ui->selectTabBarWidget->currentTab());
    ui->stackedWidget->setCurrentWidget(ui->page_select);
    if (mServerState.isModeratorPro && mServerState.castMode == 2) {
        mRequestType = 0;
        mRequestTimer->start(kRequestTimeoutMs);
        if (mMessenger) {
            mMessenger->sendRequestCast();
        }
        showCastRequestWaiting(tr("request cast"), tr("Waiting for cast permission..."));
    } else {
        mCastPermitted = true;
    }
}

void OvelaClientMain::requestTimeoutEvent()
{
    LOG_DEBUG() << "Cast request timed out";
    emitStatus(17);
}

void OvelaClientMain::cancelRequestEvent()
{
    LOG_DEBUG() << "User cancelled cast request";
    emitStatus(18);
}

void OvelaClientMain::allowInviteCastEvent()
{
    LOG_DEBUG() << "User accepted cast invitation";
    emitStatus(22);
}

void OvelaClientMain::denyInviteCastEvent()
{
    LOG_DEBUG() << "User denied cast invitation";
    emitStatus(23);
}

void OvelaClientMain::requestInviteCastTimoutEvent()
{
    LOG_DEBUG() << "Cast invitation timed out";
    emitStatus(20);
}

void OvelaClientMain::inviteCastAcceptEvent()
{
    setInvateCastAutoAccept(1);
}

void OvelaClientMain::inviteCastNeedAuthEvent()
{
    setInvateCastAutoAccept(0);
}

void OvelaClientMain::disableHeartbeatSecends()
{
    if (mMessenger) {
        mMessenger->disableMirrorControlSecends();
    }
}
