// The client's permission requests to the receiver: casting the screen,
// full screen (the TV mirror's and the file's are asked where those start),
// the pages and the dialog that wait for the answer, the answers themselves,
// the user's withdrawal and the denied page's buttons.

#include "mainwindow/ovelaclientmain.h"

#include "connection/messenger.h"
#include "core/loghub.h"
#include "mainwindow/keyboardowner.h"
#include "receiverview/desktop_preview_control.h"
#include "ui_ovelaclientmain.h"
#include "uikit/dialogpublic.h"
#include "uikit/selecttabitemwidget.h"

#include <QLabel>
#include <QStackedWidget>

// Runs a permission request from the question to its answer. The requests started here record
// their kind in mRequestType, may start mRequestTimer and message the receiver, then show the
// waiting page, or the dialog for a file. Timeout and cancel are raised as layout statuses, and
// answerRequest turns the RESULT_ statuses into actions, choosing by mRequestType.
// mPageBeforeRequest and mStatusPageBeforeRequest carry the way back across the wait, so they must
// be saved before the pages change and used before they are cleared.
void OvelaClientMain::bringBackUnlessShown()
{
    // Pressed in the shown window, the person is there already; asked for
    // again, a tiling manager would take the program shown full screen out
    // of it. A launch word finds the window minimised or hidden.
    if (mKeyboardOwner && (isMinimized() || !isVisible())) {
        mKeyboardOwner->bringBack();
    }
}

// Ends with mCastPermitted true when no answer is needed, or false with a request pending that
// answerRequest settles. The select page is set in either case.
void OvelaClientMain::requestScreenShareAuthorization()
{
    if (!ui) {
        return;
    }
    mCastPermitted = false;
    if (mHandshake) {
        // Changing the source of a running cast needs no new permission.
        mCastPermitted = true;
        bringBackUnlessShown();
        onSelectTabChanged(ui->selectTabBarWidget->currentTab());
        ui->stackedWidget->setCurrentWidget(ui->page_select);
        return;
    }
    bringBackUnlessShown();
    // A new request starts on the Display tab, while the running cast above keeps the tab it has.
    ui->selectTabBarWidget->setCurrentSource(SourceTab::Display);
    onSelectTabChanged(ui->selectTabBarWidget->currentTab());
    // Must come before showCastRequestWaiting, which saves the current page as the one to return
    // to: an accepted cast then lands on page_select.
    ui->stackedWidget->setCurrentWidget(ui->page_select);
    if (mServerState.isModeratorPro && mServerState.castMode == CastMode::NeedsPermission) {
        mRequestType = RequestType::ShareScreen;
        mRequestTimer->start(kRequestTimeoutMs);
        // With no messenger nothing is sent, yet the wait still starts and can end by timeout or
        // cancel.
        if (mMessenger) {
            mMessenger->sendRequestCast();
        }
        showCastRequestWaiting(tr("request cast"), tr("Waiting for cast permission..."));
    } else {
        mCastPermitted = true;
    }
}

void OvelaClientMain::cancelFullScreenAtReceiver()
{
    if (mServerState.isModeratorPro && mMessenger) {
        mMessenger->sendCancelFullScreenMsg();
    }
}

// Free mode sends the message and goes on without a timer or a waiting page; NeedsPermission adds
// both. mRequestType is set in either mode, so an answer is not handled as the kind asked before.
void OvelaClientMain::askFullScreen()
{
    if (mServerState.castMode == CastMode::Disabled) {
        showMessage(tr("quanxian"), tr("Server has disabled this feature!"));
    } else if (mServerState.castMode == CastMode::Free ||
               mServerState.castMode == CastMode::NeedsPermission) {
        mRequestType = RequestType::FullScreen;
        if (mMessenger) {
            mMessenger->sendRequestFullScreenMsg();
        }
        if (mServerState.castMode == CastMode::NeedsPermission) {
            mRequestTimer->start(kRequestTimeoutMs);
            showCastRequestWaiting(tr("request mirror"), tr("Waiting for cast permission..."));
        }
    }
}

// The title and text reach only the dialog, which serves file requests; the page builds its own
// line from the receiver's name, else its address, else a dash.
void OvelaClientMain::showCastRequestWaiting(const QString &title, const QString &text)
{
    if (mRequestType != RequestType::File && ui) {
        QWidget *page = ui->stackedWidget->currentWidget();
        // Asked again while page_status is up, the request keeps the page saved earlier; otherwise
        // the way back would lead to the waiting page itself.
        if (page != ui->page_status) {
            mPageBeforeRequest = page;
        }
        QWidget *status = ui->stackedWidget_28->currentWidget();
        if (status != ui->page_waiting_approval && status != ui->page_request_denied) {
            mStatusPageBeforeRequest = status;
        }
        QString shown = mConnectedServer.name.trimmed();
        if (shown.isEmpty()) {
            shown = mConnectedServer.ip.trimmed();
        }
        if (shown.isEmpty()) {
            shown = QStringLiteral("-");
        }
        // The receiver's name is shown as it came, never as markup.
        ui->approvalMessageLabel->setTextFormat(Qt::PlainText);
        ui->approvalMessageLabel->setText(
            QStringLiteral("Waiting for %1 to approve...").arg(shown));
        // The page's focus lands on Cancel, and a screen reader reads only
        // the button and the unnamed panes around it: the heading and what
        // is waited for come with the button.
        ui->approvalCancelButton->setAccessibleDescription(
            ui->approvalStatusLabel->text() + QLatin1Char(' ') + ui->approvalMessageLabel->text());
        ui->stackedWidget->setCurrentWidget(ui->page_status);
        ui->stackedWidget_28->setCurrentWidget(ui->page_waiting_approval);
        return;
    }
    if (mRequestDialog) {
        mRequestDialog->move(getCenterPos(mRequestDialog));
        mRequestDialog->showRequestWaiting(title, text);
    }
}

void OvelaClientMain::requestTimeoutEvent()
{
    LOG_DEBUG() << "Cast request timed out";
    emitStatus(LayoutStatus::RESULT_TIMEOUT);
}

void OvelaClientMain::cancelRequestEvent()
{
    LOG_DEBUG() << "User cancelled cast request";
    emitStatus(LayoutStatus::RESULT_CANCEL);
}

// Settles the pending request. mRequestType is not reset here, since repeatDeniedRequest reads it
// after a denial.
void OvelaClientMain::answerRequest(LayoutStatus status)
{
    // The timer is made without single shot and would fire again after another kRequestTimeoutMs,
    // so it is stopped for a timeout as well as for an answer.
    if (mRequestTimer) {
        mRequestTimer->stop();
    }
    // Permission drops before the status is looked at, so deny, timeout and cancel leave it false
    // and only accept sets it again.
    if (mRequestType == RequestType::ShareScreen) {
        mCastPermitted = false;
    }
    const bool safeMode = mServerState.safeMode;
    switch (status) {
    case LayoutStatus::RESULT_DENY:
        LOG_DEBUG() << "RESULT_DENY requestType" << int(mRequestType) << "safeMode" << safeMode;
        LOG_DEBUG() << "RESULT_DENY isPreviewing" << previewOpen() << "mRequestDialog->isVisible "
                    << (mRequestDialog && mRequestDialog->isVisible());
        endUnansweredRequest(tr("Request is refused!"), true);
        break;
    case LayoutStatus::RESULT_ACCEPT:
        // The pages go back before the accepted action runs, so a view it opens is not covered by
        // a restored page.
        if (isWaitingApproval()) {
            restorePagesAfterRequest();
        }
        if (mRequestDialog) {
            mRequestDialog->accept();
        }
        if (mRequestType == RequestType::ShareScreen) {
            mCastPermitted = true;
        } else if (mRequestType == RequestType::TvMirror && safeMode) {
            LOG_DEBUG() << "safe mode requestType success";
            // In safe mode the preview may be open before permission is given, so acceptance only
            // turns touch on; endUnansweredRequest stops that preview on refusal or timeout.
            if (previewOpen()) {
                mPreviewControl->setTouchEnable(true);
            }
        } else if (mRequestType == RequestType::TvMirror) {
            if (mPreviewControl) {
                openTvMirrorView(false);
            }
        } else if (mRequestType == RequestType::File) {
            doPlayFile();
        }
        break;
    case LayoutStatus::RESULT_TIMEOUT:
        endUnansweredRequest(tr("Request timeout!"), false);
        break;
    case LayoutStatus::RESULT_CANCEL:
        if (isWaitingApproval()) {
            leaveRequestPages();
        }
        if (mServerState.isModeratorPro && mMessenger) {
            mMessenger->senCancelRequestMsg();
        }
        break;
    default:
        break;
    }
}

// The first match wins: the waiting page, a visible dialog, then an open safe mode preview; with
// none of them nothing is shown. A denial on the waiting page leads to the denied page and leaves
// the reason text unused.
void OvelaClientMain::endUnansweredRequest(const QString &why, bool denied)
{
    if (isWaitingApproval()) {
        if (denied) {
            showDeniedPage();
        } else {
            showMessage(tr("cast result"), why);
        }
    } else if (mRequestDialog && mRequestDialog->isVisible()) {
        mRequestDialog->reject();
        showMessage(tr("cast result"), why);
    } else if (mRequestType == RequestType::TvMirror && mServerState.safeMode && previewOpen()) {
        mPreviewControl->stopPreview();
        showMessage(tr("cast result"), why);
    }
}

// Looks at the inner stack only, so it stays true while the outer stack shows another page, until
// the inner one changes.
bool OvelaClientMain::isWaitingApproval() const
{
    return ui && ui->stackedWidget_28->currentWidget() == ui->page_waiting_approval;
}

// Saved pages serve once: both are cleared, and a second call falls back to page_connecting inside
// and page_connected outside.
void OvelaClientMain::restorePagesAfterRequest()
{
    if (!ui) {
        return;
    }
    ui->stackedWidget_28->setCurrentWidget(mStatusPageBeforeRequest ? mStatusPageBeforeRequest
                                                                    : ui->page_connecting);
    ui->stackedWidget->setCurrentWidget(mPageBeforeRequest ? mPageBeforeRequest
                                                           : ui->page_connected);
    mPageBeforeRequest = nullptr;
    mStatusPageBeforeRequest = nullptr;
}

// The saved pages are kept, as repeatDeniedRequest restores them.
void OvelaClientMain::showDeniedPage()
{
    ui->stackedWidget->setCurrentWidget(ui->page_status);
    ui->stackedWidget_28->setCurrentWidget(ui->page_request_denied);
}

void OvelaClientMain::leaveRequestPages()
{
    // Forgetting the saved pages first makes the restore take its fallbacks: a cast asked from
    // page_select goes to page_connected after a cancel, but back to page_select after an accept.
    mPageBeforeRequest = nullptr;
    mStatusPageBeforeRequest = nullptr;
    restorePagesAfterRequest();
}

void OvelaClientMain::leaveDeniedPage()
{
    leaveRequestPages();
}

void OvelaClientMain::repeatDeniedRequest()
{
    // Leaves the denied page and empties the saved pages before asking, so the new request records
    // its own.
    restorePagesAfterRequest();
    if (mRequestType == RequestType::ShareScreen) {
        requestScreenShareAuthorization();
    } else if (mRequestType == RequestType::TvMirror) {
        on_btn_tv_mirror_clicked();
    } else if (mRequestType == RequestType::File) {
        emitStatus(LayoutStatus::STATUS_SHARE_FILE);
    }
}
