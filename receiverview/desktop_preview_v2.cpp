/*
 * Drives the TV-mirror window. A start marks the receiver's address ready on the video widget,
 * makes a command worker and sends the start command; the loading states that come back then
 * switch the loading label, begin a retry or end the session. Mouse input goes out through the
 * same worker, which the handlers check for first. The embedded and full-screen flags, with the
 * remembered container, decide window flags, geometry and which bars show, so they are set before
 * the layout and button helpers run.
 */
#include "receiverview/desktop_preview_v2.h"

#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "discovery/mylineedit.h"
#include "receiverview/desktop_eventhelper.h"
#include "receiverview/desktop_preview_controlbar.h"
#include "receiverview/desktop_preview_statusbar.h"
#include "receiverview/desktop_preview_toolbar.h"
#include "receiverview/previewdrawwidget.h"
#include "receiverview/receivermenucode.h"
#include "receiverview/videopreview.h"
#include "receiverview/videopreviewimpl.h"
#include "receiverview/viewresources.h"
#include "ui_desktop_preview_v2.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

QString tvMirrorTitle;
QString tvMirrorIconPath;

namespace
{
constexpr int kEmbeddedMinimumWidth = 320;
constexpr int kEmbeddedMinimumHeight = 180;
constexpr int kNormalGeometryDelayMs = 100;
constexpr int kReconnectLimit = 3;
constexpr int kBarsAfterClickMs = 3000;
constexpr int kBarsAfterFullScreenMs = 5000;
} // namespace

desktop_preview_v2::desktop_preview_v2(QWidget *parent)
    : ReceiverViewWidget(parent), ui(new Ui::desktop_preview_v2)
{
    initViewResources();
    ui->setupUi(this);
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("desktop_preview_v2"));
    }
    if (!tvMirrorTitle.isEmpty()) {
        setWindowTitle(tvMirrorTitle);
    }
    if (!tvMirrorIconPath.isEmpty()) {
        setWindowIcon(QIcon(tvMirrorIconPath));
    }
    // The video view has a layout of its own for its picture: the loading
    // label lies over it and follows the view's size (resizeEvent).
    ui->mLoadingLabel->resize(size());

    mControls = new ReceiverViewControls(this, ui->imageLabel,
                                         ReceiverViewControls::Refusal::TellWhilePreviewFlag);
    connect(mControls->fullScreenButton(), &QPushButton::clicked, this,
            &desktop_preview_v2::toggleFullscreen);
    connect(mControls->toolbar(), &desktop_preview_toolbar::onMenuClicked, this,
            &desktop_preview_v2::onMenuClicked);
    mControls->keyCatcher()->setFocusPolicy(Qt::WheelFocus);
    // Escape leaves full screen as the bar's own button does.
    mControls->setLeaveFullScreen([this] { onMenuClicked(ReceiverMenuCode::Restore); });
    // A pointer move over the picture brings the bars back (no button
    // held: nothing goes to the receiver). Qt drops a move without a button
    // at the first widget under the pointer that does not track: the picture
    // and the label over it pass it on to the view.
    for (QWidget *widget : {static_cast<QWidget *>(this), static_cast<QWidget *>(ui->imageLabel),
                            static_cast<QWidget *>(ui->mLoadingLabel)}) {
        widget->setMouseTracking(true);
    }

    // The window is still hidden here, so Qt holds the resize event back until the first show.
    // That matters because resizeEvent uses the two bars, which are created further down.
    if (!parent) {
        showNormalWindow();
    } else {
        // A view made inside another form is placed by that form's geometry
        // (the main window's mirror page is smaller than the free window's
        // minimum); setMainWindow gives the embedded view its own minimum.
        setMinimumSize(0, 0);
    }

    connect(ui->imageLabel, &VideoPreview::VideoLoadingStatus, this,
            &desktop_preview_v2::SLOT_VideoLoadingStatus);
    connect(ui->imageLabel, &VideoPreview::DizuRequestAgain, this,
            &desktop_preview_v2::SLOT_DizuRequestAgain);
    connect(ui->imageLabel, &VideoPreview::OrientationChanged, this,
            &desktop_preview_v2::onFrameOrientationChanged);
    connect(ui->imageLabel, &VideoPreview::FrameInfoChanged, this,
            &desktop_preview_v2::onFrameInfoChanged);

    // The bars get fixed sizes, so resizeEvent only has to move them. At a scale of 1.5 the
    // control bar is 252 by 153 and the status bar 387 by 31, the half pixel being cut off.
    const double scale = barScale();
    mControlBar = new desktop_preview_controlbar(this);
    mControlBar->setFixedSize(int(scale * 168), int(scale * 102));
    mControlBar->hide();
    mStatusBar = new desktop_preview_statusbar(this);
    mStatusBar->setFixedSize(int(scale * 258), int(scale * 21));
    mStatusBar->hide();
    connect(mControlBar, &desktop_preview_controlbar::onMenuClicked, this,
            &desktop_preview_v2::onMenuClicked);
    connect(mStatusBar, &desktop_preview_statusbar::onMenuClicked, this,
            &desktop_preview_v2::onMenuClicked);

    LOG_DEBUG() << "desktop_preview_v2 minimumSize:" << minimumSize();
    LOG_DEBUG() << "imageLabel minimumSize:" << ui->imageLabel->minimumSize();

    // The pause timer is a member so that startPreview and stopPreview can cancel a retry that is
    // still waiting.
    mReconnectTimer = new QTimer(this);
    mReconnectTimer->setSingleShot(true);
    connect(mReconnectTimer, &QTimer::timeout, this, &desktop_preview_v2::startAgainAfterPause);

    mBarHideTimer = new QTimer(this);
    mBarHideTimer->setSingleShot(true);
    connect(mBarHideTimer, &QTimer::timeout, this, [this] {
        mControlBar->hide();
        mStatusBar->hide();
    });
}

// Readiness is withdrawn and the worker stopped while the video widget still exists. The widget is
// then deleted ahead of ui, which holds the pointer to it; a deleted child leaves its parent's
// list, so the QWidget destructor does not delete it again.
desktop_preview_v2::~desktop_preview_v2()
{
    LOG_DEBUG() << "desktop_preview_v2::~desktop_preview_v2";
    ui->imageLabel->setTvMirrorReady(mIp, false);
    mControls->stopWorker();
    delete ui->imageLabel;
    delete ui;
}

VideoPreview *desktop_preview_v2::videoPreview() const
{
    return ui->imageLabel;
}

QLabel *desktop_preview_v2::loadingLabel() const
{
    return ui->mLoadingLabel;
}

double desktop_preview_v2::barScale() const
{
    return viewBarScale();
}

void desktop_preview_v2::showWindowNormally()
{
    // The window system's "show normally": restored, on top, active.
    QWidget::showNormal();
    raise();
    activateWindow();
}

void desktop_preview_v2::startPreview(QString ip, QString localIp, bool isWindows, bool noToolbar)
{
    // A new start gets the full number of retries, and a pause left from the session before must
    // not fire into this one.
    mReconnectTimer->stop();
    mReconnectCount = 0;
    mControls->setPreviewFlag(true);
    if (!mEmbedded) {
        // Takes off the frame-less flag that full screen sets. A change of window flags hides the
        // window, which is shown again below.
        setWindowFlags(windowFlags() & ~Qt::FramelessWindowHint);
    }
    mIp = ip;
    ui->imageLabel->setTvMirrorReady(mIp, true);
    mControls->startWorker(mIp);
    // The command goes through the worker, so startWorker has to come first.
    mControls->worker()->sendStartTvMirror();
    mFullScreen = false;
    refreshFullScreenButton();
    if (mEmbedded) {
        show();
    } else {
        QWidget::showNormal();
        activateWindow();
        // The geometry is set once more 100 ms after the show. showNormalWindow looks at mEmbedded
        // when it runs, so it does nothing if the view has been embedded by then.
        QTimer::singleShot(kNormalGeometryDelayMs, this, &desktop_preview_v2::showNormalWindow);
        showWindowNormally();
    }
    mControls->catchKeys(localIp == ip);
    // The toolbar starts hidden in both branches. They differ in the handle, which shows only
    // without noToolbar and outside the embedded view, and in the Back button, which is prepared
    // here and left out for isWindows.
    if (noToolbar) {
        mControls->toolbar()->hide();
        mControls->handle()->hide();
    } else {
        mControls->toolbar()->setBackBtnVisiable(!isWindows);
        mControls->handle()->setVisible(!mEmbedded);
        mControls->toolbar()->hide();
    }
    LOG_DEBUG() << "desktop_preview_v2::startPreview"
                << " ip:" << ip;
}

void desktop_preview_v2::setTouchEnable(bool enable)
{
    mControls->setTouchAllowed(enable);
}

void desktop_preview_v2::setPreviewFlag(bool flag)
{
    mControls->setPreviewFlag(flag);
}

void desktop_preview_v2::setRotation(int degrees)
{
    // The value is kept for the embedded view too, because setMainWindow and showNormalWindow read
    // it later; only the window flags are left alone, as an embedded view has no title bar.
    mRotation = degrees;
    if (!mEmbedded) {
        mControls->applyRotationFlags(degrees);
    }
}

void desktop_preview_v2::resetServerRotation(int) {}

void desktop_preview_v2::stopPreview()
{
    // A reconnect waiting for its pause must not start the mirror again.
    mReconnectTimer->stop();
    // Leaving full screen can show the view again, so it has to happen before the hide() below. It
    // also hands the view back to its container.
    if (mFullScreen) {
        toggleFullscreen();
    }
    ui->imageLabel->setTvMirrorReady(mIp, false);
    if (desktop_eventhelper *worker = mControls->worker()) {
        // The stop command needs the worker, so it is sent before the worker is stopped. With no
        // worker, as may be the case in a retry pause, there is nothing to send.
        worker->sendStopTvMirror();
        mControls->stopWorker();
    }
    // Only the button's look is reset, so that the next session does not open with Draw checked;
    // no menu code goes out.
    mControls->toolbar()->setDrawBtnChecked(ReceiverMenuCode::DrawOff);
    hide();
    LOG_DEBUG() << "desktop_preview_v2::stopPreview"
                << " over";
}

void desktop_preview_v2::setMainWindow(QWidget *mainWindow)
{
    mMainWindow = mainWindow;
    // The parent is read once, at this call, so the view has to sit in its container already; a
    // later change of parent is not noticed until the next call.
    QWidget *holder = parentWidget();
    mEmbedded = mainWindow != nullptr && holder != nullptr && holder != mainWindow;
    mFullScreen = false;
    if (mEmbedded) {
        mContainer = holder;
        setMinimumSize(kEmbeddedMinimumWidth, kEmbeddedMinimumHeight);
        mControls->handle()->hide();
        mControls->toolbar()->hide();
    }
    mControls->fullScreenButton()->setVisible(!mEmbedded &&
                                              !ReceiverViewControls::isUpright(mRotation));
}

bool desktop_preview_v2::isPreviewing()
{
    return isVisible();
}

void desktop_preview_v2::checkDrawPermission()
{
    mControls->checkDrawPermission();
}

void desktop_preview_v2::showNormal()
{
    // An embedded view is an ordinary child widget with no window state to restore, so a plain
    // show is enough.
    if (mEmbedded) {
        show();
    } else {
        QWidget::showNormal();
    }
}

WId desktop_preview_v2::winId() const
{
    return QWidget::winId();
}

void desktop_preview_v2::SLOT_VideoLoadingStatus(int status)
{
    LOG_DEBUG() << "Preview loading status: " << status;
    switch (status) {
    case VideoLoadingTimedOut:
        ui->mLoadingLabel->hide();
        // Without the preview flag a time-out only takes the label away: no retry starts and the
        // view stays open.
        if (mControls->previewFlag()) {
            reconnect();
        }
        break;
    case VideoLoadingWaiting:
        ui->mLoadingLabel->show();
        break;
    case VideoLoadingLoaded:
    case VideoLoadingOff:
        ui->mLoadingLabel->hide();
        break;
    case VideoLoadingTornDown:
        // The signal goes out before the stop, so directly connected listeners run while the view
        // is still up. After the last time-out, reconnect does it the other way round.
        emit previewStopByServerSignal();
        stopPreview();
        break;
    default:
        break;
    }
}

void desktop_preview_v2::SLOT_DizuRequestAgain()
{
    emit previewDizuRequestAgainSignal();
}

void desktop_preview_v2::reconnect()
{
    // The count goes up even when the view is hidden, and only startPreview sets it back: a
    // picture that arrives between two time-outs does not. Time-outs 1 and 2 lead to a restart,
    // while the third reaches kReconnectLimit and stops the view.
    ++mReconnectCount;
    LOG_DEBUG() << "desktop_preview_v2::reconnect" << mReconnectCount;
    // isVisible is also false when the page around an embedded view is not showing, so no retry is
    // made for a picture nobody can see.
    if (!isVisible()) {
        return;
    }
    if (mReconnectCount >= kReconnectLimit) {
        LOG_DEBUG() << "desktop_preview_v2::reconnect"
                    << "reconnect count is 3,stopPreview!";
        stopPreview();
        // The view is gone from its page: the window has to know.
        emit previewStopByTimeoutSignal();
        return;
    }
    ui->imageLabel->setTvMirrorReady(mIp, false);
    mControls->stopWorker();
    // The receiver needs the pause to let the old stream go before the new
    // start command; the window keeps running meanwhile.
    mReconnectTimer->start(mReconnectPauseMs);
}

void desktop_preview_v2::startAgainAfterPause()
{
    // The view may have been hidden during the pause without stopPreview, which would have stopped
    // the timer. The retry is then dropped and no other is scheduled.
    if (!isVisible()) {
        return;
    }
    mControls->startWorker(mIp);
    ui->imageLabel->setTvMirrorReady(mIp, true);
    mControls->worker()->sendStartTvMirror();
}

void desktop_preview_v2::setWindowFlagsKeepingVisibility(Qt::WindowFlags flags)
{
    // Setting flags hides and rebuilds the window, so equal flags return early to spare a flicker.
    // Otherwise the view is shown again only if it was visible before; a hidden view stays hidden.
    if (flags == windowFlags()) {
        return;
    }
    const bool wasVisible = isVisible();
    if (wasVisible) {
        hide();
    }
    setWindowFlags(flags);
    if (wasVisible) {
        show();
    }
}

void desktop_preview_v2::toggleFullscreen()
{
    // A child widget cannot cover the screen, so an embedded view first becomes a window of its
    // own. mContainer still holds its page for the way back, and since mFullScreen is false while
    // embedded, the code goes on to the full-screen branch.
    if (mEmbedded) {
        mEmbedded = false;
        setParent(nullptr);
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    }
    if (mFullScreen) {
        mFullScreen = false;
        mControlBar->hide();
        mStatusBar->hide();
        // mContainer is a QPointer and turns null if the page is deleted meanwhile; the view then
        // comes back as a free window instead.
        if (mContainer) {
            setParent(mContainer);
            // Set before show and resize, so that resizeEvent lays the view out as embedded.
            mEmbedded = true;
            setWindowFlags(Qt::Widget);
            show();
            resize(mContainer->size());
        } else {
            setWindowFlags(windowFlags() & ~Qt::FramelessWindowHint);
            QWidget::showNormal();
            QTimer::singleShot(kNormalGeometryDelayMs, this, &desktop_preview_v2::showNormalWindow);
        }
    } else {
        mFullScreen = true;
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        const int titleBarHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const QRect screen = ScreenMetrics::primaryScreenGeometry();
        move(0, 0);
        // The size comes from the primary screen plus one pixel in height: 1920 by 1080 gives 1920
        // by 1081. The flag change above has hidden the window, and showFullScreen brings it back.
        resize(screen.width(), screen.height() + 1);
        LOG_DEBUG() << "iTitleBarHeight" << titleBarHeight
                    << " QApplication::desktop()->screenGeometry().width() " << screen.width()
                    << " QApplication::desktop()->screenGeometry().height() " << screen.height();
        showFullScreen();
        raise();
        // The bars are siblings of the picture and have to be raised to lie over it. Starting the
        // timer again replaces any shorter time left from a click.
        mControlBar->show();
        mControlBar->raise();
        mStatusBar->show();
        mStatusBar->raise();
        mBarHideTimer->start(kBarsAfterFullScreenMs);
    }
    // Comes last because it reads mEmbedded and mFullScreen, which both branches above have
    // settled by now.
    refreshFullScreenButton();
}

void desktop_preview_v2::refreshFullScreenButton()
{
    if (mEmbedded) {
        mControls->fullScreenButton()->hide();
        return;
    }
    mControls->setFullScreenButtonStyle(mFullScreen);
}

void desktop_preview_v2::showNormalWindow()
{
    // Also reached from the delayed calls, when the view may be back in its container; its place
    // is then the container's business.
    if (mEmbedded) {
        return;
    }
    QPushButton *button = mControls->fullScreenButton();
    // Goes by the rotation given to setRotation, not by the orientation of the last frame.
    if (ReceiverViewControls::isUpright(mRotation)) {
        button->hide();
    } else {
        button->show();
        button->raise();
    }
    setFreeGeometry(ReceiverViewControls::normalGeometry(mRotation));
}

void desktop_preview_v2::setFreeGeometry(const QRect &geometry)
{
    // An upright window is narrower than the form's 640 x 438 minimum; kept,
    // that minimum would widen it to the right of the centred place.
    const QSize formMinimum(640, 438);
    // The minimum is lowered first because setGeometry does not go below it. boundedTo takes the
    // smaller value of each side: for a 400 by 700 window the minimum becomes 400 by 438.
    setMinimumSize(formMinimum.boundedTo(geometry.size()));
    setGeometry(geometry);
}

void desktop_preview_v2::onFrameOrientationChanged(bool isPortrait)
{
    // An embedded view keeps its flags and geometry and only reports; the size sent here is the
    // view's own, not the frame's.
    if (mEmbedded) {
        emit frameInfoChanged(width(), height(), isPortrait);
        return;
    }
    LOG_DEBUG() << "on FrameOrientation Changed" << (isPortrait ? "true" : "false");
    QPushButton *button = mControls->fullScreenButton();
    Qt::WindowFlags flags = windowFlags();
    if (isPortrait) {
        button->hide();
        flags &= ~Qt::WindowMaximizeButtonHint;
    } else {
        button->show();
        button->raise();
        flags |= Qt::WindowMaximizeButtonHint;
    }
    // The flags go first, since changing them hides and shows the window again; the geometry is
    // then set on the window that stays.
    setWindowFlagsKeepingVisibility(flags);
    // Portrait is the upright geometry, landscape the normal one.
    setFreeGeometry(ReceiverViewControls::normalGeometry(isPortrait ? 90 : 0));
}

void desktop_preview_v2::onFrameInfoChanged(int frameWidth, int frameHeight, bool isPortrait)
{
    // Kept so that refreshFrameInfo can repeat the report for a listener that needs it later.
    mLastFrameWidth = frameWidth;
    mLastFrameHeight = frameHeight;
    mLastFramePortrait = isPortrait;
    emit frameInfoChanged(frameWidth, frameHeight, isPortrait);
}

void desktop_preview_v2::setStatusTitle(const QString &text)
{
    // The name has to match the label in the status bar's form: findChild returns null when
    // nothing fits, and the result is used directly. The same holds for the three methods below.
    mStatusBar->findChild<QLabel *>(QStringLiteral("lp_sharing_text_4"))
        ->setText(tr("Mirroring - %1").arg(text));
}

QString desktop_preview_v2::statusTitle() const
{
    return mStatusBar->findChild<QLabel *>(QStringLiteral("lp_sharing_text_4"))->text();
}

void desktop_preview_v2::setElapsedTime(int seconds)
{
    // Minutes are not carried over into hours: 75 seconds give 01:15 and 3675 seconds give 61:15.
    mStatusBar->findChild<QLabel *>(QStringLiteral("lp_elapsed_text_6"))
        ->setText(QStringLiteral("%1:%2")
                      .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                      .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

QString desktop_preview_v2::elapsedTime() const
{
    return mStatusBar->findChild<QLabel *>(QStringLiteral("lp_elapsed_text_6"))->text();
}

bool desktop_preview_v2::isCameraReady()
{
    return ui->imageLabel->isCameraReady();
}

bool desktop_preview_v2::setCameraReady(const QString &ip, bool on)
{
    return ui->imageLabel->setCameraReady(ip, on);
}

void desktop_preview_v2::refreshFrameInfo()
{
    // Both sizes are zero until the first frame report, and nothing is emitted then.
    if (mLastFrameWidth > 0 && mLastFrameHeight > 0) {
        emit frameInfoChanged(mLastFrameWidth, mLastFrameHeight, mLastFramePortrait);
    }
}

void desktop_preview_v2::closeButtonEvent(bool)
{
    close();
}

void desktop_preview_v2::onMenuClicked(int hint)
{
    LOG_DEBUG() << "Menu clicked " << hint;
    // Restore works as a toggle. The control bar also appears over a free window after a click,
    // and there the same button goes to full screen; the signal is emitted in both directions.
    if (hint == ReceiverMenuCode::Restore) {
        toggleFullscreen();
        emit restoreToMirrorPreview();
    } else if (hint == ReceiverMenuCode::Stop) {
        if (mFullScreen) {
            toggleFullscreen();
        }
        // The stop comes before the signal, so listeners find the view hidden and the stop command
        // already handed to the worker, if there was one.
        stopPreview();
        LOG_INFO() << "showConnectedPageAfterMirrorStop";
        emit stopAndBackToConnected();
    } else {
        mControls->handleMenuCode(hint);
    }
}

void desktop_preview_v2::showBarsFor(int ms)
{
    if (mEmbedded) {
        return;
    }
    mControlBar->show();
    mControlBar->raise();
    mStatusBar->show();
    mStatusBar->raise();
    // Restarts the timer only when that lengthens the showing. With 4000 ms left of the 5000 after
    // full screen, a click asking for 3000 changes nothing; with 1000 left, it starts 3000 anew.
    if (!mBarHideTimer->isActive() || mBarHideTimer->remainingTime() < ms) {
        mBarHideTimer->start(ms);
    }
}

void desktop_preview_v2::mousePressEvent(QMouseEvent *event)
{
    // The bars come up on a press even when touch is not allowed, so the user can still reach Stop
    // and Restore.
    showBarsFor(kBarsAfterClickMs);
    desktop_eventhelper *worker = mControls->worker();
    if (mControls->touchAllowed() && worker) {
        worker->sendTouchDown(this, event);
    }
}

void desktop_preview_v2::mouseMoveEvent(QMouseEvent *event)
{
    // In a move event Qt's button() is always NoButton, so the held buttons have to be read from
    // buttons().
    if (event->buttons() == Qt::NoButton) {
        // Only a drag is a touch; a move shows the bars again.
        showBarsFor(kBarsAfterClickMs);
        return;
    }
    desktop_eventhelper *worker = mControls->worker();
    if (mControls->touchAllowed() && worker) {
        worker->sendTouchMove(this, event);
    }
}

void desktop_preview_v2::mouseReleaseEvent(QMouseEvent *event)
{
    if (!mControls->touchAllowed()) {
        return;
    }
    if (desktop_eventhelper *worker = mControls->worker()) {
        worker->sendTouchUp(this, event);
    }
    // A click can take the keyboard focus away, so the key catcher gets it back after each touch.
    // This happens even when there is no worker to send the release.
    MyLineEdit *catcher = mControls->keyCatcher();
    if (catcher->isVisible()) {
        catcher->setFocus(Qt::OtherFocusReason);
    }
}

void desktop_preview_v2::resizeEvent(QResizeEvent *event)
{
    LOG_DEBUG() << "desktop_preview_v2::resizeEvent";
    const int w = event->size().width();
    const int h = event->size().height();
    // These widgets lie over the picture outside any layout, so each resize has to place them by
    // hand. The button keeps its left edge 42 pixels from the right border: x is 598 at a width of
    // 640.
    mControls->fullScreenButton()->move(w - 42, 10);
    refreshFullScreenButton();
    mControls->drawLayer()->resize(w, h);
    ui->mLoadingLabel->resize(w, h);
    LOG_DEBUG() << "Resize event..." << event->size();
    mControls->layoutFor(w, h, !mEmbedded);
    const double scale = barScale();
    // Centred, with a scaled gap of 24 below. In a 1920 by 1080 view at scale 1 the 168 by 102 bar
    // goes to 876, 954.
    mControlBar->move((w - mControlBar->width()) / 2, int(h - mControlBar->height() - scale * 24));
    mStatusBar->move(int(scale * 24), int(scale * 24));
    QWidget::resizeEvent(event);
}

void desktop_preview_v2::closeEvent(QCloseEvent *event)
{
    if (mEmbedded) {
        stopPreview();
        event->accept();
        return;
    }
    emit previewCloseSignal();
    stopPreview();
    // stopPreview has already hidden the window. Ignoring the event keeps Qt from closing it as
    // well, so the object stays for the next startPreview.
    event->ignore();
}
