// The receiver view side of the main window: the TV mirror's views, its
// request, clock and the views' reports, the receiver's mirror mode and
// control rule for the TV mirror, the embedded view's fit, the
// captions that name the receiver, the thumbnail of what is cast, and the
// receiver's camera.

#include "mainwindow/ovelaclientmain.h"

#include "capture/desktop_pwcapture.h"
#include "capture/virtualmonitor.h"
#include "connection/messenger.h"
#include "core/castsettings.h"
#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "mainwindow/afterpaintcall.h"
#include "platform/windowfront.h"
#include "platform/windowgeometry.h"
#include "receiverview/camerapromonitor.h"
#include "receiverview/desktop_preview.h"
#include "receiverview/desktop_preview_v2.h"
#include "ui_ovelaclientmain.h"
#include "uikit/tabchoosewidget.h"

#include <QGuiApplication>
#include <QHostInfo>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>

namespace
{
// Applies only to the host name used when no client name is set: "workstation-kitchen" is shown as
// "workstation-k".
constexpr int kClientNameLength = 13;
// The stop entry of the TV-mirror view's menu.
constexpr int kMenuStop = 128;
// The wait between the button press and the opening of the camera view.
constexpr int kCameraStartMs = 50;
// The gap between the off and the on of a camera restart.
constexpr int kCameraRetryMs = 1000;
// The live preview container takes this size times the UI scale; it also stands in as the fit size
// while the label has none.
constexpr int kThumbnailWidth = 640;
constexpr int kThumbnailHeight = 438;
constexpr int kScreenshotWidth = 320;
constexpr int kScreenshotHeight = 180;
constexpr int kStillViewGap = 8; // between the still view and the window's controls

// The size a picture is fitted into: the label's, or the scaled default
// while the label has no size yet.
QSize fitSize(const QLabel *label, int width, int height, float scale)
{
    // A null label counts as a label without a size, so both take the default below.
    const QSize size = label ? label->size() : QSize();
    if (size.width() <= 0 || size.height() <= 0) {
        // The scale can only enlarge the default: 320x180 at scale 1.5 gives 480x270, while at
        // 0.75 it stays 320x180.
        return QSize(qMax(width, int(width * scale)), qMax(height, int(height * scale)));
    }
    return size;
}
} // namespace

// Only emits the request as a layout status; no view is touched here.
void OvelaClientMain::on_btn_tv_mirror_clicked()
{
    LOG_DEBUG() << "click to preview.";
    emitStatus(LayoutStatus::STATUS_REQUEST_TV_MIRROR);
}

// Sets up the views and camera timers once. The form's own widget becomes the mirror view, while
// the standalone viewer is kept apart for the camera stream.
void OvelaClientMain::initReceiverViews()
{
    makeReceiverViews(ui->widget_view_video);
    mStandaloneViewer = new desktop_preview_v2(nullptr);
    static_cast<desktop_preview_control *>(mStandaloneViewer)->setMainWindow(this);
    connect(mStandaloneViewer, &desktop_preview_v2::previewDizuRequestAgainSignal, this,
            &OvelaClientMain::dealDizuRequestAgain);
    // Both timers are single shot: each start leads to one call of its slot, and starting again
    // while one is pending moves that call back instead of adding a second.
    mCameraRestartTimer = new QTimer;
    mCameraRestartTimer->setSingleShot(true);
    connect(mCameraRestartTimer, &QTimer::timeout, this, &OvelaClientMain::camera_restart_slot);
    mCameraConnectedTimer = new QTimer;
    mCameraConnectedTimer->setSingleShot(true);
    connect(mCameraConnectedTimer, &QTimer::timeout, this, &OvelaClientMain::camera_connected_slot);
    // The still-picture view is the default until chooseReceiverView picks by what the receiver
    // supports.
    mPreviewControl = mPreview;
}

// Replaces both mirror views and wires the new ones to the window. It leaves mPreviewControl
// alone, so a caller must set that pointer afterwards, or it would still name a view that is about
// to be deleted.
void OvelaClientMain::makeReceiverViews(desktop_preview_v2 *mirrorView)
{
    // The views they replace go, the form's own excepted; a view still
    // showing stops first, as its destructor expects.
    const auto retire = [this](auto *view) {
        // The form owns its embedded widget, so that one is neither stopped nor deleted here. On
        // the first call the old pointers have nothing to retire.
        if (!view || static_cast<QWidget *>(view) == ui->widget_view_video) {
            return;
        }
        // Disconnecting comes before the stop, so that signals sent while the old view stops can't
        // run this window's slots and change the page or the clock.
        disconnect(view, nullptr, this, nullptr);
        if (view->isPreviewing()) {
            view->stopPreview();
        }
        // Deletion waits for the event loop, so a view that is still further up the call stack is
        // not destroyed under its own code.
        view->deleteLater();
    };
    retire(mPreview);
    // A mirror view handed in again is kept; retiring it would delete the very view that is about
    // to be used.
    if (mPreviewV2 != mirrorView) {
        retire(mPreviewV2);
    }
    mPreview = new desktop_preview(nullptr);
    placeStillViewBesideWindow(mPreview);
    mPreviewV2 = mirrorView;
    static_cast<desktop_preview_control *>(mPreview)->setMainWindow(this);
    static_cast<desktop_preview_control *>(mPreviewV2)->setMainWindow(this);
    connectTvMirrorEnds(mPreviewV2);
    connect(mPreviewV2, &desktop_preview_v2::previewCloseSignal, this,
            &OvelaClientMain::quietenMirrorControl);
    connect(mPreviewV2, &desktop_preview_v2::restoreToMirrorPreview, this,
            &OvelaClientMain::onTvMirrorReturn);
    connect(mPreviewV2, &desktop_preview_v2::stopAndBackToConnected, this,
            &OvelaClientMain::onTvMirrorStop);
    connect(mPreview, &desktop_preview::previewCloseSignal, this,
            &OvelaClientMain::quietenMirrorControl);
}

// Must run again after makeReceiverViews, since both pointers it chooses between are replaced
// there.
void OvelaClientMain::chooseReceiverView()
{
    if (mServerState.isPreviewV2) {
        mPreviewControl = mPreviewV2;
    } else {
        mPreviewControl = mPreview;
    }
}

// The first step of opening the mirror. It refuses while the camera view is streaming, then goes
// through the port dialog if the server app is running, and otherwise opens at once. With the
// dialog, the work carries on in tvMirrorPortCheckEnded.
void OvelaClientMain::requestTvMirror()
{
    if (mStandaloneViewer && mStandaloneViewer->isCameraReady()) {
        showMessage(tr("quanxian"),
                    tr("DIZU Camera and TV Mirror cannot be enabled at the same time!"));
        return;
    }
    if (isServerAppRunning()) {
        // The rest follows the dialog's end; a second press while it is up
        // finds it there.
        if (mCheckPortDialog.isVisible()) {
            return;
        }
        // The purpose and the receiver's address are noted before the dialog opens, because the
        // answer comes later, when the connection may already be a different one.
        mPortCheckFor = PortCheckFor::TvMirror;
        mPortCheckReceiver = mConnectedServer.ip;
        mCheckPortDialog.move(getCenterPos(&mCheckPortDialog));
        mCheckPortDialog.openCheck();
        return;
    }
    openTvMirrorForReceiver();
}

// Carries on after the port dialog. Only result 1 goes further; any other answer leaves the views
// and the connection as they were.
void OvelaClientMain::tvMirrorPortCheckEnded(int result)
{
    if (result != 1) {
        return;
    }
    takeFreedPorts();
    // This is done before the receiver is checked, so the views are renewed with the freed ports
    // even if the mirror is not opened this time.
    if (mPortConflict) {
        // The views made while the ports were taken never had them: new
        // ones take their place, the mirror view as a window of its own.
        mPortConflict = false;
        makeReceiverViews(new desktop_preview_v2(nullptr));
        chooseReceiverView();
    }
    // The receiver the person asked for may have gone while they answered.
    if (mPortCheckReceiver.isEmpty() || mPortCheckReceiver != mConnectedServer.ip) {
        return;
    }
    openTvMirrorForReceiver();
}

// Decides how the mirror starts, in this order: a busy recorder ends the attempt, a running view
// is only brought forward, a receiver without isModeratorPro opens directly, and for the rest the
// receiver's mirror mode decides.
void OvelaClientMain::openTvMirrorForReceiver()
{
    if (mServerState.hardCodeState == HardCodeState::RecorderBusy) {
        dealServerStopPreview();
        return;
    }
    if (!mPreviewControl) {
        return;
    }
    // Set before the running check, so a view that is already open also gets the receiver's
    // current rotation.
    mPreviewControl->setRotation(mServerState.rotation);
    // A second request neither restarts the stream nor resets the clock; it restores the window,
    // which may be minimized, and raises it.
    if (mPreviewControl->isPreviewing()) {
        mPreviewControl->showNormal();
        bringWindowToFront(mPreviewControl->winId(), false);
        return;
    }
    if (!mServerState.isModeratorPro) {
        // No mirror mode is consulted on this path. The argument is noToolbar, so only the
        // PartnerTvDuv product opens without the toolbar.
        openTvMirrorView(mServerState.productType == ProductType::PartnerTvDuv);
        return;
    }
    switch (mServerState.mirrorMode) {
    case MirrorMode::Disabled:
        showMessage(tr("quanxian"), tr("Server has disabled this feature!"));
        break;
    case MirrorMode::Touch:
    case MirrorMode::ViewOnly:
        // Both modes open the same view and differ only in touch, which is set after the start: on
        // for Touch, off for ViewOnly.
        openTvMirrorView(false);
        mPreviewControl->setTouchEnable(mServerState.mirrorMode == MirrorMode::Touch);
        if (mMessenger) {
            mMessenger->disableMirrorControlSecends();
        }
        break;
    case MirrorMode::NeedsPermission:
        LOG_DEBUG() << "TV mirror requires receiver approval, sending mirror request";
        // Noted before either way of asking, so that the pending request is known to be for the
        // mirror and not for a cast.
        mRequestType = RequestType::TvMirror;
        // In safe mode the view starts at once, with touch and the preview flag off, while the
        // request timer runs. Otherwise a request message goes out and the waiting page is shown,
        // with no view started yet.
        if (mServerState.safeMode) {
            mRequestTimer->start(kRequestTimeoutMs);
            if (ui) {
                ui->stackedWidget->setCurrentWidget(ui->page_mirror_preview);
            }
            mPreviewControl->startPreview(mConnectedServer.ip, mLocalIp, mServerState.isWindows,
                                          false);
            mPreviewControl->setTouchEnable(false);
            mPreviewControl->setPreviewFlag(false);
            startTvMirrorClock();
        } else {
            if (mMessenger) {
                mMessenger->sendRequestTVMirrorMsg();
            }
            mRequestTimer->start(kRequestTimeoutMs);
            showCastRequestWaiting(tr("request mirror"), tr("Waiting for cast permission..."));
        }
        break;
    default:
        break;
    }
}

// Expects mPreviewControl to be set; openTvMirrorForReceiver checks it before calling. The mirror
// page is made current before the view starts.
void OvelaClientMain::openTvMirrorView(bool noToolbar)
{
    if (ui) {
        ui->stackedWidget->setCurrentWidget(ui->page_mirror_preview);
    }
    mPreviewControl->startPreview(mConnectedServer.ip, mLocalIp, mServerState.isWindows, noToolbar);
    startTvMirrorClock();
}

// Begins a new count from zero, even when the clock is already running. A running timer is left as
// it is, and the zero is shown at once rather than at the next tick.
void OvelaClientMain::startTvMirrorClock()
{
    mTvMirrorSeconds = 0;
    refreshTvMirrorClock();
    if (!mTvMirrorTimer.isActive()) {
        mTvMirrorTimer.start();
    }
}

// The refresh comes after the reset, so both readouts return to zero instead of keeping the last
// time of the ended mirror.
void OvelaClientMain::stopTvMirrorClock()
{
    mTvMirrorTimer.stop();
    mTvMirrorSeconds = 0;
    refreshTvMirrorClock();
}

// Time is counted in ticks rather than measured, so the value is right only while the timer fires
// once a second.
void OvelaClientMain::tickTvMirrorClock()
{
    mTvMirrorSeconds += 1;
    refreshTvMirrorClock();
}

// The same count feeds two readouts, the mirror page's label and the mirror view itself, so
// changes to mTvMirrorSeconds should be followed by this call.
void OvelaClientMain::refreshTvMirrorClock()
{
    if (ui) {
        ui->mirrorPreviewElapsedLabel->setText(clockText(mTvMirrorSeconds));
    }
    if (mPreviewV2) {
        mPreviewV2->setElapsedTime(mTvMirrorSeconds);
    }
}

// Serves two moments: an attempt to open the mirror while the receiver's recorder is busy, and a
// running mirror that the receiver ends.
void OvelaClientMain::dealServerStopPreview()
{
    showMessage(QString(), tr("Screen record of the Receiver is occupied"));
}

// Wires the ends that the view reports by itself. Qt calls slots in the order they were connected,
// so for a stop by the server the message comes first and the page is left after it.
void OvelaClientMain::connectTvMirrorEnds(desktop_preview_v2 *view)
{
    connect(view, &desktop_preview_v2::previewStopByServerSignal, this,
            &OvelaClientMain::dealServerStopPreview);
    connect(view, &desktop_preview_v2::previewStopByServerSignal, this,
            &OvelaClientMain::leaveEndedTvMirror);
    connect(view, &desktop_preview_v2::previewStopByTimeoutSignal, this,
            &OvelaClientMain::endSilentTvMirror);
}

// Leaves the page before showing the message, so the connected page is already current when the
// person reads it.
void OvelaClientMain::endSilentTvMirror()
{
    leaveEndedTvMirror();
    showMessage(QString(), tr("TV Mirror ended: no picture came from the Receiver."));
}

// Gives the view a function to call instead of a fixed list, so the free areas are worked out from
// the window's position at the time of asking.
void OvelaClientMain::placeStillViewBesideWindow(desktop_preview *view)
{
    // The view outlives the window: it asks only while the window exists.
    view->setPlacementAreas([window = QPointer<OvelaClientMain>(this)] {
        // The QPointer turns null when the window is destroyed; the view then gets an empty list.
        return window ? window->stillViewAreas() : QVector<QRect>();
    });
}

void OvelaClientMain::quietenMirrorControl()
{
    if (mMessenger) {
        mMessenger->disableMirrorControlSecends();
    }
}

// Stops whichever view is running. It has to tell the embedded view from the others, because the
// embedded one takes its own menu path while the others are stopped here and the page is changed
// by hand.
void OvelaClientMain::stopTvMirrorFromMirrorPage()
{
    ui->actionStopSharingButton_2->setChecked(false);
    // Looked up by object name rather than taken from mPreviewV2, which may by now be a window
    // made after a port conflict.
    auto *embedded = findChild<desktop_preview_v2 *>(QStringLiteral("widget_view_video"));
    // A receiver without the newer view runs the still pictures (or a
    // view made in place of the form's): that one stops, and the page
    // goes back as the embedded view's stop takes it.
    if (mPreviewControl && mPreviewControl->isPreviewing() &&
        mPreviewControl != static_cast<desktop_preview_control *>(embedded)) {
        mPreviewControl->stopPreview();
        onTvMirrorStop();
    } else if (embedded) {
        embedded->onMenuClicked(kMenuStop);
    }
}

void OvelaClientMain::toggleTvMirrorFullScreen()
{
    // The still-picture receiver's view is a window of its own; the newer
    // view may be embedded. An empty view put up full screen would cover
    // the running one and the window's way out of it.
    if (!previewOpen()) {
        // The click may have left the button checked; it is cleared because no full screen view
        // follows.
        ui->actionFullScreenButton_2->setChecked(false);
        return;
    }
    mPreviewControl->toggleFullscreen();
}

void OvelaClientMain::leaveEndedTvMirror()
{
    // A view that stopped by itself leaves no mirror behind: its page, its
    // clock and its empty picture go with it.
    if (ui && ui->stackedWidget->currentWidget() == ui->page_mirror_preview) {
        onTvMirrorStop();
    }
}

// Lists where the still-picture window can stand without covering the mirror page's controls, in
// the order left, right, above and below. An empty list means there is nothing to keep clear of,
// because the window is hidden or minimized or shows another page.
QVector<QRect> OvelaClientMain::stillViewAreas() const
{
    QVector<QRect> areas;
    if (!ui || !isVisible() || isMinimized() ||
        ui->stackedWidget->currentWidget() != ui->page_mirror_preview) {
        return areas;
    }
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    const QRect window = frameGeometry();
    // The gap grows with the UI scale and is cut to whole pixels: at 1.25 it is 10.
    const int gap = int(kStillViewGap * mUiScale);
    // The page's controls (Full Screen, Stop Mirroring and the cards above
    // them) fill its right column; the title bar's buttons lie above it.
    const int controlsLeft = ui->widget_56->mapToGlobal(QPoint(0, 0)).x();
    // The left area ends above the bottom strip while that is shown; otherwise it runs down to the
    // last row of the screen.
    int lowest = screen.bottom();
    if (ui->stackedWidget_buttom->isVisible()) {
        lowest = ui->stackedWidget_buttom->mapToGlobal(QPoint(0, 0)).y() - gap - 1;
    }
    // QRect built from two points includes both corners, hence the extra 1. With controls starting
    // at x 1500 and a gap of 8, the area ends at 1491 and pixels 1492 to 1499 stay free. The left
    // area may cover the page's own picture space, and stops only at its controls.
    areas << QRect(screen.topLeft(), QPoint(controlsLeft - gap - 1, lowest))
          << QRect(QPoint(window.right() + gap + 1, screen.top()), screen.bottomRight())
          << QRect(screen.topLeft(), QPoint(screen.right(), window.top() - gap - 1))
          << QRect(QPoint(screen.left(), window.bottom() + gap + 1), screen.bottomRight());
    // Clipped so that no area reaches past the primary screen, wherever the window itself lies.
    for (QRect &area : areas) {
        area &= screen;
    }
    return areas;
}

void OvelaClientMain::updateTVMirrorUI()
{
    LOG_DEBUG() << "OvelaClientMain::updateTVMirrorUI"
                << (mServerState.supportMirror ? "true" : "false");
}

// Returns the largest centred rectangle with the frame's proportions. A 2000x1000 landscape frame
// in 800x600 has ratio 2, so it becomes 800x400 at (0, 100). A frame with a zero or negative side
// fills the whole container.
QRect OvelaClientMain::fitFrame(int frameWidth, int frameHeight, bool isPortrait,
                                const QSize &container)
{
    const int aw = container.width();
    const int ah = container.height();
    QRect target(0, 0, aw, ah);
    if (frameWidth > 0 && frameHeight > 0) {
        const double larger = qMax(frameWidth, frameHeight);
        const double smaller = qMin(frameWidth, frameHeight);
        // The flag alone decides the orientation, not which of the two sides is larger: 2000x1000
        // marked portrait is treated as 1000x2000, with ratio 0.5.
        const double ratio = isPortrait ? smaller / larger : larger / smaller;
        int tw = aw;
        int th = int(aw / ratio);
        // Full width is tried first; if that is too tall, the height sets the size. Ratio 0.5 in
        // 800x600 would need a height of 1600, so it becomes 300x600 at (250, 0).
        if (th > ah) {
            th = ah;
            tw = int(ah * ratio);
        }
        target = QRect((aw - tw) / 2, (ah - th) / 2, tw, th);
    }
    return target;
}

// Fits the embedded view to each reported frame size and orientation. A width of zero means there
// is no frame to fit yet, and the old geometry stays.
void OvelaClientMain::onFrameInfoChanged(int frameWidth, int frameHeight, bool isPortrait)
{
    if (frameWidth == 0 || !ui || !ui->widget_view_video_main || !ui->widget_view_video) {
        return;
    }
    QWidget *view = ui->widget_view_video;
    QWidget *container = ui->widget_view_video_main;
    // The target is in the container's coordinates, so applying it to a view with another parent,
    // or none, would move and shrink it in the wrong place.
    if (view->parentWidget() != container) {
        LOG_DEBUG() << "skip embedded geometry update because preview is detached from "
                       "page_mirror_preview";
        return;
    }
    const QRect area(QPoint(0, 0), container->size());
    // A container that has not been laid out yet would give the view an empty geometry.
    if (area.width() <= 0 || area.height() <= 0) {
        return;
    }
    const QRect target = fitFrame(frameWidth, frameHeight, isPortrait, area.size());
    LOG_DEBUG() << "==========================";
    LOG_DEBUG() << "frame:" << frameWidth << "x" << frameHeight << "isPortrait:" << isPortrait;
    LOG_DEBUG() << "videoMain rect:" << area << "target rect:" << target;
    LOG_DEBUG() << "videoWidget parent:" << view->parentWidget()->objectName()
                << "videoWidget old geometry:" << view->geometry();
    view->setGeometry(target);
    view->raise();
    LOG_DEBUG() << "targetRect =" << target << "geometry =" << view->geometry()
                << "frameGeometry =" << view->frameGeometry();
    LOG_DEBUG() << "minimumSize =" << view->minimumSize() << "maximumSize =" << view->maximumSize()
                << "sizePolicy =" << view->sizePolicy();
}

// Brings the window back to the mirror page. The frame info is refreshed last, once that page is
// current again.
void OvelaClientMain::onTvMirrorReturn()
{
    if (!ui) {
        return;
    }
    ui->actionFullScreenButton_2->setChecked(false);
    ui->stackedWidget->setCurrentWidget(ui->page_mirror_preview);
    if (mPreviewV2) {
        mPreviewV2->refreshFrameInfo();
    }
}

// Takes the window back to the connected page and ends the clock. It doesn't stop the view, so it
// is for a view that has already stopped or is stopping itself. The clock ends even when the form
// is gone.
void OvelaClientMain::onTvMirrorStop()
{
    stopTvMirrorClock();
    if (!ui) {
        return;
    }
    ui->actionFullScreenButton_2->setChecked(false);
    ui->stackedWidget->setCurrentWidget(ui->page_connected);
}

void OvelaClientMain::onClientRenamed()
{
    refreshReceiverCaptions();
    // The new name is sent only to a receiver with isModeratorPro; the captions change in either
    // case.
    if (mServerState.isModeratorPro && mMessenger) {
        mMessenger->senClientInfor();
    }
}

void OvelaClientMain::onReceiverRenamed()
{
    showReceiverLabels();
    refreshReceiverCaptions();
}

// Rewrites every caption that names the receiver, this client or the shared source, all from
// current state, so it can be called after any change to one of them.
void OvelaClientMain::refreshReceiverCaptions()
{
    if (!ui) {
        return;
    }
    QString receiver = mConnectedServer.name.trimmed();
    // The receiver is shown by name, else by address, else as a dash. Trimming first makes a name
    // of blanks count as missing.
    if (receiver.isEmpty()) {
        receiver = mConnectedServer.ip.trimmed();
    }
    if (receiver.isEmpty()) {
        receiver = QStringLiteral("-");
    }
    QString client = CastSettings::getClientName().trimmed();
    if (client.isEmpty()) {
        client = QHostInfo::localHostName().left(kClientNameLength);
    }
    QString source = tr("Display");
    // A shared window is tested first, so it is still called a window when the extended screen
    // setting is on. That setting alone is enough for the extended caption in the other cases.
    if (mShareType == ShareType::Window) {
        source = tr("Window");
    } else if (mShareType == ShareType::Extended || CastSettings::isExtendScreenEnabled() == 1) {
        source = tr("Extend Display");
    }
    const QString ip = mConnectedServer.ip.trimmed();

    // Names come from the receiver and the user: shown as plain text.
    const auto set = [](QLabel *label, const QString &text) {
        // The format is set before the text, so a name such as "<b>TV</b>" appears letter by
        // letter instead of being drawn as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    };
    set(ui->livePreviewSharingLabel, tr("Sharing to - %1").arg(receiver));
    set(ui->livePreviewFooterLabel, tr("Sharing to: %1").arg(receiver));
    set(ui->mirrorPreviewFooterLabel, tr("Mirroring from: %1").arg(receiver));
    set(ui->label_select_subtitle, tr("Choose a window or display to share to %1").arg(receiver));
    set(ui->approvalMessageLabel, tr("Waiting for %1 to approve...").arg(receiver));
    set(ui->deniedMessageLabel,
        tr("%1 declined your mirror request.\nYou can try again or contact the host.")
            .arg(receiver));
    set(ui->livePreviewNameValueLabel, client);
    set(ui->livePreviewSourceValueLabel, source);
    set(ui->livePreviewDestinationValueLabel, receiver);
    set(ui->livePreviewDestinationIpLabel, ip.isEmpty() ? QStringLiteral("-") : ip);
    set(ui->mirrorPreviewFromValueLabel, receiver);
    set(ui->mirrorPreviewDeviceValueLabel, client);
    if (mPreviewV2) {
        mPreviewV2->setStatusTitle(receiver);
    }
}

void OvelaClientMain::changeNameEvent()
{
    refreshReceiverCaptions();
    emitStatus(LayoutStatus::STATUS_CLIENT_RENAMED);
}

// Finds the thumbnail label and sizes its container. Without the label the size and cast clock are
// left alone, and the other preview methods see the null pointer and do nothing.
void OvelaClientMain::initLivePreviewThumbnail()
{
    mLivePreviewLabel = ui ? ui->livePreviewContainerWidget->findChild<QLabel *>(
                                 QStringLiteral("mLivePreviewLabel"))
                           : nullptr;
    if (!mLivePreviewLabel) {
        LOG_ERROR() << "mLivePreviewLabel not found in livePreviewContainerWidget";
        return;
    }
    // At scale 1.5 the container is fixed at 960x657.
    ui->livePreviewContainerWidget->setFixedSize(int(kThumbnailWidth * mUiScale),
                                                 int(kThumbnailHeight * mUiScale));
    mCastSeconds = 0;
    refreshCastClock();
}

// Records what is being cast. The preview methods take a null session as no cast running, and then
// neither ask for nor show a picture.
void OvelaClientMain::setShareTarget(ShareType shareType, HWND shareWindow, desktop_rtsp *session)
{
    mShareType = shareType;
    mShareHwnd = shareWindow;
    mHandshake = session;
}

void OvelaClientMain::clearSharePreview(const QString &reason)
{
    Q_UNUSED(reason)
    if (mLivePreviewLabel) {
        // Setting an empty pixmap also removes text, so the minimized notice goes as well.
        mLivePreviewLabel->setPixmap(QPixmap());
    }
}

// Asks for a new thumbnail while the live page is open and a cast is running. The work is split:
// this method checks and asks, and showSharePreview receives the result later.
void OvelaClientMain::refreshSharePreview()
{
    if (!mLivePreviewLabel || !ui || ui->stackedWidget->currentWidget() != ui->page_live_preview ||
        !mHandshake) {
        return;
    }
    const HWND target = sharePreviewWindow();
    // The notice is for a window that still has a rectangle but isn't shown. A target with an
    // empty rectangle is not called minimized and goes on to the grabber.
    if (mShareType == ShareType::Window && target != WindowGeometry::desktopWindow() &&
        !WindowGeometry::windowRect(target).isEmpty() && !WindowGeometry::isWindowShown(target)) {
        mLivePreviewLabel->setPixmap(QPixmap());
        mLivePreviewLabel->setAlignment(Qt::AlignCenter);
        mLivePreviewLabel->setText(tr("This app window is minimized."));
        return;
    }
    // The picture is read and scaled on a thread of its own; it is shown when
    // it comes back (showSharePreview).
    if (!mSharePreviewGrabber) {
        mSharePreviewGrabber = std::make_unique<SharePreviewGrabber>();
        connect(mSharePreviewGrabber.get(), &SharePreviewGrabber::grabbed, this,
                &OvelaClientMain::showSharePreview);
    }
    SharePreviewGrabber::Request request = sharePreviewRequest();
    QSize size = mLivePreviewLabel->size();
    // A label that has not been laid out gets the default size, enlarged by the scale but never
    // reduced.
    if (size.width() <= 0 || size.height() <= 0) {
        size = QSize(qMax(kThumbnailWidth, int(kThumbnailWidth * mUiScale)),
                     qMax(kThumbnailHeight, int(kThumbnailHeight * mUiScale)));
    }
    request.fitSize = size;
    mSharePreviewGrabber->request(request);
}

void OvelaClientMain::showSharePreview(const QImage &picture)
{
    // The cast may have ended, or the page changed, while it was taken.
    if (picture.isNull() || !mLivePreviewLabel || !ui ||
        ui->stackedWidget->currentWidget() != ui->page_live_preview || !mHandshake) {
        return;
    }
    const HWND target = sharePreviewWindow();
    // The window may have been minimized since the picture was asked for; showing it now would
    // replace the notice that refreshSharePreview put up.
    if (mShareType == ShareType::Window && target != WindowGeometry::desktopWindow() &&
        !WindowGeometry::isWindowShown(target)) {
        return;
    }
    mLivePreviewLabel->clear();
    mLivePreviewLabel->setPixmap(QPixmap::fromImage(picture));
}

// Chooses what to read: the shared window, else the extended screen, else the primary screen. The
// fit size is left for the caller to fill in.
SharePreviewGrabber::Request OvelaClientMain::sharePreviewRequest() const
{
    SharePreviewGrabber::Request request;
    QScreen *primary = QGuiApplication::primaryScreen();
    const HWND target = sharePreviewWindow();
    if (mShareType == ShareType::Window && target != WindowGeometry::desktopWindow()) {
        request.window = target;
        return request;
    }
    // The virtual monitor's rectangle comes first, then the first screen that is not the primary.
    // If neither exists the request goes back without an area, rather than showing the primary
    // screen as if it were the extended one.
    if (mShareType == ShareType::Extended || CastSettings::isExtendScreenEnabled() == 1) {
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
        getVirtualMonitorRect(width, height, x, y);
        if (width > 0 && height > 0) {
            request.area = QRect(x, y, width, height);
            return request;
        }
        for (QScreen *screen : QGuiApplication::screens()) {
            if (screen != primary) {
                request.area = screen->geometry();
                return request;
            }
        }
        return request;
    }
    if (primary) {
        request.area = primary->geometry();
    }
    return request;
}

// A call that is still pending absorbs further ones, so several refreshes before the page is
// painted lead to one read.
void OvelaClientMain::refreshSelectScreenshot()
{
    if (!ui || ui->stackedWidget->currentWidget() != ui->page_select || mSelectScreenshotCall) {
        return;
    }
    // Reading the whole screen keeps the display server busy (on a large
    // screen for tens of milliseconds, far longer on a busy machine), and the
    // window's thread waits for the server while it paints: the read starts
    // once the page's picture has gone out, or a moment later when the label
    // is not painted.
    mSelectScreenshotCall = AfterPaintCall::arm(ui->label_screenshot, this, kSelectShotLatestMs,
                                                [this] { requestSelectScreenshot(); });
}

void OvelaClientMain::requestSelectScreenshot()
{
    // Checked again because this runs after a delay, in which the person may have left the page.
    if (!ui || ui->stackedWidget->currentWidget() != ui->page_select) {
        return;
    }
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return;
    }
    // The whole screen is read and fitted on a thread of its own: on the
    // window's thread it held the page's opening (and the heartbeat) for
    // hundreds of milliseconds, more on a large screen. Until the new
    // picture is in, the label keeps the last one.
    if (!mSelectScreenshotGrabber) {
        mSelectScreenshotGrabber =
            std::make_unique<SharePreviewGrabber>(QStringLiteral("kv-selectshot"));
        connect(mSelectScreenshotGrabber.get(), &SharePreviewGrabber::grabbed, this,
                &OvelaClientMain::showSelectScreenshot);
    }
    SharePreviewGrabber::Request request;
    request.area = primary->geometry();
    request.fitSize = fitSize(ui->label_screenshot, kScreenshotWidth, kScreenshotHeight, mUiScale);
    // When the grabber doesn't take the request, that is remembered, and showSelectScreenshot asks
    // again once the picture being read has arrived.
    mSelectScreenshotAgain = !mSelectScreenshotGrabber->request(request);
}

// Shows the finished picture and, if another was asked for meanwhile, starts a new read. The
// finished one is still shown in the meantime, so the label is not left waiting for the second.
void OvelaClientMain::showSelectScreenshot(const QImage &picture)
{
    if (mSelectScreenshotAgain) {
        // Asked for while this one was read: the screen may have changed.
        mSelectScreenshotAgain = false;
        // Goes through the after-paint path again instead of asking the grabber directly; if the
        // page has been left, that call does nothing.
        refreshSelectScreenshot();
    }
    if (!ui || ui->stackedWidget->currentWidget() != ui->page_select) {
        return;
    }
    mScreenPicture = picture;
    QLabel *label = ui->label_screenshot;
    if (!label) {
        return;
    }
    if (mScreenPicture.isNull()) {
        // A failed read blanks the label, so an outdated picture of the screen is not left
        // standing.
        label->setPixmap(QPixmap());
        return;
    }
    label->clear();
    label->setPixmap(QPixmap::fromImage(mScreenPicture));
    label->setAlignment(Qt::AlignCenter);
}

// The receiver's camera (DIZU): the camera view carries its stream while its
// camera-ready flag is set; the monitor switches the receiver's camera.
namespace
{
// Switches the receiver's camera on or off by the call that suits the network mode. Without a
// monitor it does nothing, so callers need not check whether one has been started.
void sendStart(CameraProMonitor *monitor, bool on)
{
    if (!monitor) {
        return;
    }
    if (OvelaClientMain::getComplexNetworkSupport()) {
        monitor->setCrossCameraStart(true, on);
    } else {
        monitor->setCameraStart(true, on);
    }
}
// The restart counterpart of sendStart: a full restart takes two calls, first off and then on.
void sendRestart(CameraProMonitor *monitor, bool on)
{
    if (!monitor) {
        return;
    }
    if (OvelaClientMain::getComplexNetworkSupport()) {
        monitor->setCrossCameraRestart(true, on);
    } else {
        monitor->setCameraRestart(true, on);
    }
}
} // namespace

// Works as a toggle on the camera-ready flag. Switching off only tells the monitor; the flag
// itself is cleared in camera_disconnect_slot when the monitor reports the disconnect.
void OvelaClientMain::on_btn_camera_clicked()
{
    // The counterpart of the check in requestTvMirror: whichever of the two is running keeps the
    // other from starting.
    if (mPreviewV2 && mPreviewV2->isPreviewing()) {
        showMessage(tr("quanxian"),
                    tr("DIZU Camera and TV Mirror cannot be enabled at the same time!"));
        return;
    }
    if (mServerState.isProVersion != 1) {
        showMessage(QString(), tr("receiver_not_support_tip"));
        return;
    }
    if (mStandaloneViewer && mStandaloneViewer->isCameraReady()) {
        sendStart(mCameraMonitor, false);
        LOG_INFO() << "btn_camera clicked false";
    } else if (mCameraConnectedTimer) {
        // The opening is left to the timer, so a second press within the 50 ms restarts the wait
        // and the view is still opened once.
        mCameraConnectedTimer->start(kCameraStartMs);
        LOG_INFO() << "btn_camera clicked true";
    }
}

// Opens the local view first and only then switches the receiver's camera on, so the stream has
// somewhere to go. If the view can't open, an off is sent so the receiver's camera is not left
// running for nobody.
void OvelaClientMain::camera_connected_slot()
{
    if (!mStandaloneViewer) {
        return;
    }
    const bool cross = getComplexNetworkSupport();
    const bool opened = mStandaloneViewer->setCameraReady(mConnectedServer.ip, true);
    LOG_DEBUG() << (cross ? "set new camera ready:true" : "set camera ready:true");
    if (opened) {
        sendStart(mCameraMonitor, true);
        return;
    }
    LOG_ERROR() << "camera open fail";
    showMessage(QString(), tr("camera open fail"));
    sendStart(mCameraMonitor, false);
}

void OvelaClientMain::camera_disconnect_slot()
{
    const bool cross = getComplexNetworkSupport();
    // The flag is tested first, so a disconnect reported twice, or before any stream was opened,
    // changes nothing.
    if (mStandaloneViewer && mStandaloneViewer->isCameraReady()) {
        mStandaloneViewer->setCameraReady(QString(), false);
        LOG_DEBUG() << (cross ? "set new camera ready:false" : "set camera ready:false");
    } else {
        LOG_DEBUG() << (cross ? "new camera no running,do nothing"
                              : "camera no running,do nothing");
    }
}

// Support being present starts nothing, since the camera waits for its button. Support being lost
// sends an off if the view is streaming; clearing the flag is again left to the disconnect report.
void OvelaClientMain::camera_support_slot(bool available)
{
    if (available) {
        LOG_INFO() << "camera is support";
        return;
    }
    if (mStandaloneViewer && mStandaloneViewer->isCameraReady()) {
        sendStart(mCameraMonitor, false);
        LOG_INFO() << "camera disable, stop camera";
    }
    LOG_INFO() << "camera is unsupport";
}

void OvelaClientMain::report_camera_exit_slot()
{
    LOG_DEBUG() << "camera thread exit";
    // The end of the monitor's thread is handled as a loss of camera support, so a running stream
    // gets the same off.
    camera_support_slot(false);
}

// Restarts the receiver's camera on the viewer's request: off now, on one second later in
// camera_restart_slot. Further requests within that second send another off and push the on back,
// so one on follows the last of them.
void OvelaClientMain::dealDizuRequestAgain()
{
    LOG_DEBUG() << "Dizu command request again";
    sendRestart(mCameraMonitor, false);
    if (mCameraRestartTimer) {
        mCameraRestartTimer->start(kCameraRetryMs);
    }
}

void OvelaClientMain::camera_restart_slot()
{
    LOG_DEBUG() << "Dizu command request again slot";
    sendRestart(mCameraMonitor, true);
}

// Starts the monitor for the current receiver. Its address is given at construction, so a new
// connection needs a new monitor rather than a changed one.
void OvelaClientMain::startCameraMonitor()
{
    if (mProductType == 2 || mProductType == 3 || mProductType == 4) {
        LOG_INFO() << "no allow to use camera";
        return;
    }
    if (mCameraMonitor) {
        // The thread is stopped before the delete, as it would otherwise run on inside a destroyed
        // object.
        mCameraMonitor->stopThread();
        delete mCameraMonitor;
        mCameraMonitor = nullptr;
    }
    mCameraMonitor = new CameraProMonitor(mConnectedServer.ip);
    connect(mCameraMonitor, &CameraProMonitor::report_disconnect_signal, this,
            &OvelaClientMain::camera_disconnect_slot);
    connect(mCameraMonitor, &CameraProMonitor::report_camera_support_signal, this,
            &OvelaClientMain::camera_support_slot);
    connect(mCameraMonitor, &CameraProMonitor::report_camera_exit_signal, this,
            &OvelaClientMain::report_camera_exit_slot);
    // Started after the connections are made, so no early report from the thread is lost.
    mCameraMonitor->startThread();
}

// Follows the receiver's mirrorControl flag. On with no view running, it ends this side's cast;
// off with a view running, it stops that view. In the other two cases things already agree and
// nothing changes.
void OvelaClientMain::followViewControl()
{
    // Being on another page is only logged; the rule below still applies.
    if (ui && ui->stackedWidget->currentWidget() != ui->page_connected) {
        LOG_DEBUG() << "mirror mode but current not connected page";
    }
    if (!mPreviewControl || mConnectedServer.ip.isEmpty()) {
        return;
    }
    if (mServerState.mirrorControl) {
        if (!mPreviewControl->isPreviewing()) {
            recentreOnPrimary();
            stopMirror();
            LOG_DEBUG() << "mode change to startPreview";
            // The cast is over: its page and picture go with it, as after a
            // stop.
            if (ui && ui->stackedWidget->currentWidget() == ui->page_live_preview) {
                clearLivePicture();
                returnToConnectedPage();
            }
        }
    } else if (mPreviewControl->isPreviewing()) {
        LOG_DEBUG() << "mode change to stopPreview";
        mPreviewControl->stopPreview();
    }
}

// Applies a mode change to the view in use, while openTvMirrorForReceiver reads the same mode when
// a mirror is opened.
void OvelaClientMain::onReceiverModeReport()
{
    switch (mServerState.mirrorMode) {
    case MirrorMode::Disabled:
        // The message appears only when a mirror was actually cut off; with none open, the change
        // passes silently.
        if (previewOpen()) {
            mPreviewControl->stopPreview();
            showMessage(tr("quanxian"), tr("Server has disabled this feature!"));
        }
        break;
    case MirrorMode::Touch:
    case MirrorMode::NeedsPermission:
        // A report of NeedsPermission turns touch on just as Touch does, though a mirror opened in
        // that mode through safe mode starts with touch off.
        if (mPreviewControl) {
            mPreviewControl->setTouchEnable(true);
        }
        break;
    case MirrorMode::ViewOnly:
        if (mPreviewControl) {
            mPreviewControl->setTouchEnable(false);
            mPreviewControl->checkDrawPermission();
        }
        break;
    default:
        LOG_ERROR() << "get unknown server mirror mode" << int(mServerState.mirrorMode);
        break;
    }
}
