// What a receiver with the moderator channel tells the client, turned into
// the receiver state and layout states, and the answers to the receiver's
// invitations.

#include "mainwindow/ovelaclientmain.h"

#include "connection/messenger.h"
#include "core/loghub.h"
#include "ui_ovelaclientmain.h"
#include "uikit/dialogpublic.h"
#include "uikit/dialogsavefile.h"
#include "uikit/selecttabitemwidget.h"

#include <QStackedWidget>
#include <QTimer>

#include <iterator>

namespace
{
// The receiver's answer to a request (0 refused, 1 granted, 2 timed out).
constexpr LayoutStatus kRequestAnswers[] = {LayoutStatus::RESULT_DENY, LayoutStatus::RESULT_ACCEPT,
                                            LayoutStatus::RESULT_TIMEOUT};
} // namespace

void OvelaClientMain::dealCMD(short cmd)
{
    KIVRUN_LOG_FOR(LogLevel::Debug, QStringLiteral("code %1").arg(cmd)) << "recv cmd code:" << cmd;
    switch (cmd) {
    case CmdHandshakeDone:
        emitStatus(LayoutStatus::STATUS_CONNECTED);
        break;
    case CmdDisconnectClient:
    case CmdHandshakeTimeout:
        endByReceiver();
        break;
    case CmdCancelCastInvite:
        emitStatus(LayoutStatus::STATUS_INVITE_CANCEL);
        break;
    case CmdHeartbeatTimeout:
        // A cast or a reconnect under way may outlast a few lost heartbeats
        // (the cast watches the receiver itself).
        if (mHandshake || mReconnectDialog.isReconnecting()) {
            if (mMessenger) {
                mMessenger->addTimeOutCount();
            }
        } else {
            // The receiver stopped answering: the person is told so, the
            // connection does not just vanish.
            emitStatus(LayoutStatus::STATUS_CONNECT_TIMEOUT);
        }
        break;
    default:
        break;
    }
}

void OvelaClientMain::endByReceiver()
{
    // The receiver never confirmed the client: that is a time-out.
    emitStatus(mLayoutStatus == LayoutStatus::STATUS_CONNECTING
                   ? LayoutStatus::STATUS_CONNECT_TIMEOUT
                   : LayoutStatus::STATUS_DISCONNECTED);
}

void OvelaClientMain::dealCMD(short cmd, short value)
{
    KIVRUN_LOG_FOR(LogLevel::Debug, QStringLiteral("code %1").arg(cmd))
        << "recv cmd code:" << cmd << " value::" << value;
    switch (cmd) {
    case CmdCastMode:
        mServerState.castMode = CastMode(value);
        emitStatus(LayoutStatus::STATUS_CAST_MODE);
        break;
    case CmdMirrorMode:
        mServerState.mirrorMode = MirrorMode(value);
        emitStatus(LayoutStatus::STATUS_MIRROR_MODE);
        break;
    case CmdMultiScreen:
        mServerState.multiScreen = value;
        emitStatus(LayoutStatus::STATUS_MULTI_SCREEN);
        break;
    case CmdCastState:
        mServerState.castState = value;
        emitStatus(LayoutStatus::STATUS_CAST_STATE);
        break;
    case CmdReplyCastRequest:
    case CmdReplySafeModeCastRequest:
        if (value >= 0 && value < int(std::size(kRequestAnswers))) {
            emitStatus(kRequestAnswers[value]);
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
        emitStatus(LayoutStatus::STATUS_SUPPORT_MIRROR);
        break;
    case CmdSafeMode:
        mServerState.safeMode = value > 0;
        break;
    case CmdMirrorControl:
        mServerState.mirrorControl = value > 0;
        emitStatus(LayoutStatus::STATUS_MIRROR_CONTROL);
        break;
    case CmdHardCodeState:
        mServerState.hardCodeState = HardCodeState(value);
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
    KIVRUN_LOG_FOR(LogLevel::Debug, QStringLiteral("code %1").arg(cmd))
        << "recv cmd code:" << cmd << " value:" << text;
    switch (cmd) {
    case CmdInviteCast:
        if (text == mConnectedServer.name) {
            offerInvitation(text);
        } else {
            LOG_DEBUG() << "invite cast name is the server name";
        }
        break;
    case CmdDeviceName:
        if (text != mConnectedServer.name) {
            mConnectedServer.name = text;
            emitStatus(LayoutStatus::STATUS_SERVER_RENAMED);
        }
        break;
    case CmdRequestShareFile:
        offerFile(text);
        break;
    case CmdExclusiveDeviceIp:
        mExclusiveDeviceIp = text.trimmed();
        LOG_DEBUG() << "exclusiveDeviceIp updated:" << mExclusiveDeviceIp;
        break;
    default:
        break;
    }
}

void OvelaClientMain::offerInvitation(const QString &inviter)
{
    // An invitation whose dialog went away without an answer (the
    // connection ended under it) no longer stands in the way.
    if (mInviteGate.showing() && !(mInviteDialog && mInviteDialog->isVisible()) &&
        !(mInviteTimer && mInviteTimer->isActive())) {
        mInviteGate.clear();
    }
    switch (mInviteGate.offer(inviter)) {
    case ReceiverRequestGate::Verdict::Show:
        emitStatus(LayoutStatus::STATUS_INVITE_CAST);
        break;
    case ReceiverRequestGate::Verdict::Repeat:
        // Answered just now: the same answer again, no second dialog.
        sendInviteAnswer(mInviteGate.lastAnswer());
        break;
    default:
        LOG_DEBUG() << "invite cast repeated while it is being asked";
        break;
    }
}

void OvelaClientMain::sendInviteAnswer(int status)
{
    if (!mServerState.isModeratorPro || !mMessenger) {
        return;
    }
    if (status == int(LayoutStatus::STATUS_INVITE_TIMEOUT)) {
        mMessenger->sendInviteCastTimeoutMsg();
    } else if (status == int(LayoutStatus::STATUS_INVITE_ACCEPT)) {
        mMessenger->sendInviteCastAllowMsg();
    } else if (status == int(LayoutStatus::STATUS_INVITE_DENY)) {
        mMessenger->sendInviteCastDenyMsg();
    }
}

void OvelaClientMain::offerFile(const QString &url)
{
    switch (mFileOfferGate.offer(url)) {
    case ReceiverRequestGate::Verdict::Show:
        mDownloadUrl = url;
        emitStatus(LayoutStatus::STATUS_RECEIVER_FILE);
        break;
    case ReceiverRequestGate::Verdict::Repeat:
    case ReceiverRequestGate::Verdict::Refused:
        // Asked again just after its answer, or too many waiting: no save
        // dialog is shown for it, so it was not accepted.
        LOG_DEBUG() << "STATUS_RECEIVER_FILE offer not shown again";
        if (mMessenger) {
            mMessenger->sendReplyShareFile(2);
        }
        break;
    case ReceiverRequestGate::Verdict::Waits:
    case ReceiverRequestGate::Verdict::Dropped:
        break;
    }
}

void OvelaClientMain::dropReceiverQuestions()
{
    // Asked by a receiver that has gone: nobody is left to answer.
    mOfferedUrl.clear();
    mFileOfferGate.clear();
    if (mSaveFileDialog && mSaveFileDialog->isVisible()) {
        mSaveFileDialog->reject();
    }
    mInviteGate.clear();
    if (mInviteTimer) {
        mInviteTimer->stop();
    }
    if (mInviteDialog && mInviteDialog->isVisible()) {
        mInviteDialog->reject();
    }
}

void OvelaClientMain::allowInviteCastEvent()
{
    LOG_DEBUG() << "User accepted cast invitation";
    emitStatus(LayoutStatus::STATUS_INVITE_ACCEPT);
}

void OvelaClientMain::denyInviteCastEvent()
{
    LOG_DEBUG() << "User denied cast invitation";
    emitStatus(LayoutStatus::STATUS_INVITE_DENY);
}

void OvelaClientMain::requestInviteCastTimoutEvent()
{
    LOG_DEBUG() << "Cast invitation timed out";
    emitStatus(LayoutStatus::STATUS_INVITE_TIMEOUT);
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
